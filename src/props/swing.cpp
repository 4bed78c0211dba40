// Swinging doors: push doors on their spring, held doors following the hand of the character
// walking through, vents, and the hinged-panel collision shared with the cupboards.
#include "props/swing.h"

#include "anim/anim.h"
#include "character/chrrecord.h"
#include "character/damage.h"
#include "core/geom.h"
#include "core/maths.h"
#include "core/time.h"
#include "model/ob.h"
#include "model/obinstance.h"
#include "player/player.h"
#include "props/doorint.h"
#include "props/prop.h"
#include "sound/sound.h"

#include <cmath>

namespace {

constexpr f32 PI = 3.1415927f;
constexpr f32 HALF_PI = 1.5707964f;
constexpr f32 PUSH_REACH = 0.7f;
constexpr f32 PUSH_CAP = 0.15f;
constexpr f32 PUSH_PORTAL_OPEN = 0.01f;
constexpr f32 VENT_STEP = 0.007f;
constexpr i32 HELD_INTERACTION_TICKS = 60;
constexpr f32 HELD_CREAK_LIMIT = 0.75f;
constexpr i32 SOUND_HELD_UNLOCK = 2740;
constexpr i32 ANIM_OPEN_VENT = 638;
constexpr i32 ANIM_PUSH_LEFT = 499, ANIM_PUSH_RIGHT = 500;
// doorHeldUpdate lets go of a holder whose animation is not in this list.
constexpr i32 HELD_ANIMS[16] = {495, 496, 497, 498, 499, 500, 501, 502, 505, 506, 507, 508, 509, 510, 511, 512};
constexpr i32 BONE_LEFT_HAND = 8, BONE_RIGHT_HAND = 12;
constexpr u32 PROP_FLAG_CHR_COLLIDES = 0x40;

f32 sgn(f32 v) { return v > 0.0f ? 1.0f : (v < 0.0f ? -1.0f : 0.0f); }

// Brings an angle into the range above -PI up to and including PI.
f32 wrapPi(f32 a) {
    while (a > PI) a -= 2.0f * PI;
    while (a <= -PI) a += 2.0f * PI;
    return a;
}

// The correction last applied for each character object, by record index.
f32 s_stored[PROP_MAX];

// The pointer must come from the prop array, since the result indexes s_stored.
i32 propIndex(const PropRecord* p) { return static_cast<i32>(p - propGetArray()); }

// Without a half height the door is taken to span DOOR_CHR_HEIGHT upwards from its position. Spans
// that merely touch do not overlap.
bool heightOverlaps(const PropRecord* door, const PropRecord* c) {
    const f32 mid = door->position[1] + door->centreOffset[1];
    const f32 half = door->halfExtents[1] > 0.0f ? door->halfExtents[1] : DOOR_CHR_HEIGHT * 0.5f;
    const f32 bottom = door->halfExtents[1] > 0.0f ? mid - half : door->position[1];
    const f32 top = door->halfExtents[1] > 0.0f ? mid + half : door->position[1] + DOOR_CHR_HEIGHT;
    return c->position[1] < top && c->position[1] + DOOR_CHR_HEIGHT > bottom;
}

bool isHeldAnim(i32 id) {
    for (i32 a : HELD_ANIMS)
        if (a == id) return true;
    return false;
}

void stopCreak(DoorRecord* d) {
    if (d->loopHandle != -1) soundStop(static_cast<SoundHandle>(d->loopHandle));
    d->loopHandle = -1;
    d->loopKey = 0;
}

// Can be called on each update: the same key leaves the running loop alone, another key replaces
// it, and a sound of zero or less changes nothing.
void loopSound(DoorRecord* d, PropRecord* prop, i32 sound) {
    if (sound <= 0) return;
    if (d->loopHandle != -1 && d->loopKey == sound) return;
    stopCreak(d);
    d->loopHandle = static_cast<i32>(soundPlayRangeAt(sound, d->soundRange, reinterpret_cast<const Vector3*>(prop->position)));
    d->loopKey = sound;
}

// The speeds must be cleared with the angle, because doorHeldUpdate adds maxSpeed to any door
// without a holder, closed ones included.
void closeHeld(DoorRecord* d, PropRecord* prop) {
    d->fraction = 0.0f;
    d->timer = 0;
    d->maxSpeed = 0.0f;
    d->pushAccel = 0.0f;
    d->state = DOOR_CLOSED;
    doorReleaseHolder(d);
    doorLockAfterClosing(d);
    doorPortalClose(d);
    prop->frameFlags &= ~2u;
}

}  // namespace

