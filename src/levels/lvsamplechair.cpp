// The sample level's chair: its use sends the player to the seat's stand point beside it, facing
// it; there the player sits down (the small reach of sitting), or, stuck against the seat,
// stays where the walk ended. Each use calls the seat's callback once.
#include "levels/levels.h"

#include "lv/lvservices.h"
#include "player/player.h"
#include "player/playeranim.h"
#include "player/playerstation.h"
#include "props/prop.h"

#include <cfloat>

namespace {

constexpr i32 SAMPLE_CHAIR_TAG = 'C' | 'H' << 8 | 'R' << 16 | '1' << 24;
constexpr u32 SEAT_MODE = 2;           // on foot again once seated
constexpr u32 SEAT_FLAGS = 8;          // go on to the seat even when stuck against it
constexpr f32 SEAT_OFFSET[3] = {0.65f, 0.0f, 0.4f};
constexpr f32 SEAT_FACING = 270.0f;
constexpr u32 ANIM_SIT = 513;
constexpr u32 SIT_REQUEST = 0x300;

u32 s_arrivals[2];  // calls of the seat callback: [0] stuck, [1] arrived

void sampleChairSeated(u32 arrived) {
    ++s_arrivals[arrived ? 1 : 0];
    if (arrived) playerRequestActionAnimDefault(ANIM_SIT, SIT_REQUEST, SEAT_FACING, SEAT_FACING, nullptr);
}

void sampleChairUse(PropRecord* chair, i32) {
    if (!chair) return;
    const f32 point[3] = {chair->position[0] + chair->centreOffset[0] + SEAT_OFFSET[0],
                          chair->position[1] + chair->centreOffset[1] + SEAT_OFFSET[1],
                          chair->position[2] + chair->centreOffset[2] + SEAT_OFFSET[2]};
    playerEnterStation(SEAT_MODE, SEAT_FLAGS, point, SEAT_FACING, nullptr, 0.0f, FLT_MAX, sampleChairSeated);
}

}  // namespace

void sampleChairStart() {
    s_arrivals[0] = s_arrivals[1] = 0;
    if (PropRecord* chair = lvFindTagged(SAMPLE_CHAIR_TAG)) propSetCallback(chair, PROP_CALLBACK_USE, sampleChairUse);
}

u32 sampleChairCalls(u32 arrived) { return s_arrivals[arrived ? 1 : 0]; }
