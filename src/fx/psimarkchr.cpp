// The characters marked for the power sparkles: a mark holds for 9 frames after the last call,
// the sparkles rising to full while it holds and falling away after.
#include "core/time.h"
#include "fx/psistatus.h"
#include "props/prop.h"

namespace {
constexpr u32 RECENT_FRAMES = 8;  // a mark older than this many frames lapses
MarkedChr s_rows[FX_PSI_MARKS];
i32 s_count;

void freeRow(MarkedChr* r) {
    r->flags = 0;
    --s_count;
}
}  // namespace

MarkedChr* fxPsiMarkChr(u32 handle, i32) {
    MarkedChr* freeRowFound = nullptr;
    for (i32 i = FX_PSI_MARKS - 1; i >= 0; --i) {
        MarkedChr* r = &s_rows[i];
        if (!(r->flags & MARKED_USED)) {
            freeRowFound = r;
            continue;
        }
        if (r->handle == handle) {
            r->flags |= MARKED_RECENT;
            r->stamp = stepTotal;
            return r;
        }
    }
    if (!freeRowFound) return nullptr;
    *freeRowFound = MarkedChr{handle, 0.0f, stepTotal, MARKED_USED | MARKED_RECENT};
    ++s_count;
    return freeRowFound;
}

void fxPsiMarkUpdate(f32 seconds) {
    for (i32 i = FX_PSI_MARKS - 1; i >= 0; --i) {
        MarkedChr* r = &s_rows[i];
        if (!(r->flags & MARKED_USED)) continue;
        if (r->handle == 0) {
            freeRow(r);
            continue;
        }
        if (!propFindByHandle(r->handle)) {
            r->handle = 0;
            freeRow(r);
            continue;
        }
        if (r->flags & MARKED_RECENT) {
            if (r->level < 1.0f) r->level = r->level + seconds > 1.0f ? 1.0f : r->level + seconds;
            if (stepTotal - r->stamp > RECENT_FRAMES) r->flags &= ~MARKED_RECENT;
            continue;
        }
        r->level -= seconds;
        if (r->level <= 0.0f) {
            r->level = 0.0f;
            freeRow(r);
        }
    }
}

void fxPsiMarkReset() {
    for (MarkedChr& r : s_rows) r.flags = 0;
    s_count = 0;
}

MarkedChr* fxPsiMarkRow(i32 index) { return index >= 0 && index < FX_PSI_MARKS ? &s_rows[index] : nullptr; }
i32 fxPsiMarkCount() { return s_count; }
