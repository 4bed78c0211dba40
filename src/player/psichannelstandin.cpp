// Until the powers keep their use and press records: no power is in use and the power button
// was never pressed.
#include "player/psitarget.h"

#include "player/psi.h"

u32 playerIsUsingPower(const PlayerRecord*, i32, i32) { return 0; }
u32 psiPressedThisFrame(const PsiState*) { return 0; }