// ---- Hands and markers --------------------------------------------------------------------

void swingHandPoint(PropRecord* c, bool left, f32 along, Vector3* out) {
    *out = {c->position[0], c->position[1] + 1.0f, c->position[2]};
    const ModelInstance* in = c->model.get();
    const ModelHeader* h = in ? in->model.get() : nullptr;
    const i32 bone = left ? BONE_LEFT_HAND : BONE_RIGHT_HAND;
    // Without a usable bone the result stays at the fallback, one unit above the character's
    // position.
    if (!h || !in->boneMatrices || bone >= h->skin) return;
    // The character is drawn at its position turned by its yaw: the bone's world matrix.
    Matrix4 w;
    const i32 type = in->skeletonRow ? in->skeletonRow->skeletonType : 0;
    chrBoneWorldMatrix(c->position, c->yaw * MATHS_DEG_TO_RAD, reinterpret_cast<const Matrix4*>(in->boneMatrices.get()) + bone,
                       type, &w);
    // Starts at the bone's translation and goes `along` units down its first axis.
    out->x = w.m[12] + along * w.m[0];
    out->y = w.m[13] + along * w.m[1];
    out->z = w.m[14] + along * w.m[2];
}

// Returns -1 without an end marker, 0 before the start marker and 1 from the end marker on; a
// missing start marker counts as frame 0. With markers at 10 and 30, frame 15 gives 0.25 and sets
// inSpan.
f32 swingMarkerProgress(PropRecord* c, i32* inSpan) {
    *inSpan = 0;
    const i32 id = doorChrCurrentAnim(c);
    const i32 m32 = animMarkerFrame(id, ANIM_MARKER_START, 1);
    const i32 m64 = animMarkerFrame(id, ANIM_MARKER_END, 1);
    if (m64 < 0) return -1.0f;
    const i32 f = animCurrentFrame(c);
    const i32 start = m32 < 0 ? 0 : m32;
    if (f < start) return 0.0f;
    if (f >= m64) return 1.0f;
    *inSpan = 1;
    return m64 > start ? static_cast<f32>(f - start) / static_cast<f32>(m64 - start) : 1.0f;
}

// ---- Push doors ---------------------------------------------------------------------------

