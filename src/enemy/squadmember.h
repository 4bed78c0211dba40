// The member of a squad that scripts name by the tag of its spawn definition.
#pragma once
#include "core/types.h"

struct PropRecord;

PropRecord* squadMemberWithTag(void* squad, u32 tag);  // null when none carries the tag
