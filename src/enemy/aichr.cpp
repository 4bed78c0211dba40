// Stand-ins for the AI services that the later AI issues build: no group table, the story
// chooser keeps the fallback, nothing is sensed. The rotating slot is real.
#include "enemy/aichr.h"

namespace {
i32 s_rotatingSlot = -1;
}  // namespace

void aiGroupsAdd(PropRecord*) {}
i32 aiRotatingSlot() { return s_rotatingSlot; }
void aiSetRotatingSlot(i32 slot) { s_rotatingSlot = slot; }
