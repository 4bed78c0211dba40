#include "vm/vmconvstandin.h"

// Stand-in until the scripts keep a list of reserved characters: none is reserved.
i32 vmIsReservedTag(u32) { return 0; }
