// The two squad member behaviours (behaviours 41, 42) in their least form: a member of
// behaviour 41 walks its squad's go-to-pad order and stands otherwise; behaviour 42 (fighting
// from cover) is not built yet. The handlers answer 0 (not handled).
#include "enemy/aiint.h"
#include "enemy/squad.h"

i32 aiSquadAHandler(PropRecord*, i32, void*, i32) { return 0; }
void aiSquadAUpdate(PropRecord* object) { squadMemberUpdate(object); }
i32 aiSquadBHandler(PropRecord*, i32, void*, i32) { return 0; }
void aiSquadBUpdate(PropRecord*) {}
