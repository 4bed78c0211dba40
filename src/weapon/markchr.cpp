// Stand-ins until fire sprites are drawn: a mark is counted and forgotten.
#include "weapon/markchr.h"

namespace {
i32 s_count = 0;
}

void markAddChrOthers(i32, ChrRecord*, const Vector3*, const Vector3*, f32) { ++s_count; }
void markAddChrView(i32, ChrRecord*, const Vector3*, const Vector3*, f32) { ++s_count; }
i32 markPickFlameType() { return 0; }
i32 markChrCountForTests(i32 reset) {
    const i32 n = s_count;
    if (reset) s_count = 0;
    return n;
}
