// Until breakable props and the animation flags have their own code: the simple break, and an
// animation that plays on its own and holds at its end.
#include "props/propbreakable.h"

#include "props/destructible.h"
#include "props/prop.h"

void propBreakableOnDamage(void* damage) { damageSimpleBreak(damage); }

void propSetBreakPieces(PropRecord* prop, i32 n) {
    if (prop) prop->breakPieceCount = n;
}

void propAnimFlagTick(PropRecord*, i32) {}