void doorPushUpdate(PropRecord* prop) {
    DoorRecord* d = doorOf(prop);
    if (!d) return;
    // For push doors the fraction is a signed share of extent, from -1 to 1: with an extent of 90,
    // 0.5 turns the face 45 degrees past the yaw.
    const f32 a = (d->extent * d->fraction + prop->yaw) * MATHS_DEG_TO_RAD;
    const f32 nx = std::sin(a), nz = std::cos(a);     // the swing face's normal
    const f32 px = nz, pz = -nx;                       // along the face
    const f32 reach = std::fabs(d->autoRange);
    i32 pushers = 0;
    f32 sum = 0.0f;
    i32 cursor = 0;
    for (PropRecord* c = doorChrNext(&cursor); c; c = doorChrNext(&cursor)) {
        if (doorChrIsInert(c) || !heightOverlaps(prop, c)) continue;
        const f32 rx = c->position[0] - prop->position[0], rz = c->position[2] - prop->position[2];
        const f32 along = rx * nx + rz * nz, across = rx * px + rz * pz;
        // Only characters on the negative side of the face's normal, and within reach both ways,
        // can push.
        if (along >= 0.0f || -along > reach || std::fabs(across) > reach) continue;
        // The push grows with distance from the face and shrinks away from the hinge line. At
        // across 0.5 and along -0.5 it is 0.2 * 0.5 = 0.1; at across 0.2 it would be 0.25 and is
        // cut to 0.15.
        f32 p = (PUSH_REACH - std::fabs(across)) * std::fabs(along);
        if (p <= 0.0f) continue;
        if (p > PUSH_CAP) p = PUSH_CAP;
        ++pushers;
        sum += sgn(across) * sgn(along) * p;
    }
    const f32 before = d->fraction;
    const f32 dt = gameTicksF / 60.0f;
    // A single pusher moves the door directly; two or more hold it where it is. Either way the
    // spring's speed is dropped, so the door starts from rest when they leave.
    if (pushers > 0) {
        d->speed = 0.0f;
        if (pushers == 1) d->fraction += sum;
    } else {
        const f32 f = d->fraction;
        // The pull grows with the square of the opening, and sgn keeps it aimed at zero. At
        // fraction 0.5 and no speed it is -16; the last term damps the swing.
        d->pushAccel = -sgn(f) * (8.0f * f) * (8.0f * f) - 0.8f * d->speed;
        d->speed += d->pushAccel * dt;
        d->fraction += d->speed * dt;
    }
    d->fraction = d->fraction < -1.0f ? -1.0f : (d->fraction > 1.0f ? 1.0f : d->fraction);
    // True when the door passes or reaches its closed line. Starting from exactly zero does not
    // count.
    if ((before > 0.0f && d->fraction <= 0.0f) || (before < 0.0f && d->fraction >= 0.0f)) {
        // Doors without a sound range (no open sound, or the close sound before it) stay silent.
        if (d->openSound > 0 && d->closeSound >= d->openSound) {
            const f32 change = std::fabs(d->fraction - before);
            // A faster crossing picks a sound further below closeSound: a change of 0.1 gives 5.5,
            // cut to 5. The limit keeps the choice from falling below openSound.
            i32 n = static_cast<i32>(change * 65.0f - 1.0f);
            if (n > d->closeSound - d->openSound) n = d->closeSound - d->openSound;
            if (n >= 0) doorPlayAt(prop, d->closeSound - n, d->soundRange);
        }
    }
    // The small margin lets the portal close while the spring still swings slightly about zero.
    if (std::fabs(d->fraction) > PUSH_PORTAL_OPEN) doorPortalOpen(d);
    else doorPortalClose(d);
    doorMarkMoved(prop);
}

// ---- Vents --------------------------------------------------------------------------------

void doorVentUpdate(DoorRecord* d, PropRecord* prop) {
    if (d->state != DOOR_OPENING && d->state != DOOR_CLOSING) return;
    doorMarkMoved(prop);
    if (d->flags & DOOR_SIMPLEMOVEMENT) {
        // At 0.007 a tick the full travel takes about 143 ticks.
        const f32 step = VENT_STEP * static_cast<f32>(gameTicks);
        bool done = false;
        if (d->state == DOOR_OPENING) {
            d->fraction += step;
            if (d->fraction >= 1.0f) {
                d->fraction = 1.0f;
                d->state = DOOR_OPEN;
                done = true;
            }
        } else {
            d->fraction -= step;
            if (d->fraction <= 0.0f) {
                d->fraction = 0.0f;
                d->state = DOOR_CLOSED;
                doorPortalClose(d);
                done = true;
            }
        }
        if (done) {
            // Dropping the flag at the end of the travel means the next movement follows the
            // animation unless the flag is set again.
            d->flags &= ~DOOR_SIMPLEMOVEMENT;
            doorReleaseHolder(d);
        }
        return;
    }
    PlayerRecord* pl = currentPlayer;
    PropRecord* c = pl ? pl->chrProp.get() : nullptr;
    // Outside this animation the vent keeps its angle and state, even halfway.
    if (!c || doorChrCurrentAnim(c) != ANIM_OPEN_VENT) return;
    i32 inSpan = 0;
    const f32 p = swingMarkerProgress(c, &inSpan);
    if (p < 0.0f) return;
    // Closing runs the same progress backwards: 0.25 leaves the vent at 0.75.
    d->fraction = d->state == DOOR_OPENING ? p : 1.0f - p;
    if (d->state == DOOR_OPENING && p >= 1.0f) d->state = DOOR_OPEN;
    else if (d->state == DOOR_CLOSING && p >= 1.0f) {
        d->state = DOOR_CLOSED;
        doorPortalClose(d);
    }
}

// ---- Held doors ---------------------------------------------------------------------------

