// The guard-post rows, and stand-ins for the AI services that the AI issues build: no group
// table, no behaviour names, the story chooser keeps the fallback, nothing is sensed.
#include "enemy/aichr.h"

#include "enemy/ai.h"

namespace {
AiGuardPost s_posts[AI_GUARD_POSTS];
i32 s_rotatingSlot = -1;
i32 s_postCount = 0;
}  // namespace

void aiGuardPostAdd(i32 pad, u32 handle) {
    if (s_postCount >= AI_GUARD_POSTS) return;
    s_posts[s_postCount++] = {pad, handle};
}
void aiGuardPostsClear() { s_postCount = 0; }
i32 aiGuardPostCount() { return s_postCount; }
const AiGuardPost* aiGuardPostAt(i32 index) { return index >= 0 && index < s_postCount ? &s_posts[index] : nullptr; }

void aiGroupsAdd(PropRecord*) {}
const char* aiBehaviourName(u32, u32) { return ""; }
PropRecord* aiChooseStoryTarget(PropRecord*, PropRecord* fallback, i32) { return fallback; }
i32 aiSenseCurrentTarget(PropRecord*, u32) { return 0; }
i32 aiOnShot(PropRecord*, i32, void*) { return 0; }
void aiLocomotionAnim(PropRecord*) {}
void aiGlobalTick() {}
// Until the message chain exists no handler answers.
i32 aiSendMessage(PropRecord*, i32, void*, i32) { return 0; }
i32 aiRotatingSlot() { return s_rotatingSlot; }
void aiSetRotatingSlot(i32 slot) { s_rotatingSlot = slot; }
