// What the AI asks of the script machine beyond its landed services: the conversation script
// of a character and the list of characters the scripts have reserved.
#pragma once
#include "core/types.h"

struct PropRecord;

u32 vmConversationGetVm(PropRecord* chr);  // the script id of its conversation, 0 none
i32 vmIsReservedTag(u32 tag);              // 1 when a script holds the tag in its reserved list
