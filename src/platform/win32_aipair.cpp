/*
 * Sizes the AI's pair table and reads single rows, where the sign of testTick tells which order of
 * the pair was tested; a missing row reads as 0.
 */
#include "platform/win32_aipair.h"

#include "enemy/ai.h"

// Counts each unordered pair once: 10 slots give 45.
i32 aiPairCount() {
    const i32 n = aiPairSlotCount();
    return (n - 1) * n / 2;
}

u32 aiPairTableSize() { return (static_cast<u32>(aiPairCount()) * sizeof(AiPairRecord) + 15) & ~15u; }

u32 aiPairLastTestTick(i32 a, i32 b) {
    const AiPairRecord* r = aiPairRecord(a, b);
    const i32 t = r ? r->testTick : 0;
    return t < 0 ? 0u - static_cast<u32>(t) : static_cast<u32>(t);  // also for the most negative tick
}

u32 aiPairLastTestMatches(i32 a, i32 b) {
    const AiPairRecord* r = aiPairRecord(a, b);
    const i32 t = r ? r->testTick : 0;
    return (t < 0 && a < b) || (t > 0 && a > b) ? 1u : 0u;
}

i32 aiPairChangeTick(i32 a, i32 b) {
    const AiPairRecord* r = aiPairRecord(a, b);
    return r ? r->changeTick : 0;
}
