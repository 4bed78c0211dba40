// How wide characters are to the objects' collision helpers.
#include "character/chrrecord.h"
#include "player/player.h"
#include "props/propmove.h"

// A character is as wide as its controlling player's collision radius, else its kind's row.
f32 propChrRadius(const PropRecord* p) {
    const ChrRecord* c = chrRecordOf(p);
    if (c && chrIsPlayer(c))
        if (const PlayerRecord* r = playerGet(c->slot)) return r->radius;
    return chrBodyRow(c ? c->body : 0)->radius;
}
