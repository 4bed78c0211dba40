// Until the aim and the powers give them, the aim values and the tremble target are 0.
#include "player/playerposeinput.h"

void playerGetAimValues(const PlayerRecord*, f32 out[2]) { out[0] = out[1] = 0.0f; }
f32 playerGetTrembleTarget(const PlayerRecord*) { return 0.0f; }
