#include "world/pad.h"

PadSet g_pads;

// Stand-ins until pad files load: a level has the pads that g_pads names (none by default).
void padPreload() {}
void padLevelReset() {}
void padRestartReset() {}
void padLevelEnd() {}

i32 padIsValid(const PadRecord* pad) {
    if (!pad || !(pad->flags & PAD_FLAG_ACTIVE)) return 0;
    if (pad->flags & PAD_FLAG_SECOND) return pad->id >= 9001 ? 1 : 0;
    if (pad->flags & PAD_FLAG_DYNAMIC) return pad->id == -2 ? 1 : 0;
    return pad->id >= 1001 && pad->id <= 9000 ? 1 : 0;
}

PadRecord* padGetByNumber(i32 n) {
    PadRecord* p = nullptr;
    if (n >= 0 && n < PAD_SECOND_BASE && n < g_pads.mainCount) p = &g_pads.main[n];
    else if (n >= PAD_SECOND_BASE && n < PAD_DYNAMIC_BASE && n - PAD_SECOND_BASE < g_pads.secondCount)
        p = &g_pads.second[n - PAD_SECOND_BASE];
    return padIsValid(p) ? p : nullptr;
}

namespace {
i32 padSearch(const PadRecord* pads, i32 count, i32 id) {
    i32 lo = 0, hi = count - 1;
    while (lo <= hi) {
        const i32 mid = (lo + hi) / 2;
        if (pads[mid].id == id) return mid;
        if (pads[mid].id < id) lo = mid + 1;
        else hi = mid - 1;
    }
    return -1;
}
}  // namespace

i32 padFindIndexById(i32 id) {
    if (id <= 9000) return g_pads.main ? padSearch(g_pads.main, g_pads.mainCount, id) : -1;
    const i32 i = g_pads.second ? padSearch(g_pads.second, g_pads.secondCount, id) : -1;
    return i < 0 ? -1 : PAD_SECOND_BASE + i;
}

i32 padGetCount() { return g_pads.mainCount; }

i32 padFindNearestInRoom(const f32*, i32) { return -1; }

PadLink* padFindLink(i32 a, i32 b) {
    for (i32 i = 0; i < g_pads.linkCount; ++i) {
        PadLink& l = g_pads.links[i];
        if ((l.padA == a && l.padB == b) || (l.padA == b && l.padB == a)) return &l;
    }
    return nullptr;
}
