// The words of a character record that scripted movement keeps: the facing to take when the
// route ends, the turn target, the exact point the route ends at, the patrol waiting for the
// script to finish, the follow timer and the zone group that bounds route searches.
#pragma once
#include "character/chrrecord.h"

#include <cstring>

namespace chrscript {
constexpr i32 W_FINAL_FACING = 0, W_TURN_TARGET = 1, W_POINT = 2, W_FLAGS = 5, W_PENDING_PATROL = 6,
              W_FOLLOW_TIMER = 7, W_ZONE_GROUP = 8;
constexpr u32 F_FOLLOWS_POINT = 0x1;
constexpr u32 F_PATROL_PENDING = 0x2;
inline f32 getF(const ChrRecord* c, i32 w) {
    f32 v;
    std::memcpy(&v, &c->aiWords[w], sizeof v);
    return v;
}
inline void setF(ChrRecord* c, i32 w, f32 v) { std::memcpy(&c->aiWords[w], &v, sizeof v); }
}  // namespace chrscript

// Degrees; -1.0 when none.
inline f32 chrFinalFacing(const ChrRecord* c) { return chrscript::getF(c, chrscript::W_FINAL_FACING); }
inline void chrSetFinalFacing(ChrRecord* c, f32 yaw) { chrscript::setF(c, chrscript::W_FINAL_FACING, yaw); }
inline f32 chrTurnTarget(const ChrRecord* c) { return chrscript::getF(c, chrscript::W_TURN_TARGET); }
inline void chrSetTurnTarget(ChrRecord* c, f32 yaw) { chrscript::setF(c, chrscript::W_TURN_TARGET, yaw); }

// The exact point a scripted route ends at, when the character follows one.
inline bool chrFollowsPoint(const ChrRecord* c) { return c->aiWords[chrscript::W_FLAGS] & chrscript::F_FOLLOWS_POINT; }
inline const f32* chrRoutePoint(const ChrRecord* c) {
    return reinterpret_cast<const f32*>(&c->aiWords[chrscript::W_POINT]);
}
inline void chrSetRoutePoint(ChrRecord* c, const f32* p) {
    if (p) {
        std::memcpy(&c->aiWords[chrscript::W_POINT], p, sizeof(f32) * 3);
        c->aiWords[chrscript::W_FLAGS] |= chrscript::F_FOLLOWS_POINT;
    } else {
        c->aiWords[chrscript::W_FLAGS] &= ~chrscript::F_FOLLOWS_POINT;
    }
}

// The patrol a character's own script asked for; it starts when that script ends.
inline bool chrPendingPatrol(const ChrRecord* c, i32* id) {
    if (!(c->aiWords[chrscript::W_FLAGS] & chrscript::F_PATROL_PENDING)) return false;
    if (id) *id = static_cast<i32>(c->aiWords[chrscript::W_PENDING_PATROL]);
    return true;
}
inline void chrSetPendingPatrol(ChrRecord* c, i32 id) {
    c->aiWords[chrscript::W_PENDING_PATROL] = static_cast<u32>(id);
    c->aiWords[chrscript::W_FLAGS] |= chrscript::F_PATROL_PENDING;
}
inline void chrClearPendingPatrol(ChrRecord* c) { c->aiWords[chrscript::W_FLAGS] &= ~chrscript::F_PATROL_PENDING; }

inline f32 chrFollowTimer(const ChrRecord* c) { return chrscript::getF(c, chrscript::W_FOLLOW_TIMER); }
inline void chrSetFollowTimer(ChrRecord* c, f32 t) { chrscript::setF(c, chrscript::W_FOLLOW_TIMER, t); }
inline i32 chrZoneGroup(const ChrRecord* c) { return static_cast<i32>(c->aiWords[chrscript::W_ZONE_GROUP]); }
inline void chrSetZoneGroup(ChrRecord* c, i32 g) { c->aiWords[chrscript::W_ZONE_GROUP] = static_cast<u32>(g); }

// What a new character starts from: no facing, no point, no patrol, no zone group.
inline void chrScriptMoveReset(ChrRecord* c) {
    std::memset(c->aiWords, 0, sizeof(u32) * 9);
    chrSetFinalFacing(c, -1.0f);
    chrSetTurnTarget(c, -1.0f);
    chrSetZoneGroup(c, -1);
}
