#include "character/chrlasthit.h"

// Until the body hit tests keep their last hit: no part was hit.
i32 chrGetLastHitPart(u32) { return -1; }
