// Stand-ins for the AI services that the later AI issues build: no group table (a removal is
// only counted). The rotating slot is real.
#include "enemy/aichr.h"

namespace {
i32 s_rotatingSlot = -1;
i32 s_groupRemoves;
u32 s_groupRemoveMask;
}  // namespace

void aiGroupsAdd(PropRecord*) {}
void aiGroupsRemove(PropRecord*, u32 mask) {
    ++s_groupRemoves;
    s_groupRemoveMask = mask;
}
i32 aiGroupsRemoveCallsForTests(u32* lastMask) {
    if (lastMask) *lastMask = s_groupRemoveMask;
    return s_groupRemoves;
}
i32 aiRotatingSlot() { return s_rotatingSlot; }
void aiSetRotatingSlot(i32 slot) { s_rotatingSlot = slot; }
