// Movement by animation: the root motion of a character's animation becomes a step on the
// floor, tested against the walls; ledges start falls; the turn service turns the model
// towards the move point; the locomotion service chooses walking, running, backing and
// standing animations and matches their playback to the ground speed.
#include "enemy/aiint.h"

#include "anim/anim.h"
#include "anim/animgroup.h"
#include "anim/animobj.h"
#include "character/chrmove.h"
#include "character/chranim.h"
#include "character/chrleadanim.h"
#include "character/chrwalk.h"
#include "core/maths.h"
#include "core/mathutil.h"
#include "core/rand.h"
#include "core/time.h"
#include "game/game.h"
#include "model/obinstance.h"
#include "props/prop.h"
#include "props/propbodystandin.h"
#include "sound/sound.h"
#include "sound/soundrecord.h"
#include "world/floor.h"
#include "world/move.h"
#include "world/pad.h"

#include <cstring>

#include <cmath>

namespace {

constexpr u32 ANIM_PLACEMENT = 0x40000, ANIM_CLIMB = 0x20, ANIM_NO_COLLIDE = 0x800000, ANIM_TURN_BLOCKS = 0x4000,
              ANIM_TURNS = 0x1c00, ANIM_SPEED_MATCH = 0x200000, ANIM_MARKER_TURN = 0x10, ANIM_TURN_IN_PLACE = 0x2000,
              ANIM_LOOPS_ON = 0x1;
constexpr u32 FLAGS1_REPLACE_EYE = 0x40, FLAGS1_NO_FALL = 0x100, FLAGS1_POSITIONING = 0x1000,
              FLAGS1_TURN_FREE = 0x2000;
constexpr u32 FLAGS2_NO_COLLIDE = 0x100, FLAGS2_BUSY = 0x200, FLAGS2_WALL_BLOCKED = 0x2000,
              FLAGS2_NO_HOLD_SLIDE = 0x80000;
constexpr u32 FLAGS3_STEER_HELD = 0x1, FLAGS3_TURN_ANIMS = 0x8;
constexpr u32 HOLD_SLIDE_LO = 0x9c9a6242, HOLD_SLIDE_HI = 0x1e2f;
constexpr u32 MOVE_TURNS = 0x35, MOVE_NO_HEIGHT = 0x80;
constexpr u32 PATROL_KINDS = 0xbfd7d741, PATROL_REFUSED_KINDS = 0x402828be;
constexpr f32 PATROL_STYLE = 1.4f;
constexpr f32 LEDGE_DROP = 0.85f;
constexpr i32 ANIM_SLIDE = 320, ANIM_PATROL_WALK = 547, ANIM_PATROL_PARTNER = 691, ANIM_HEAD_SHAKE = 473;
constexpr i32 ANIM_STW_AHEAD = 571, ANIM_STW_LEFT = 566, ANIM_STW_RIGHT = 567, ANIM_STW_180 = 570,
              ANIM_STW_180_3 = 568, ANIM_STW_180_2 = 569;
constexpr i32 LEVEL_LEDGE_PADS = 72;
constexpr u16 FLOOR_SLIDES = 0x2, FLOOR_DEADLY = 0x4;
constexpr i32 SOUND_BODY_LANDS = 2936;
constexpr u32 MARKER_CORPSE = 0x100;
constexpr i32 LEDGE_PAD_IDS[] = {1057, 1058, 1219};

f32 wrap360(f32 a) { return a - std::floor(a / 360.0f) * 360.0f; }
// The flag word of a track's animation; 0 while it is not loaded.
u64 trackFlags(const AnimTrack& t) { return animLoadedFlags(static_cast<i32>(t.animId)); }

f32* prevFloorHeight(ChrRecord* chr) { return reinterpret_cast<f32*>(&chr->aiWords2876[9]); }

// The floor under the character as the movement last left it; its own height without one.
f32 floorOf(const ChrRecord* chr, const PropRecord* object) {
    return chr->floorHeight > -1.0e37f && chr->floorHeight < 1.0e37f ? chr->floorHeight : object->position[1];
}

// The collision move of the character's body: the reached point in `to`, the result bits
// answered and the floor below it kept on the record.
i32 collideMove(ChrRecord* chr, PropRecord* object, const f32* from3, f32* to3, u32 gather) {
    const ChrBodyRow* row = chrBodyRow(chr->body);
    const Vector3 from = {from3[0], from3[1], from3[2]};
    Vector3 to = {to3[0], to3[1], to3[2]};
    MoveContext ctx;
    moveContextLoad(&ctx, chr->slot);
    MoveContact contact{};
    const i32 r = floorMoveAltCore(&ctx, &from, &to, row->height, row->radius, &contact, 1, gather, 0, 0);
    if (chrMoveState(chr->slot)) {
        moveContextStore(&ctx);
        chrSetFlagBits(chr->slot, CHR_FLAG_MOVED);
    }
    to3[0] = to.x, to3[1] = to.y, to3[2] = to.z;
    if (ctx.floorY > -1.0e37f) {
        chr->floorHeight = ctx.floorY;
        chr->floor = ctx.floorFace.get();
    } else {
        chr->floorHeight = -3.4028235e38f;
    }
    (void)object;
    return r;
}

const FloorFace* floorFaceOf(const ChrRecord* chr) { return static_cast<const FloorFace*>(chr->floor.get()); }

// A sliding slope pushes the step downhill: along the horizontal part of the face's normal,
// scaled by its length and by the frame's seconds.
void slopeSlide(const ChrRecord* chr, f32* to) {
    const FloorFace* f = floorFaceOf(chr);
    if (!f || !(f->flags & FLOOR_SLIDES) || f->vertexCount < 3) return;
    const FloorVertex* v = reinterpret_cast<const FloorVertex*>(f + 1);
    const f32 ax = v[1].x - v[0].x, ay = v[1].y - v[0].y, az = v[1].z - v[0].z;
    const f32 bx = v[2].x - v[0].x, by = v[2].y - v[0].y, bz = v[2].z - v[0].z;
    f32 nx = ay * bz - az * by, ny = az * bx - ax * bz, nz = ax * by - ay * bx;
    if (ny < 0.0f) nx = -nx, ny = -ny, nz = -nz;
    const f32 len = std::sqrt(nx * nx + ny * ny + nz * nz);
    if (len <= 0.0f || ny >= len) return;
    const f32 k = static_cast<f32>(gameTicks) * (1.0f / 60.0f) / len;
    to[0] += nx * k;
    to[2] += nz * k;
}

bool onLedgePad(const ChrRecord* chr) {
    if (g_gameSetupCurrent.level != LEVEL_LEDGE_PADS) return false;
    const i32 id = padGetIdByNumber(chr->curPad);
    for (i32 p : LEDGE_PAD_IDS)
        if (id == p) return true;
    return false;
}

void startFall(ChrRecord* chr, PropRecord* object, const f32* to, const f32* delta) {
    object->position[0] = to[0];
    object->position[2] = to[2];
    object->position[1] -= 0.01f;
    chr->moveMode |= CHR_MOVE_FALLING;
    chrPlayFallAnim(object, 0.15f, 1.0f);
    chr->fallSpeed = 0.0f;
    object->velocity[0] = delta[0], object->velocity[1] = delta[1], object->velocity[2] = delta[2];
    chr->flags1 &= ~FLAGS1_REPLACE_EYE;
}

// The steering hold: a character out of view slides straight towards its move point by the
// length of the root motion; where it may not slide nothing moves (and the room is kept).
void holdSlide(ChrRecord* chr, PropRecord* object, const f32* delta) {
    chr->flags1 |= FLAGS1_REPLACE_EYE;
    if (aiBehaviourIs(chr, AIB_UNSTICK)) {
        chr->floorHeight = object->position[1];
        chrUpdateRoom(object, 1);
        return;
    }
    const bool allowed = aiBehaviourIs(chr, AIB_FIGHT) || aiCurrentIn(chr, HOLD_SLIDE_LO, HOLD_SLIDE_HI);
    if (chr->curPad < 0 || (chr->flags2 & FLAGS2_NO_HOLD_SLIDE) || !allowed) return;
    const f32* mp = aiMovePoint(chr);
    const f32 v[3] = {mp[0] - object->position[0], mp[1] - object->position[1], mp[2] - object->position[2]};
    const f32 dist = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    const f32 len = std::sqrt(delta[0] * delta[0] + delta[1] * delta[1] + delta[2] * delta[2]);
    f32 k = dist > 0.0f ? len / dist : 0.0f;
    if (k < 0.001f) k = 0.0f;
    for (i32 i = 0; i < 3; ++i) object->position[i] += k * v[i];
    chr->floorHeight = *prevFloorHeight(chr) = object->position[1];
    chrUpdateRoom(object, 0);
}

void normalStep(ChrRecord* chr, PropRecord* object, const f32* delta) {
    if (chr->flags1 & FLAGS1_REPLACE_EYE) chrUpdateRoom(object, 1);
    const f32 a = object->yaw * MATHS_DEG_TO_RAD, c = std::cos(a), s = std::sin(a);
    f32 to[3] = {object->position[0] + delta[0] * c + delta[2] * s, 0.0f,
                 object->position[2] - delta[0] * s + delta[2] * c};
    const f32 floor = floorOf(chr, object);
    const u64 lead = chrLeadingAnimFlags(object);
    if (!(lead & ANIM_CLIMB) || (lead & ANIM_NO_COLLIDE)) {
        to[1] = floor;
    } else {
        if (object->position[1] - floor < 1.0f) object->position[1] = floor - 0.4f;
        to[1] = object->position[1] + delta[1];
        if (to[1] < floor || to[1] > floor + 1.0f) to[1] = floor;
    }
    f32 yaw = object->yaw2;
    chrFollowFloor(object, to, &yaw);
    object->yaw2 = yaw;
    slopeSlide(chr, to);
    if (chr->flags1 & FLAGS1_REPLACE_EYE) to[0] += 0.001f;
    *prevFloorHeight(chr) = floor;

    i32 r;
    const bool noCollide = lead & ANIM_NO_COLLIDE;
    if (!(chr->flags2 & FLAGS2_NO_COLLIDE) && !noCollide) {
        r = collideMove(chr, object, object->position, to, (chr->moveMode & CHR_MOVE_DYING) ? 8 : 0);
    } else if (noCollide && !(chr->flags2 & FLAGS2_NO_COLLIDE) && !(lead & 0x40)) {
        to[1] = object->position[1];
        r = MOVE_ON_FLOOR;
    } else {
        chrProbeFloor(object);
        r = object->position[1] <= chr->floorHeight ? MOVE_ON_FLOOR : 0;
        to[1] = floorOf(chr, object);
    }
    if (r & 0xe) chr->flags2 |= FLAGS2_WALL_BLOCKED;
    const f32 drop = *prevFloorHeight(chr) - chr->floorHeight;
    const bool mayFall = !(chr->flags1 & (FLAGS1_REPLACE_EYE | FLAGS1_NO_FALL));
    if (mayFall && ((!(r & MOVE_ON_FLOOR) && drop > LEDGE_DROP) ||
                    (onLedgePad(chr) && to[1] < object->position[1] - LEDGE_DROP))) {
        startFall(chr, object, to, delta);
    } else {
        object->position[0] = to[0];
        object->position[2] = to[2];
        if (!(chr->moveMode & MOVE_NO_HEIGHT)) object->position[1] = to[1];
        chr->flags1 &= ~FLAGS1_REPLACE_EYE;
    }
    chrUpdateRoom(object, 0);
}

// Whether a turn may run this frame (the character is not busy with its own turns).
bool turnAllowed(ChrRecord* chr, PropRecord* object) {
    if ((chr->flags1 & FLAGS1_POSITIONING) || (chr->moveMode & CHR_MOVE_FALLING)) return false;
    ModelInstance* in = object->model.get();
    const bool blending = chrAnimBlending(in);
    // Each track's flags are read once for the tests below.
    const u64 a = in ? trackFlags(in->trackA) : 0, b = in ? trackFlags(in->trackB) : 0;
    if (aiCurrent(chr) == aiBit(AIB_TO_SCRIPTS) && !(chr->flags1 & FLAGS1_TURN_FREE) &&
        !(!blending && (a & ANIM_TURN_IN_PLACE)))
        return false;
    if (!(chr->flags3 & FLAGS3_TURN_ANIMS) && ((a | b) & ANIM_TURN_BLOCKS)) return false;
    if (in && (a & ANIM_TURNS) && !(in->trackA.flags & ANIMTRACK_TURNED)) return false;
    if (in && blending && (b & ANIM_TURNS) && !(in->trackB.flags & ANIMTRACK_TURNED)) return false;
    if (((a | b) & ANIM_MARKER_TURN) && !animMarkerPassed(object, 0x100)) return false;
    if (a & ANIM_CLIMB) return false;
    return !(chr->moveMode & CHR_MOVE_DYING);
}

// A cycle's root travel is fixed by its animation and the character's scale: each character
// keeps the last one of each track until either changes. Beside it, the last speed the match set
// on the track: while the track still holds it and the instance, demand and frame count that gave
// it are the same (and no skill factor scales it), setting it again would change nothing.
struct TravelCache {
    const AnimData* data;
    i32 animId;
    f32 scale;
    f32 travelZ;
    const ModelInstance* in;
    u32 demand;
    i32 frames;
    u32 speed;
    bool speedKept;
};
TravelCache s_travel[CHR_RECORDS][2];
bool s_speedPlain = false;

f32 cycleTravel(const ChrRecord* chr, ModelInstance* in, const AnimTrack& t, const AnimData* d, i32 which) {
    const f32 scale = chr->modelScale;
    TravelCache* c = chr->slot >= 0 && chr->slot < CHR_RECORDS ? &s_travel[chr->slot][which - 1] : nullptr;
    if (c && c->data == d && c->animId == static_cast<i32>(t.animId) && c->scale == scale) return c->travelZ;
    Vector3 travel;
    animRootTravel(in->owner.get(), static_cast<i32>(t.animId), &travel);
    if (c) *c = {d, static_cast<i32>(t.animId), scale, travel.z, nullptr, 0, 0, 0, false};
    return travel.z;
}

u32 floatBits(f32 v) {
    u32 b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

void speedMatchTrack(const ChrRecord* chr, ModelInstance* in, AnimTrack& t, i32 which, f32 demand, const AnimData* d,
                     TravelCache* c) {
    animSetTrackSpeed(in, aiSpeedMatch(d->frameCount, cycleTravel(chr, in, t, d, which), demand), which);
    if (!c) return;
    c->in = in, c->demand = floatBits(demand), c->frames = d->frameCount, c->speed = floatBits(t.speed);
    c->speedKept = animGlobalSpeedFactor() == 1.0f;
}

// Tracks of animations without the speed match (or not loaded) keep their speed; the tests are
// in line, the match out of it.
[[gnu::always_inline]] inline void matchTrackSpeed(const ChrRecord* chr, ModelInstance* in, AnimTrack& t, i32 which,
                                                   f32 demand) {
    if (!(trackFlags(t) & ANIM_SPEED_MATCH)) return;
    TravelCache* c = chr->slot >= 0 && chr->slot < CHR_RECORDS ? &s_travel[chr->slot][which - 1] : nullptr;
    const i32 id = static_cast<i32>(t.animId);
    const bool same = c && !s_speedPlain && c->speedKept && c->in == in && c->animId == id &&
                      c->demand == floatBits(demand) && c->speed == floatBits(t.speed) && c->scale == chr->modelScale;
    const AnimData* d = animGetData(id);
    if (same && c->data == d && c->frames == d->frameCount && animGlobalSpeedFactor() == 1.0f) return;
    speedMatchTrack(chr, in, t, which, demand, d, c);
}

}  // namespace

// The heading as wrap360 of the angle gives it, without its floor: the angle comes within
// -180..180 (a hair beyond at the ends), where wrap360 adds 0 (turning -0 into 0) and below 0
// adds 360, unless a / 360 rounds to -0 (a denormal angle), which it keeps.
f32 aiHeadingTo(f32 dx, f32 dz) {
    const f32 a = std::atan2(dx, dz) * MATHS_RAD_TO_DEG;
    if (!(a < 0.0f)) return a + 0.0f;
    return a / 360.0f < 0.0f ? a + 360.0f : a;
}

namespace {
// Each character's last two headings of the turn service (to its target, to its move point):
// a character standing at its pad asks the same offsets frame after frame. An entry answers
// only offsets of its own bits, so it is aiHeadingTo's answer whoever the slot now holds.
struct KeptHeading {
    u32 dx, dz;
    f32 heading;
    bool kept;
};
KeptHeading s_headings[CHR_RECORDS][2];

// The kept heading in line, as the turn service asks it twice a character.
[[gnu::always_inline]] inline f32 headingKept(i32 slot, i32 use, f32 dx, f32 dz) {
    if (slot < 0 || slot >= CHR_RECORDS || use < 0 || use > 1) return aiHeadingTo(dx, dz);
    KeptHeading& k = s_headings[slot][use];
    u32 bx, bz;
    std::memcpy(&bx, &dx, sizeof bx);
    std::memcpy(&bz, &dz, sizeof bz);
    if (k.kept && k.dx == bx && k.dz == bz) return k.heading;
    k = {bx, bz, aiHeadingTo(dx, dz), true};
    return k.heading;
}
}  // namespace

f32 aiHeadingKept(i32 slot, i32 use, f32 dx, f32 dz) { return headingKept(slot, use, dx, dz); }

void aiSpeedMatchSetPlain(bool on) { s_speedPlain = on; }

f32 aiSpeedMatch(i32 frames, f32 displacement, f32 speed) {
    const f32 d = std::fabs(displacement);
    if (speed == 0.0f || d == 0.0f) return 1.0f;  // no displacement: nothing to match
    return static_cast<f32>(frames) * std::fabs(speed) / (d * ANIM_FRAMES_PER_SECOND);
}

namespace {
// The placement of a placing animation: the character is put where its track's root is.
// `t` is the leading track, `lead` its flags.
i32 placeByAnimation(PropRecord* object, ChrRecord* chr, const AnimTrack* t, u64 lead) {
    if (!t || !(lead & ANIM_PLACEMENT)) return 0;
    object->position[0] = t->root[0], object->position[1] = t->root[1], object->position[2] = t->root[2];
    const bool reset = chr->flags1 & FLAGS1_REPLACE_EYE;
    chr->flags1 &= ~FLAGS1_REPLACE_EYE;
    chrUpdateRoom(object, reset ? 1 : 0);
    chrUpdateHeadPoint(object);
    aiSpeedControl(object);
    return 1;
}
}  // namespace

i32 aiAnimPlacement(PropRecord* object) {
    ChrRecord* chr = chrRecordOf(object);
    const AnimTrack* t = chr ? animCurrentTrack(object) : nullptr;
    return t ? placeByAnimation(object, chr, t, chrLeadingAnimFlags(object)) : 0;
}

void aiMoveByAnimation(PropRecord* object) {
    ChrRecord* chr = chrRecordOf(object);
    ModelInstance* in = object ? object->model.get() : nullptr;
    if (!chr || !in) return;
    const bool onMoving = aiOnMovingObject(chr);
    // The leading track and its flags, as the placement and the corpse test read them.
    const AnimTrack* t = &chrLeadingTrack(in);
    const u64 lead = trackFlags(*t);
    if (placeByAnimation(object, chr, t, lead)) return;
    // A dead body is handed over once its death animation has reached its marker.
    if ((chr->moveMode & CHR_MOVE_DYING) && !aiCorpseHanded(chr) && (lead & ANIM_CLIMB) &&
        animMarkerPassed(object, MARKER_CORPSE)) {
        aiCorpseHanded(chr) = 1;
        bodyCreateFromProp(object);
        t = animCurrentTrack(object);  // the hand-over may have posed the body afresh
    }
    const f32 delta[3] = {t->rootDelta[0], t->rootDelta[1], t->rootDelta[2]};
    if (chr->moveMode & CHR_MOVE_FALLING) {
        aiFallStep(object);
    } else if (delta[0] != 0.0f || delta[1] != 0.0f || delta[2] != 0.0f || onMoving) {
        if (chr->flags3 & FLAGS3_STEER_HELD) holdSlide(chr, object, delta);
        else normalStep(chr, object, delta);
    }
    chrUpdateHeadPoint(object);
    aiSpeedControl(object);
}

void aiFallStep(PropRecord* object) {
    ChrRecord* chr = chrRecordOf(object);
    if (!chr) return;
    chr->fallSpeed -= static_cast<f32>(gameTicks) * 0.01f;
    if (animIsPlaying(object, ANIM_SLIDE) && chr->fallSpeed < -0.12f) chr->fallSpeed = -0.12f;
    if (chr->fallSpeed < -0.2f) chr->fallSpeed = -0.2f;
    // The sideways velocity is not scaled by the frame's ticks (as the falls were tuned).
    f32 to[3] = {object->position[0] + object->velocity[0],
                 object->position[1] + static_cast<f32>(gameTicks) * chr->fallSpeed,
                 object->position[2] + object->velocity[2]};
    const f32 wanted = to[1];
    const i32 r = collideMove(chr, object, object->position, to, 0);
    if (!(r & MOVE_ON_FLOOR)) {
        object->position[0] = to[0], object->position[1] = wanted, object->position[2] = to[2];
        chrUpdateRoom(object, 0);
        chr->flags1 &= ~FLAGS1_REPLACE_EYE;
        return;
    }
    const FloorFace* ground = floorFaceOf(chr);
    if (ground && (ground->flags & FLOOR_DEADLY)) {
        if (!(chr->moveMode & CHR_MOVE_DYING)) {
            chrPlayDeathAnim(object, nullptr);
            chrDropWeapons(chr);
            aiSetBehaviourBit(chr, AIB_DEAD);
            chr->flags1 |= FLAGS1_NO_FALL;
        }
        return;
    }
    chr->moveMode &= ~CHR_MOVE_FALLING;
    if (chr->moveMode & CHR_MOVE_DYING) {
        if (gameTicks >= 1) {
            SoundRequest r;
            soundRequestInit(&r);
            r.soundId = SOUND_BODY_LANDS;
            std::memcpy(r.position, object->position, sizeof r.position);
            r.positional = 1;
            soundRecordPlay(SOUND_BODY_LANDS);
            soundRequestPlay(&r);
        }
        chrPlayDeathAnim(object, nullptr);
        aiSetBehaviourBit(chr, AIB_DEAD);
        chr->flags1 |= FLAGS1_NO_FALL;
        return;
    }
    object->position[0] = to[0], object->position[1] = to[1], object->position[2] = to[2];
    if (g_pads.main) chr->curPad = padFindNearest(object->position, 0.0f);
    chrRouteReset(chr);
    chrRouteAdvance(object, chr, 0);
    chrPadRecover(chr->slot);
    chrUpdateRoom(object, 1);
    chr->flags1 &= ~FLAGS1_REPLACE_EYE;
    chrPlayLandAnim(object);
}

void aiTurnService(PropRecord* object) {
    ChrRecord* chr = chrRecordOf(object);
    if (!chr) return;
    while (object->yaw < 0.0f) object->yaw += 360.0f;
    const f32 facing = object->yaw;
    if (const PropRecord* target = chr->target.get()) {
        const f32* to = aiMoveTargetKind(chr) ? chr->targetPos : target->position;
        f32 dx = to[0] - object->position[0], dz = to[2] - object->position[2];
        if (aiCurrent(chr) == aiBit(AIB_COVER_FIGHT)) dx = -dx, dz = -dz;
        chr->turnDiff = mathAngleDiffDeg(facing, headingKept(chr->slot, 0, dx, dz));
    } else {
        chr->turnDiff = -999.0f;
    }
    if (!turnAllowed(chr, object)) return;
    const f32* mp = aiMovePoint(chr);
    f32 dx = mp[0] - object->position[0], dz = mp[2] - object->position[2];
    if (dx * dx + dz * dz < 0.01f) {
        chr->moveTurnDiff = 0.0f;
    } else {
        if (chr->moveMode & CHR_MOVE_BACKWARDS) dx = -dx, dz = -dz;
        chr->moveTurnDiff = mathAngleDiffDeg(facing, headingKept(chr->slot, 1, dx, dz));
    }
    if (!(chr->moveMode & MOVE_TURNS)) return;
    const f32 ticks = static_cast<f32>(gameTicks);
    f32 turn = 0.0f;
    i32 answer = 0;
    if (!(chr->flags3 & FLAGS3_STEER_HELD)) answer = aiSendMessageOf<AIMSG_TURN>(chr, object, &turn);
    if (answer == 0) {
        turn = ticks * chr->turnRate;
        if (chr->moveTurnDiff <= 0.0f) turn = -turn;
    }
    if (aiCurrent(chr) == aiBit(AIB_RETURN)) turn *= 2.0f;
    if (chr->flags2 & 0x1) turn *= 1.5f;
    if (answer == -1) {
        if (std::fabs(turn) <= ticks * 0.1f) return;
    } else if (std::fabs(chr->moveTurnDiff) < std::fabs(turn)) {
        turn = chr->moveTurnDiff;  // never past the heading
    }
    f32 h = object->yaw2 + turn;
    if (h > 360.0f) h -= 360.0f;
    if (h < 0.0f) h += 360.0f;
    object->yaw2 = h;
}

i32 aiCanSteer(PropRecord* object) {
    const ChrRecord* chr = chrRecordOf(object);
    if (!chr) return 0;
    if (chr->flags2 & 0xc00) return 1;
    // The flag tests first: the group search is the dear part.
    return !((chr->flags2 & FLAGS2_BUSY) || (chr->flags1 & FLAGS1_POSITIONING) || animIsPlayingGroup(object, 0));
}

void aiLocomotionAnim(PropRecord* object) {
    ChrRecord* chr = chrRecordOf(object);
    ModelInstance* in = object ? object->model.get() : nullptr;
    if (!chr || !in || (chr->moveMode & (CHR_MOVE_DYING | CHR_MOVE_FALLING))) return;
    // The cheap track tests first: most of the time a looping or finished animation plays.
    if (!(chrLeadingAnimFlags(object) & ANIM_LOOPS_ON) && !animHasFinished(in) &&
        (animIsPlayingGroup(object, 4) || animIsPlayingGroup(object, 3)))
        return;
    const f32 moveSpeed = aiSpeedOut(chr), demand = aiDemandedSpeed(chr);
    const bool squadHolds = chr->squad && aiCurrentIn(chr, 0x60, 0x600);
    if (moveSpeed > 0.0f && aiRequestedSpeed(chr) == PATROL_STYLE && (chr->moveMode & CHR_MOVE_FORWARDS) &&
        (chr->kind & PATROL_KINDS) && aiCurrent(chr) != aiBit(AIB_FIGHT) && !squadHolds) {
        const f32 blend = animIsPlayingGroup(object, 7) || animIsPlayingGroup(object, 13) ? 0.333f : 0.25f;
        const f32 pace = mathClamp(aiSearchPace(chr), 0.0f, 1.0f);
        // A patrol walk that has run to its end no longer plays: it starts again.
        const AnimTrack* t = animCurrentTrack(object);
        if (animIsPlaying(object, ANIM_PATROL_WALK) && !(t && t->animId == ANIM_PATROL_WALK && t->endReached))
            animSyncTrackParam(object, pace);
        else animPlaySynced(object, ANIM_PATROL_WALK, ANIM_PATROL_PARTNER, pace, blend, 1.0f);
        return;
    }
    const bool blending = chrAnimBlending(in);
    if (!blending) {
        if (!(chr->moveMode & CHR_MOVE_STANDING) && (demand != 0.0f || moveSpeed != 0.0f)) {
            if (demand > 0.0f) {
                if (moveSpeed <= chr->walkSpeed) chrPlayWalkAnim(object, 0.25f, 1.0f);
                else chrPlayRunAnim(object, 0.25f, 1.0f);
            } else if (demand < 0.0f) {
                if (moveSpeed <= chr->walkSpeed) chrPlayWalkBackAnim(object, 0.25f, 1.1f);
                else chrPlayStrafeBackAnim(object, 0.25f, 1.0f);
            }
        } else {
            chrPlayStandAnim(object, 0.25f, 1.0f);
        }
    }
    matchTrackSpeed(chr, in, in->trackA, 1, demand);
    if (chrAnimBlending(in)) matchTrackSpeed(chr, in, in->trackB, 2, demand);
}

void aiStandToWalk(PropRecord* object) {
    ChrRecord* chr = chrRecordOf(object);
    if (!chr) return;
    const f32* mp = aiMovePoint(chr);
    const f32 a = wrap360(aiHeadingTo(mp[0] - object->position[0], mp[2] - object->position[2]) - object->yaw);
    i32 id;
    if (a < 60.0f || a >= 300.0f) id = ANIM_STW_AHEAD;
    else if (a < 120.0f) id = ANIM_STW_LEFT;
    else if (a >= 240.0f) id = ANIM_STW_RIGHT;
    else if (aiSearchPace(chr) > 0.3f) id = ANIM_STW_180;
    else id = (randNext() & 1) ? ANIM_STW_180_2 : ANIM_STW_180_3;
    animPlay(object, id, 0.25f, 1.0f);
}

i32 aiPatrolWalkAllowed(PropRecord* object, i32 check) {
    ChrRecord* chr = chrRecordOf(object);
    if (!chr || aiRequestedSpeed(chr) != PATROL_STYLE || (chr->kind & PATROL_REFUSED_KINDS)) return 0;
    if (!check) return 1;
    const f32* mp = aiMovePoint(chr);
    const f32 dx = mp[0] - object->position[0], dz = mp[2] - object->position[2];
    return dx * dx + dz * dz >= 1.0f ? 1 : 0;
}

void aiPatrolWalkService(PropRecord* object, u32 options) {
    ChrRecord* chr = chrRecordOf(object);
    ModelInstance* in = object ? object->model.get() : nullptr;
    if (!chr || !in) return;
    if ((options & 0x4) && !(chr->flags1 & FLAGS1_TURN_FREE) && (chr->moveMode & CHR_MOVE_FORWARDS) &&
        aiPatrolWalkAllowed(object, 1) && animCurrentClassIs(object, 0)) {
        const bool standing = animIsPlayingGroup(object, 0);
        const bool ending = animIsPlayingGroup(object, 5) && animIsNearEnd(in, 0.333f);
        if ((standing || ending) && !chrAnimBlending(in)) aiStandToWalk(object);
    }
    const AnimData* d = animGetData(static_cast<i32>(in->trackA.animId));
    const f32 left = d ? d->duration - in->trackA.time : 0.0f;
    if (animIsPlayingGroup(object, 6) && left > 0.333f) return;
    if (animIsPlaying(object, ANIM_HEAD_SHAKE) && left > 0.2f) return;
    if (!chrAnimBlending(in)) aiLocomotionAnim(object);
}
