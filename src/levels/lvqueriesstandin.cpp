// The level queries of the activation tests. The count query is empty; the progress value and
// the stage mask belong to levels 72 and 78, whose code is not built: neither has a value.
#include "levels/lvqueries.h"

i32 levelGetProgress() { return 0; }
i32 levelCountQuery(i32) { return 0; }
u32 levelStageMask() { return 0; }
