// The floor under the player: the posture it forces (steep floors, low passages, crawl
// spaces, bodies underfoot), the crawling body's tilt to the ground and its settling when it
// stands up, the slope rule of the movement step and the ring of body-lean samples.
#include "player/player.h"
#include "player/playerint.h"

#include "anim/anim.h"
#include "character/chrrecord.h"
#include "core/maths.h"
#include "core/mathutil.h"
#include "core/time.h"
#include "props/prop.h"
#include "world/floor.h"

#include <cmath>

namespace {

// Turns the floor face stored on the player's character into posture flags, body tilt and shorter
// steps on slopes. Tilt and slope rest on playerFloorNormal, whose upward unit normal gives the
// angle and, in its horizontal part, the downhill direction. playerUpdateFloorPosture drives the
// flags, playerSettleBodyTilt the tilt, and playerApplySlope corrects a step and keeps its kind
// for playerSlopeKind. The lean ring stands apart and averages values a caller hands in.
constexpr f32 STEEP_RAD = 0.20943952f;     // 12 degrees
constexpr f32 SLOPE_MIN_DEG = 5.0f;
constexpr f32 ACROSS_DEG = 12.0f;
constexpr f32 SETTLE_DEG = 2.0f;
constexpr f32 TILT_LIMIT = 1.5f;
constexpr f32 LEAN_CLAMP = 15.0f;
constexpr f32 RAD_TO_DEG = 57.29578f;

u32 s_slopeKind[PLAYER_MAX];

ChrRecord* C() { return currentPlayer ? chrRecordOf(currentPlayer->chrProp) : nullptr; }
const FloorFace* floorOf(const ChrRecord* c) { return c ? static_cast<const FloorFace*>(c->floor.get()) : nullptr; }
f32 clampf(f32 v, f32 lo, f32 hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The face's tilt contribution (pitch, roll) for a body of this yaw.
void faceTilt(const void* face, f32 yaw, f32* pitch, f32* roll) {
    *pitch = *roll = 0.0f;
    // The slope is split by the angle between yaw and downhill: on 20 degrees a body facing
    // downhill gets pitch 20 and roll 0, one facing across gets pitch 0 and a roll of 20 to one
    // side. Slopes up to 5 degrees count as level.
    Vector3 n;
    if (!playerFloorNormal(face, &n) || !(n.y < 1.0f)) return;
    const f32 s = std::acos(n.y) * RAD_TO_DEG;
    if (!(s > SLOPE_MIN_DEG)) return;
    const f32 a = mathAngleDiffDeg(yaw, std::atan2(n.x, n.z) * RAD_TO_DEG);
    *pitch = s * sineTableCos((a) * MATHS_DEG_TO_RAD);
    *roll = -s * sineTableSin((a) * MATHS_DEG_TO_RAD);
}

}  // namespace

bool playerFloorNormal(const void* face, Vector3* n) {
    *n = {0.0f, 1.0f, 0.0f};
    const FloorFace* f = static_cast<const FloorFace*>(face);
    // The answer is false for a null face only; too few vertices or no area count as level. The
    // vertices lie in memory right behind the face header, and the first three stand for the
    // entire face.
    if (!f || f->vertexCount < 3) return f != nullptr;
    const FloorVertex* v = reinterpret_cast<const FloorVertex*>(f + 1);
    const f32 ax = v[1].x - v[0].x, ay = v[1].y - v[0].y, az = v[1].z - v[0].z;
    const f32 bx = v[2].x - v[0].x, by = v[2].y - v[0].y, bz = v[2].z - v[0].z;
    Vector3 c = {ay * bz - az * by, az * bx - ax * bz, ax * by - ay * bx};
    const f32 l = pvLength(c);
    if (!(l > 1e-12f)) return true;  // no area: flat
    // Flipping a downward normal makes the result independent of the winding order. The clamp
    // keeps rounding from pushing y past 1, where acos has no value.
    c = pvScale(c, (c.y < 0.0f ? -1.0f : 1.0f) / l);
    c.y = clampf(c.y, -1.0f, 1.0f);
    *n = c;
    return true;
}

f32 playerFloorSlope(const void* face) {
    Vector3 n;
    if (!playerFloorNormal(face, &n)) return 0.0f;
    return std::acos(n.y) * RAD_TO_DEG;
}

u32 playerFloorIsSteep() {
    const ChrRecord* c = C();
    Vector3 n;
    if (!playerFloorNormal(floorOf(c), &n)) return 0;
    return std::acos(n.y) > STEEP_RAD ? 1u : 0u;
}

PropRecord* playerBodyNear(f32 radius) {
    const ChrRecord* me = C();
    const PropRecord* p = me ? me->obj.get() : nullptr;
    if (!p) return nullptr;
    ChrRecord* all = chrRecords();
    const f32 r2 = radius * radius;
    const i32 n = chrRecordCount();
    // Records below playerGameCount() are passed over. The result is the first match in record
    // order, not the nearest.
    for (i32 i = playerGameCount(); all && i < n; ++i) {
        PropRecord* o = all[i].obj;
        if (!o) continue;
        const f32 dx = o->position[0] - p->position[0], dy = o->position[1] - p->position[1],
                  dz = o->position[2] - p->position[2];
        // The model and the pose are asked only of those near enough: most characters stand
        // far off, and their objects' first words are not read at all.
        if (dx * dx + dy * dy + dz * dz <= r2 && o->model && animHasFlags(o, PLAYER_ANIMFLAG_LYING, 0)) return o;
    }
    // The body slots come with the bodies.
    return nullptr;
}

void playerUpdateFloorPosture() {
    if (!currentPlayer) return;
    playerSetOverBodies(playerBodyNear(PLAYER_OVER_BODIES_RADIUS));
    playerUpdateFloorStance();
}

void playerSetOverBodies(const PropRecord* body) {
    if (PlayerRecord* r = currentPlayer) r->flags = (r->flags & ~PLAYER_FLAG_OVER_BODIES) | (body ? PLAYER_FLAG_OVER_BODIES : 0u);
}

void playerUpdateFloorStance() {
    PlayerRecord* r = currentPlayer;
    if (!r) return;
    const FloorFace* f = floorOf(C());
    r->flags = (r->flags & ~PLAYER_FLAG_STEEP) | (f && playerFloorIsSteep() ? PLAYER_FLAG_STEEP : 0u);
    if (!f) {
        if (!playerActionRequestPending()) r->flags &= ~(PLAYER_FLAG_CROUCH | PLAYER_FLAG_CRAWL);
        return;
    }
    if (r->flags & PLAYER_FLAG_COVER) return;
    // A floor can lower the posture here but not raise it. A face with both flags makes a standing
    // player crouch first and crawl on the next call, and walking on to a face with neither
    // changes nothing.
    if (!(r->flags & (PLAYER_FLAG_CROUCH | PLAYER_FLAG_CRAWL))) {
        if (f->flags & PLAYER_FLOOR_CROUCH) r->flags |= PLAYER_FLAG_CROUCH;
        else if (f->flags & PLAYER_FLOOR_CRAWL) r->flags |= PLAYER_FLAG_CRAWL;
    } else if ((r->flags & PLAYER_FLAG_CROUCH) && (f->flags & PLAYER_FLOOR_CRAWL)) {
        r->flags = (r->flags & ~PLAYER_FLAG_CROUCH) | PLAYER_FLAG_CRAWL;
    }
}

void playerSettleBodyTilt() {
    PlayerRecord* r = currentPlayer;
    PropRecord* p = r ? r->chrProp.get() : nullptr;
    if (!p) return;
    if (r->flags & PLAYER_FLAG_CRAWL) {
        playerTiltToFloor(1);
        return;
    }
    // rotationMode 1 marks an upright body with nothing left to settle; playerTiltToFloor leaves
    // that mode and the last line here returns to it. Each call takes off 2 degrees, so a pitch of
    // 5 goes to 3, 1, 0.
    if ((r->flags & PLAYER_FLAG_HANG) || p->rotationMode == 1) return;
    for (f32* t : {&p->pitch, &p->roll}) {
        if (*t == 0.0f) continue;
        *t = std::fabs(*t) < SETTLE_DEG ? 0.0f : *t - (*t > 0.0f ? SETTLE_DEG : -SETTLE_DEG);
    }
    if (p->pitch == 0.0f && p->roll == 0.0f) p->rotationMode = 1;
}

void playerTiltToFloor(u32 limited) {
    PlayerRecord* r = currentPlayer;
    PropRecord* p = r ? r->chrProp.get() : nullptr;
    const ChrRecord* c = C();
    if (!p) return;
    if (p->rotationMode == 1) {
        p->pitch = p->roll = 0.0f;
        p->rotationMode = 2;
    }
    const f32 oldPitch = p->pitch, oldRoll = p->roll;
    f32 pitch, roll;
    faceTilt(floorOf(c), p->yaw, &pitch, &roll);
    const f32 first[2] = {pitch, roll};
    const f32 fx = sineTableSin((p->yaw) * MATHS_DEG_TO_RAD) * 0.5f, fz = sineTableCos((p->yaw) * MATHS_DEG_TO_RAD) * 0.5f;
    // Probes half a unit ahead and behind join the body's own face in the average. A probe that
    // finds nothing or the same face repeats the first value: 12 here, 18 ahead and nothing behind
    // give (12 + 18 + 12) / 3 = 14.
    for (const f32 k : {1.0f, -1.0f}) {
        const Vector3 at = {p->position[0] + fx * k, p->position[1] + 0.3f, p->position[2] + fz * k};
        void* face = nullptr;
        floorGetHeight(&at, r->eyeHeightTarget + r->headMargin, r->radius, &face, nullptr, 0, 0);
        f32 a = first[0], b = first[1];
        if (face && face != floorOf(c)) faceTilt(face, p->yaw, &a, &b);
        pitch += a;
        roll += b;
    }
    pitch /= 3.0f;
    roll /= 3.0f;
    // Holds the change to 1.5 degrees per call: going from 10 towards 14 gives 11.5.
    if (limited) {
        pitch = clampf(pitch, oldPitch - TILT_LIMIT, oldPitch + TILT_LIMIT);
        roll = clampf(roll, oldRoll - TILT_LIMIT, oldRoll + TILT_LIMIT);
    }
    p->pitch = pitch;
    p->roll = roll;
}

// Replaces step with the part the caller has to take off again, except on PLAYER_SLOPE_FLAT, which
// leaves it untouched.
u32 playerSlopeMove(f32* step) {
    const ChrRecord* c = C();
    const FloorFace* f = floorOf(c);
    const f32 h = std::sqrt(step[0] * step[0] + step[2] * step[2]);
    Vector3 n;
    if (!f || !(h > 0.0f) || !playerFloorNormal(f, &n) || !(n.y < 1.0f)) return PLAYER_SLOPE_FLAT;
    const f32 s = std::acos(n.y) * RAD_TO_DEG;
    if (!(s > SLOPE_MIN_DEG)) return PLAYER_SLOPE_FLAT;
    // u: across the slope (n x up), the fall line: the downhill direction on the floor plane.
    const f32 nh = std::sqrt(n.x * n.x + n.z * n.z);
    const f32 ux = -n.z / nh, uz = n.x / nh;
    const f32 cosB = clampf((step[0] * ux + step[2] * uz) / h, -1.0f, 1.0f);
    f32 b = std::acos(cosB) * RAD_TO_DEG;
    // Now b is 0 straight across the slope and 90 straight up or down it. On 30 degrees taken
    // straight on, k is 30/90 * 90/90 = 1/3, so a step of 0.3 yields a correction of 0.1, uphill
    // and downhill alike.
    if (b > 90.0f) b = 180.0f - b;
    const f32 k = (s / 90.0f) * (b / 90.0f);
    const f32 dx = n.x / nh, dz = n.z / nh;           // downhill
    const f32 along = step[0] * dx + step[2] * dz;
    // The angle between the step and n: within 12 degrees of 90 is across, above 90 climbing.
    const f32 sl = std::sqrt(step[0] * step[0] + step[1] * step[1] + step[2] * step[2]);
    const f32 angleN =
        std::acos(clampf((step[0] * n.x + step[1] * n.y + step[2] * n.z) / sl, -1.0f, 1.0f)) * RAD_TO_DEG;
    // A level step straight up a 30 degree slope has an angle of 120, straight down it 60. On
    // slopes of up to 12 degrees a level step therefore counts as across whatever its direction.
    const u32 kind = std::fabs(angleN - 90.0f) <= ACROSS_DEG ? PLAYER_SLOPE_ACROSS
                     : angleN > 90.0f                        ? PLAYER_SLOPE_UP
                                                             : PLAYER_SLOPE_DOWN;
    step[0] = dx * along * k;
    step[1] = 0.0f;
    step[2] = dz * along * k;
    return kind;
}

void playerApplySlope(f32* newPos) {
    PlayerRecord* r = currentPlayer;
    if (!r) return;
    f32 step[3] = {newPos[0] - r->pos.x, newPos[1] - r->pos.y, newPos[2] - r->pos.z};
    const u32 kind = playerSlopeMove(step);
    s_slopeKind[r->controller < PLAYER_MAX ? r->controller : 0] = kind;
    // On a flat result step still holds the whole movement, and subtracting it would pin the
    // player in place.
    if (kind == PLAYER_SLOPE_FLAT) return;
    newPos[0] -= step[0];
    newPos[1] -= step[1];
    newPos[2] -= step[2];
}

u32 playerSlopeKind(const PlayerRecord* player) {
    return player ? s_slopeKind[player->controller < PLAYER_MAX ? player->controller : 0] : 0;
}

void playerBodyLeanSample(PlayerRecord* player, f32 value) {
    if (!player) return;
    const f32 v = clampf(value, -LEAN_CLAMP, LEAN_CLAMP);
    // The oldest of ten samples leaves the running sum as the new one enters. A value of 20 is
    // clamped to 15 and, replacing a 0, raises the average by 1.5. An index outside the ring
    // restarts at 0.
    const u32 i = player->bodyLeanIndex < 10 ? player->bodyLeanIndex : 0;
    player->bodyLeanSum -= player->bodyLeanRing[i];
    player->bodyLeanRing[i] = v;
    player->bodyLeanSum += v;
    player->bodyLean = player->bodyLeanSum * 0.1f;
    player->bodyLeanIndex = i == 9 ? 0 : i + 1;
}
