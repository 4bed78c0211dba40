#include "enemy/squadmember.h"

// Stand-in until squads keep their members: no squad has one.
PropRecord* squadMemberWithTag(void*, u32) { return nullptr; }
