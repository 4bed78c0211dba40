// The calls that the effect services not built yet receive, kept in a short ring so that the
// code asking for them can be checked.
#pragma once
#include "core/maths.h"
#include "core/types.h"

struct FxCallEntry {
    const char* name;                  // the service's function name
    i32 a, b;                          // its two main whole-number arguments
    Vector3 point;
};

constexpr i32 FX_CALL_LOG_SIZE = 64;

void fxCallLog(const char* name, i32 a, i32 b, const Vector3* point);
void fxCallLogClear();
i32 fxCallLogCount(const char* name);              // entries of that name still in the ring
const FxCallEntry* fxCallLogLast(const char* name);  // null when none