void doorHeldUpdate(DoorRecord* d, PropRecord* prop) {
    // For held doors the fraction is an angle in radians, not a share of extent as on push doors.
    // Each update first settles whether a hand has hold, then moves the panel, collides it, tests
    // for closed or open, and last handles the sounds.
    const i32 now = static_cast<i32>(gameLevelTicks);
    const f32 ticks = static_cast<f32>(gameTicks);
    // While this flag is set doorHeldCollide ignores characters. It lapses once the door is no
    // longer opening, or 60 ticks after lastUse, which the push animations below keep renewing.
    if ((d->flags & DOOR_NOCHRINTERACTION) && (d->state != DOOR_OPENING || now - d->lastUse > HELD_INTERACTION_TICKS)) {
        d->flags &= ~DOOR_NOCHRINTERACTION;
        prop->frameFlags &= ~2u;
    }
    PropRecord* holder = d->holder ? propResolveHandle(&d->holder) : nullptr;
    const f32 start = d->fraction;
    f32 progress = 0.0f;
    i32 holderFrame = 0, holderM32 = -1;
    if (!holder) {
        d->flags &= ~DOOR_GRABBED;
        // With no holder the door coasts on maxSpeed, in radians per tick.
        d->fraction += ticks * d->maxSpeed;
    } else if (d->state == DOOR_OPENING || d->state == DOOR_CLOSING) {
        d->flags &= ~DOOR_GRABBED;
        const i32 id = doorChrCurrentAnim(holder);
        if (!isHeldAnim(id)) {
            // The hand has gone and its last speed with it: the door swings back by itself (kept,
            // that speed would carry the door open for good).
            doorReleaseHolder(d);
            holder = nullptr;
            d->maxSpeed = 0.0f;
        } else {
            i32 inSpan = 0;
            progress = swingMarkerProgress(holder, &inSpan);
            if (progress < 0.0f) progress = 0.0f;
            holderFrame = animCurrentFrame(holder);
            holderM32 = animMarkerFrame(id, ANIM_MARKER_START, 1);
            // The hand has hold only between the two markers, so before and after them the door
            // moves as if let go.
            if (inSpan) d->flags |= DOOR_GRABBED;
            const bool push = id == ANIM_PUSH_LEFT || id == ANIM_PUSH_RIGHT;
            if (push && (progress <= 0.0f || (d->flags & DOOR_GRABBED))) d->lastUse = now;
        }
    }
    if (!(d->flags & DOOR_GRABBED)) {
        // An ungrabbed door drifts towards zero by 1/120 radian a tick, and snaps to it when
        // within one step so that it cannot overshoot.
        const f32 back = ticks / 120.0f;
        if (std::fabs(d->fraction) <= back) d->fraction = 0.0f;
        else d->fraction -= sgn(d->fraction) * back;
    } else if (holder && !doorChrIsPlayer(holder) && !doorChrIsDrawn(holder)) {
        // For a non-player holder that is not drawn, the angle comes from the animation's progress
        // instead of the hand: 0.5 gives 45 degrees.
        d->fraction = progress * HALF_PI;
        if (d->fraction >= HALF_PI) {
            d->fraction = HALF_PI;
            d->state = DOOR_OPEN;
            d->maxSpeed = 0.0f;
            d->timer = 0;
            doorReleaseHolder(d);
        }
    } else if (holder) {
        Vector3 hand;
        swingHandPoint(holder, (d->flags & DOOR_LEFTHAND) != 0, 0.2f, &hand);
        const f32 dir = std::atan2(hand.x - prop->position[0], hand.z - prop->position[2]);
        const f32 frame = prop->yaw * MATHS_DEG_TO_RAD + d->slideAngle * MATHS_DEG_TO_RAD - HALF_PI;
        // Wrapping keeps the angle right where the two directions lie either side of a half turn:
        // -3.0 against 3.0 differs by -6.0, wrapped to about 0.28.
        const f32 angle = -wrapPi(dir - frame);
        // Must come before the fraction is overwritten, or the difference would be zero.
        d->maxSpeed = (angle - d->fraction) * 1.2f;
        d->fraction = angle;
    }
    const bool grabbed = (d->flags & DOOR_GRABBED) != 0;
    if (d->state == DOOR_OPEN || ((d->state == DOOR_OPENING || d->state == DOOR_CLOSING) && !grabbed && !(d->flags & DOOR_DISABLED))) {
        ModelInstance* in = prop->model.get();
        const ModelHeader* h = in ? in->model.get() : nullptr;
        const ModelPart* p0 = h && h->partCount > 0 ? obPart(h, 0) : nullptr;
        Vector3 pivot = {prop->position[0], prop->position[1], prop->position[2]};
        Vector3 panel = {1.0f, 0.0f, 0.0f};
        // The panel's direction comes from the first two points of the model's part 0; lacking
        // those, it is taken as the x axis.
        if (p0 && p0->points && p0->pointCount > 1) {
            const f32* a = p0->points.get()[0].pos;
            const f32* b = p0->points.get()[1].pos;
            panel = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        }
        // The closing 0 leaves SWING_CUPBOARD clear, which selects the door's radii in
        // doorHeldCollide.
        SwingPanel s = {prop, d, holder, &panel, &pivot, prop->yaw * MATHS_DEG_TO_RAD + d->slideAngle * MATHS_DEG_TO_RAD,
                        d->flags, 0};
        doorHeldCollide(s, &d->fraction, start, &d->maxSpeed, &d->pushAccel);
    }
    if ((d->state == DOOR_OPENING || d->state == DOOR_CLOSING) && !(d->flags & DOOR_GRABBED)) {
        // Until 15 frames past the start marker, an angle beyond a quarter turn does not count as
        // fully open.
        const bool early = holder && holderM32 >= 0 && holderFrame < holderM32 + 15;
        if (std::fabs(d->fraction) <= HALF_PI || early) {
            // Each case needs a start other than zero, so a door just leaving its frame is not
            // shut again at once.
            const bool crossed = (start > 0.0f && d->fraction <= 0.0f) || (start < 0.0f && d->fraction >= 0.0f) ||
                                 (start != 0.0f && d->fraction == 0.0f);
            // With a holder, closing waits until 9 frames past the start marker, if the animation
            // has one.
            if (crossed && (!holder || holderM32 < 0 || holderFrame >= holderM32 + 9)) closeHeld(d, prop);
        } else {
            // The sign is kept, so the door can stand open a quarter turn to either side.
            d->fraction = sgn(d->fraction) * HALF_PI;
            d->state = DOOR_OPEN;
            doorReleaseHolder(d);
        }
    }
    // Sounds.
    if (d->loopHandle != -1 && !soundIsActive(static_cast<SoundHandle>(d->loopHandle))) {
        // A loop that ended by itself must be forgotten, or loopSound would take it for still
        // playing and not restart it.
        d->loopHandle = -1;
        d->loopKey = 0;
    }
    if (d->state == DOOR_CLOSED) {
        const u32 peek = currentPlayer ? currentPlayer->peekState : 0;
        if ((peek == 0 || peek == 4) && d->loopKey == d->openSound) stopCreak(d);
        d->flags &= ~DOOR_JUSTUNLOCKED;
    } else if (d->state == DOOR_OPENING && std::fabs(d->fraction) >= 0.00001f) {
        // The unlock notice waits until the panel has really moved, and clearing the flag makes it
        // happen once. Only a player holding the door gets the message; the sound depends on bit 0
        // of extra.
        if (d->flags & DOOR_JUSTUNLOCKED) {
            PropRecord* h = d->holder ? propResolveHandle(&d->holder) : nullptr;
            if (h && doorChrIsPlayer(h)) doorShowUnlocked(prop, h);
            if (!(d->extra & 1)) doorPlayAt(prop, SOUND_HELD_UNLOCK, d->soundRange);
            d->flags &= ~DOOR_JUSTUNLOCKED;
        }
        if (std::fabs(d->fraction) < HELD_CREAK_LIMIT) loopSound(d, prop, d->openSound);
        else stopCreak(d);
    } else {
        stopCreak(d);
    }
}

