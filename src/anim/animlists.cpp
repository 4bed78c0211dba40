// The built-in animation lists (generated into animlists.inc).
#include "anim/anim.h"

#include <cstring>

namespace {

// Expands the same include twice, once for the rows and once for the pack counts, and cuts the
// flat row table into one slice per pack.
const AnimListRow ROWS[] = {
#define ANIM_PACK(pak, count)
#define ANIM_ROW(name, id, kind, cls, low, high) {name, id, kind, cls, low, high},
#include "anim/animlists.inc"
#undef ANIM_PACK
#undef ANIM_ROW
};
static_assert(sizeof ROWS / sizeof ROWS[0] == ANIM_LIST_ROWS);

struct PackCount {
    const char* pak;
    i32 count;
};
// The rows must stand in pack order and each count must match its pack, as a slice starts where
// the last ended: counts 3 and 5 put the second at row 3.
const PackCount PACKS[] = {
#define ANIM_PACK(pak, count) {pak, count},
#define ANIM_ROW(name, id, kind, cls, low, high)
#include "anim/animlists.inc"
#undef ANIM_PACK
#undef ANIM_ROW
};
static_assert(sizeof PACKS / sizeof PACKS[0] == ANIM_LIST_COUNT);

AnimPackList s_lists[ANIM_LIST_COUNT];

}  // namespace

const AnimPackList* animPackLists() {
    // Built on the first call; a null first name means not built yet.
    if (!s_lists[0].pak) {
        i32 first = 0;
        for (i32 i = 0; i < ANIM_LIST_COUNT; ++i) {
            s_lists[i] = AnimPackList{PACKS[i].pak, ROWS + first, PACKS[i].count};
            first += PACKS[i].count;
        }
    }
    return s_lists;
}

const AnimPackList* animFindPackList(const char* pak) {
    const AnimPackList* lists = animPackLists();
    for (i32 i = 0; i < ANIM_LIST_COUNT; ++i)
        if (std::strcmp(lists[i].pak, pak) == 0) return &lists[i];
    return nullptr;
}
