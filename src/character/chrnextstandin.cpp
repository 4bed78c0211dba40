// Least stand-ins for the character services the AI core calls before they are built: each
// animation is one fixed animation.
#include "character/chrnextstandin.h"

#include "anim/anim.h"
#include "character/chrrecord.h"
#include "props/prop.h"

namespace {
constexpr i32 ANIM_STAND = 54, ANIM_RUN = 73, ANIM_STRAFE_BACK = 77, ANIM_WALK = 78, ANIM_SLOW_BACK = 89;
constexpr i32 ANIM_FALLING = 405, ANIM_LAND = 406;

void playUnlessPlaying(PropRecord* object, i32 id, f32 blend, f32 speed) {
    if (object && !animIsPlaying(object, id)) animPlay(object, id, blend, speed);
}

}  // namespace

void chrPlayFallAnim(PropRecord* object, f32 blend, f32 speed) {
    ChrRecord* chr = chrRecordOf(object);
    if (!chr) return;
    const u32 kept = chr->moveMode & CHR_MOVE_FALLING;
    chr->moveMode &= ~CHR_MOVE_FALLING;
    animPlay(object, ANIM_FALLING, blend, speed);
    chr->moveMode |= kept;
}

i32 chrPlayLandAnim(PropRecord* object) {
    if (!object) return 0;
    animPlay(object, ANIM_LAND, 0.1f, 1.0f);
    return 1;
}

void chrPlayWalkAnim(PropRecord* object, f32 blend, f32 speed) { playUnlessPlaying(object, ANIM_WALK, blend, speed); }
void chrPlayRunAnim(PropRecord* object, f32 blend, f32 speed) { playUnlessPlaying(object, ANIM_RUN, blend, speed); }
void chrPlayWalkBackAnim(PropRecord* object, f32 blend, f32 speed) {
    playUnlessPlaying(object, ANIM_SLOW_BACK, blend, speed);
}
void chrPlayStrafeBackAnim(PropRecord* object, f32 blend, f32 speed) {
    playUnlessPlaying(object, ANIM_STRAFE_BACK, blend, speed);
}
void chrPlayStandAnim(PropRecord* object, f32 blend, f32 speed) { playUnlessPlaying(object, ANIM_STAND, blend, speed); }
