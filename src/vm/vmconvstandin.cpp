#include "vm/vmconvstandin.h"

// Stand-ins until conversations and reservations are kept by the script machine: no character
// is in a conversation script and none is reserved.
u32 vmConversationGetVm(PropRecord*) { return 0; }
i32 vmIsReservedTag(u32) { return 0; }
