/*
 * Keeps the latest 64 calls in a ring written at s_next; counting and searching compare names by
 * text within the s_used filled slots, so overwritten calls are forgotten.
 */
#include "fx/fxcalllog.h"

#include <cstring>

namespace {
FxCallEntry s_ring[FX_CALL_LOG_SIZE];
i32 s_next = 0, s_used = 0;
}  // namespace

void fxCallLog(const char* name, i32 a, i32 b, const Vector3* point) {
    FxCallEntry& e = s_ring[s_next];
    // The pointer is stored, not the text, so the name must outlive its entry.
    e.name = name;
    e.a = a;
    e.b = b;
    e.point = point ? *point : Vector3{0, 0, 0};
    s_next = (s_next + 1) % FX_CALL_LOG_SIZE;
    if (s_used < FX_CALL_LOG_SIZE) ++s_used;
}

void fxCallLogClear() { s_next = s_used = 0; }

i32 fxCallLogCount(const char* name) {
    i32 n = 0;
    for (i32 i = 0; i < s_used; ++i)
        if (s_ring[i].name && std::strcmp(s_ring[i].name, name) == 0) ++n;
    return n;
}

const FxCallEntry* fxCallLogLast(const char* name) {
    for (i32 k = 1; k <= s_used; ++k) {
        // Adding the size avoids a negative index: with s_next 0, k 1 reads slot 63, the newest.
        const FxCallEntry& e = s_ring[(s_next - k + FX_CALL_LOG_SIZE) % FX_CALL_LOG_SIZE];
        if (e.name && std::strcmp(e.name, name) == 0) return &e;
    }
    return nullptr;
}
