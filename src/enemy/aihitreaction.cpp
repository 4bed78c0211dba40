// Stand-in until the AI reacts to hits: the character takes no notice.
#include "enemy/aihitreaction.h"

void aiHitReaction(PropRecord*, i32, DamageRecord*) {}
