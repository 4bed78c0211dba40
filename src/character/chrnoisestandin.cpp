/*
 * Posts a short noise event for a character and remembers its id and tick per slot, so that quick
 * repeats are dropped.
 */
#include "character/chrnoise.h"

#include "character/chrrecord.h"
#include "core/time.h"
#include "enemy/event.h"
#include "props/prop.h"

namespace {

constexpr u32 NOISE_KIND = 0x8000000;
constexpr i32 SLOTS = 64;
constexpr i32 MIN_TICKS = 30;   // 0.5 seconds
constexpr f32 NOISE_SECONDS = 0.5f;
u32 s_event[SLOTS];
i32 s_lastTick[SLOTS];

}  // namespace

void chrMakeNoise(PropRecord* chr, f32 radius, u32) {
    ChrRecord* c = chrRecordOf(chr);
    if (!c || c->slot < 0 || c->slot >= SLOTS) return;
    const i32 now = static_cast<i32>(gameLevelTicks);
    // A zero event id or a level clock that has gone back lets the noise through.
    if (s_event[c->slot] && now >= s_lastTick[c->slot] && now - s_lastTick[c->slot] < MIN_TICKS) return;
    s_lastTick[c->slot] = now;
    s_event[c->slot] = eventPostFromObject(EVENT_NONE, chr, c->curPad, NOISE_KIND, radius, NOISE_SECONDS);
}