// ---- The hinged-panel collision -------------------------------------------------------------

void doorHeldCollide(const SwingPanel& s, f32* angle, f32 angleAtStart, f32* speed, f32* push) {
    // With no ticks passed, angle, speed and push stay untouched.
    if (gameTicks <= 0) return;
    const bool cupboard = (s.kindFlags & SWING_CUPBOARD) != 0;
    const f32 contact = cupboard ? ((s.kindFlags & SWING_PEEKING) ? 0.7f : 0.58f) : 0.701f;
    // The sweep radius is wider than the contact radius: a character between the two is counted on
    // its side of the panel but does not move it.
    const f32 sweep = cupboard ? 0.8f : 0.9f;
    const f32 entrySpeed = *speed;
    auto panelDir = [&](f32 a, f32* dx, f32* dz) {
        const f32 t = s.yaw + a;
        const f32 c = std::cos(t), sn = std::sin(t);
        f32 x = s.panel->x * c + s.panel->z * sn;
        f32 z = -s.panel->x * sn + s.panel->z * c;
        const f32 l2 = x * x + z * z;
        // A panel direction with almost no horizontal length is left unscaled, which avoids
        // dividing by zero.
        if (l2 > 1e-7f) {
            const f32 l = std::sqrt(l2);
            x /= l;
            z /= l;
        }
        *dx = x;
        *dz = z;
    };
    i32 front = 0, behind = 0;
    bool anyNear = false;
    const bool testChrs = cupboard || !(s.flags & DOOR_NOCHRINTERACTION);
    i32 cursor = 0;
    for (PropRecord* c = testChrs ? doorChrNext(&cursor) : nullptr; c; c = doorChrNext(&cursor)) {
        // The holder never blocks its own door, and its stored correction is cleared.
        if (c == s.holder) {
            s_stored[propIndex(c)] = 0.0f;
            continue;
        }
        if (doorChrIsInert(c) || !doorChrIsDrawn(c) || doorChrOutOfBody(c)) continue;
        if ((s.flags & DOOR_Q7_PLAYERONLY) && !doorChrIsPlayer(c)) continue;
        if (!(c->flags & PROP_FLAG_CHR_COLLIDES)) continue;
        f32 dx, dz;
        panelDir(*angle, &dx, &dz);
        // Taking the pivot's height makes the distance purely horizontal.
        const Vector3 pos = {c->position[0], s.pivot->y, c->position[2]};
        // The tested line runs from 0.3 to 1.48 units out from the pivot, whatever the panel's
        // real length.
        const Vector3 a = {s.pivot->x + 0.3f * dx, s.pivot->y, s.pivot->z + 0.3f * dz};
        const Vector3 b = {s.pivot->x + 1.48f * dx, s.pivot->y, s.pivot->z + 1.48f * dz};
        Vector3 closest;
        const f32 dist2 = geomPointSegmentDistSq(&pos, &a, &b, &closest, nullptr);
        f32& stored = s_stored[propIndex(c)];
        if (dist2 > sweep * sweep) {
            stored = 0.0f;
            continue;
        }
        anyNear = true;
        const f32 rx = pos.x - s.pivot->x, rz = pos.z - s.pivot->z;
        const f32 side = -dz * rx + dx * rz;   // n . (position - pivot), n = (-d.z, d.x)
        if (side > 0.0f) ++front;
        else ++behind;
        if (dist2 >= contact * contact) continue;
        // The angle that puts the character at the contact radius from the panel line.
        const f32 r = std::sqrt(rx * rx + rz * rz);
        if (r <= 1e-4f) continue;
        // Both ratios are held to 1 because asin has no result above it. With r 1.0, contact 0.701
        // and side 0.5 the angles are about 0.777 and 0.524, so 0.253 is wanted, which the limit
        // below cuts to 0.04.
        const f32 ratio = contact / r > 1.0f ? 1.0f : contact / r;
        const f32 need = std::asin(ratio);
        const f32 have = std::asin(std::fabs(side) / r > 1.0f ? 1.0f : std::fabs(side) / r);
        // Turning the panel by +da moves its far end toward -n (the panel turns clockwise seen
        // from above when n is to its left): a character in front pushes it by +, behind by -.
        f32 tx, tz;
        panelDir(*angle + 0.001f, &tx, &tz);
        const f32 sense = (-dz * tx + dx * tz) > 0.0f ? -1.0f : 1.0f;  // sign that moves the panel toward +n
        f32 corr = (need - have) * (side > 0.0f ? -sense : sense);
        // A door acts only on a correction larger than the one stored for this character: after
        // 0.04, a further 0.03 is passed over. Leaving the sweep radius resets this.
        if (!cupboard && std::fabs(corr) <= std::fabs(stored)) continue;
        corr = corr > 0.04f ? 0.04f : (corr < -0.04f ? -0.04f : corr);
        *speed = corr;
        *angle += corr;
        // On a sprung panel, a shove away from closed leaves only a trace of speed, so it is moved
        // aside but not flung open.
        if ((s.flags & DOOR_Q7_HASSPRING) && sgn(corr) == sgn(*angle)) *speed = sgn(corr) * 0.0001f;
        stored = corr;
        if (cupboard) *push = 0.0f;
    }
    if (!(s.flags & DOOR_Q7_PLAYERONLY)) {
        if (anyNear) *push = 0.0f;
        // With characters near both faces the panel returns to its angle at the start of the
        // update and stops, rather than being pushed into either.
        if (front > 0 && behind > 0) {
            *angle = angleAtStart;
            *speed = 0.0f;
        }
    }
    // A rebound keeps at most 30 percent of the incoming speed: entering at 0.04 and leaving at
    // -0.04 becomes -0.012.
    if (entrySpeed != 0.0f && sgn(*speed) == -sgn(entrySpeed) && std::fabs(*speed) > 0.3f * std::fabs(entrySpeed))
        *speed = -0.3f * entrySpeed;
    if (*speed > 0.05f) *speed = 0.05f;
    if (*speed < -0.05f) *speed = -0.05f;
    if ((s.flags & DOOR_Q7_HASSPRING) && !s.holder) {
        // A door resting open is not pulled shut by its spring while a non-player character is
        // near.
        const bool skip = !cupboard && std::fabs(*speed) <= 0.000001f && s.door && s.door->state == DOOR_OPEN && doorNpcNear(s.prop);
        if (!skip) {
            const f32 ticks = static_cast<f32>(gameTicks);
            *push += cupboard ? 0.000015f : 0.000001f;
            // The pull builds up in push with each update and acts towards zero from both sides.
            // Once the closing speed reaches 0.01 it is held at that figure times the ticks.
            if (*angle <= 0.0f) *speed = *speed >= 0.01f ? ticks * 0.01f : *speed + ticks * *push;
            else *speed = *speed <= -0.01f ? ticks * -0.01f : *speed - ticks * *push;
        }
    }
    // The closed test in doorHeldUpdate skips open doors, so a moving one has to change state
    // before it can shut.
    if (s.door && s.door->state == DOOR_OPEN && *speed != 0.0f) s.door->state = DOOR_CLOSING;
}

