// Which rooms are active: a loaded room is active unless streaming holds its block out.
#include "bg/bg.h"
#include "bg/bg_internal.h"
#include "bg/bgstream.h"

namespace {
u8 s_active[BG_MAX_ROOMS + 1];
}

const u8* roomActiveBytes() {
    const i32 streaming = bgStreamIsOn();
    const i32* wanted = streaming ? bgStreamWanted() : nullptr;
    for (i32 r = 0; r <= BG_MAX_ROOMS; ++r) {
        u8 on = bgRoomValid(r) ? 1 : 0;
        if (on && wanted) {
            const i32 b = bgRoomZone(r);
            on = b >= 0 && b < BG_MAX_BLOCKS && wanted[b] ? 1 : 0;
        }
        s_active[r] = on;
    }
    return s_active;
}
