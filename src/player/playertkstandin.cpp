// What the guns ask of the player's powers before telekinesis is built.
#include "player/playertk.h"

// No power holds anything yet.
u32 playerIsTelekinesisActive(const PlayerRecord*) { return 0; }
f32 playerTkHoldHeight(const PlayerRecord*) { return 0.0f; }