// Near means within 2 units (squared, 4) of the prop's position, taken at its centre height.
bool doorNpcNear(PropRecord* prop) {
    if (!prop) return false;
    const f32 y = prop->position[1] + prop->centreOffset[1];
    i32 cursor = 0;
    for (PropRecord* c = doorChrNext(&cursor); c; c = doorChrNext(&cursor)) {
        if (doorChrIsPlayer(c)) continue;
        const f32 dx = c->position[0] - prop->position[0], dy = c->position[1] - y, dz = c->position[2] - prop->position[2];
        if (dx * dx + dy * dy + dz * dz < 4.0f) return true;
    }
    return false;
}

void doorHeldDamage(void* damage) {
    DamageRecord* r = static_cast<DamageRecord*>(damage);
    PropRecord* prop = r ? r->victim.get() : nullptr;
    DoorRecord* d = doorOf(prop);
    if (!d) return;
    // A grabbed door reacts to a hit only when fully open, an ungrabbed one in any state but
    // closed.
    const bool acts = (d->flags & DOOR_GRABBED) ? d->state == DOOR_OPEN : d->state != DOOR_CLOSED;
    if (!acts) return;
    if (d->state == DOOR_OPEN) d->state = DOOR_CLOSING;
    if (const Vector3* pushV = r->push.get()) {
        // Yaw and slideAngle are degrees and are converted; the fraction is already in radians.
        const f32 a = prop->yaw * MATHS_DEG_TO_RAD + d->slideAngle * MATHS_DEG_TO_RAD + d->fraction;
        // The panel normal: the slide direction turned by the angle, flattened, turned by 90 degrees.
        const f32 nx = std::cos(a), nz = -std::sin(a);
        const f32 centre = r->centreDistance;
        // Only the push along the panel's normal counts: a component of 2 at centreDistance 1
        // takes 0.01 off the speed.
        d->maxSpeed -= (nx * pushV->x + nz * pushV->z) * centre * 0.005f;
    }
    // The spring's build-up starts again from zero after the hit.
    d->pushAccel = 0.0f;
}
