// Doors each frame: the auto-open scan, activations taking effect, the state machine on the
// speed profile, the pad link and portal following the door, the model matrix by kind and
// the debug view.
#include "props/doorint.h"

#include "anim/anim.h"
#include "core/gamesetup.h"
#include "core/maths.h"
#include "core/time.h"
#include "enemy/aidoor.h"
#include "enemy/aiprop.h"
#include "enemy/event.h"
#include "levels/lvhooks.h"
#include "model/ob.h"
#include "model/obinstance.h"
#include "props/doorroute.h"
#include "props/nullmod.h"
#include "props/prop.h"
#include "props/swing.h"
#include "sound/sound.h"
#include "world/pad.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr u32 PROP_FLAG_ACTIVE = 0x4000000;
constexpr u32 PAD_FLAG_DOOR_OPEN = 0x800000;
constexpr i32 LEVEL_NO_DOORS = 102;
constexpr i32 LEVEL_NO_LINKS = 100;
// Slack on the fraction at either end: a door this near its target is set exactly onto it, so
// rounding cannot leave it a hair short.
constexpr f32 DOOR_ARRIVAL = 0.0001f;
constexpr f32 DOOR_SLAM_STEP = 0.12f;
constexpr u32 EVENT_KIND_DOOR_CLOSED = 128;
constexpr f32 HALF_PI = 1.5707964f;
constexpr f32 QUARTER_PI = 0.78539819f;

f32 frameSeconds() { return gameTicksF / 60.0f; }

// The door's box in height: its bottom and top.
void doorHeights(const PropRecord* p, f32* bottom, f32* top) {
    const f32 c = p->position[1] + p->centreOffset[1];
    if (p->halfExtents[1] > 0.0f) {
        *bottom = c - p->halfExtents[1];
        *top = c + p->halfExtents[1];
    } else {
        *bottom = p->position[1];
        *top = p->position[1] + DOOR_CHR_HEIGHT;
    }
}

// Offers the door to the characters in turn and stops at the first whose activation is accepted; a
// refused one lets the scan go on.
void autoOpenScan(DoorRecord* d, PropRecord* prop) {
    f32 bottom, top;
    doorHeights(prop, &bottom, &top);
    // A closed door opens by itself only for players and cutscene doubles (no character is a
    // double yet, so the players are walked alone).
    const bool closed = d->state == DOOR_CLOSED;
    i32 cursor = 0;
    for (PropRecord* c = doorChrNext(&cursor, closed); c; c = doorChrNext(&cursor, closed)) {
        if (doorChrIsInert(c)) continue;
        // The range is a square, not a circle: with autoRange 2 a character 1.9 away on both x and
        // z passes, though about 2.7 away in a straight line.
        if (std::fabs(c->position[0] - prop->position[0]) > d->autoRange ||
            std::fabs(c->position[2] - prop->position[2]) > d->autoRange)
            continue;
        const f32 feet = c->position[1];
        if (feet >= top || feet + DOOR_CHR_HEIGHT <= bottom) continue;
        if (doorActivate(prop, c)) return;
    }
}

void takeActivation(DoorRecord* d, PropRecord* prop) {
    switch (d->state) {
    case DOOR_CLOSED: {
        PropRecord* user = d->user ? propResolveHandle(&d->user) : nullptr;
        // The opening state counts the sound delay on this same timer, so it has to start from
        // zero.
        d->timer = 0;
        d->speed = 0.0f;
        doorOpen(prop, 1);
        // The handle may no longer lead to a live prop by now, so both are checked before the user
        // is passed on.
        if (g_gameSetupCurrent.gameMode == 2 && user && propIsLive(user)) aiNoteShooter(user, prop);
        d->user = 0;
        break;
    }
    case DOOR_OPENING:
        if (!(d->flags & (DOOR_AUTOOPEN | DOOR_STAYOPEN))) doorClose(prop);
        break;
    case DOOR_OPEN:
        // For an auto-open door this restarts the wait before closing, so repeated activations
        // hold it open.
        if (d->flags & DOOR_AUTOOPEN) d->timer = 0;
        else if (!(d->flags & DOOR_STAYOPEN)) doorClose(prop);
        break;
    case DOOR_CLOSING:
        doorOpen(prop, 1);
        break;
    default:
        break;
    }
}

f32 profileSpeed(DoorRecord* d, PropRecord* prop) {
    if (DoorSpeedFn fn = d->speedFn.get()) return fn(prop, d->fraction, d->maxSpeed);
    return doorDefaultSpeed(prop, d->fraction, d->maxSpeed);
}

void stopLoop(DoorRecord* d) {
    if (d->loopHandle != -1) soundStop(static_cast<SoundHandle>(d->loopHandle));
    d->loopHandle = -1;
    d->loopKey = 0;
}

void stateMachine(DoorRecord* d, PropRecord* prop) {
    const f32 dt = frameSeconds();
    switch (d->state) {
    case DOOR_CLOSED:
        d->timer = 0;
        d->speed = 0.0f;
        break;
    case DOOR_OPENING:
        if (d->fraction < d->target) {
            d->speed = profileSpeed(d, prop);
            d->fraction += dt * d->speed;
        }
        if (d->fraction >= d->target - DOOR_ARRIVAL) {
            // The slot is called before the fraction is snapped and the state changed, so its
            // function still finds the door in DOOR_OPENING.
            propCallSlot(prop, 16, 0);
            d->fraction = d->target;
            d->timer = 0;
            d->speed = 0.0f;
            if (d->flags & DOOR_SFXMOVEANDSTOP) stopLoop(d);
            d->state = DOOR_OPEN;
        }
        break;
    case DOOR_OPEN:
        if (!(d->flags & (DOOR_PUSHOPEN | DOOR_STAYOPEN | DOOR_NOAUTO))) d->timer += gameTicks;
        // openTime is in seconds: at 3 the door starts to close once the timer is above 180 ticks.
        if (!(d->flags & (DOOR_HASBUTTON | DOOR_STAYOPEN | DOOR_NOAUTO)) &&
            static_cast<f32>(d->timer) > d->openTime * 60.0f)
            doorClose(prop);
        if (d->flags & DOOR_STAYOPEN) d->flags |= DOOR_NOMANUALACTIVATE;
        break;
    case DOOR_CLOSING:
        if (d->fraction > d->target) {
            // A slamming door leaves the speed profile, brake and maxSpeed included, and gains a
            // fixed step per update until it arrives.
            d->speed = (d->flags & DOOR_SLAMSHUT) ? d->speed + DOOR_SLAM_STEP : profileSpeed(d, prop);
            d->fraction -= dt * d->speed;
        }
        if (d->fraction <= d->target + DOOR_ARRIVAL) {
            d->fraction = d->target;
            propCallSlot(prop, 17, 0);
            d->timer = 0;
            if (d->flags & DOOR_SFXMOVEANDSTOP) {
                stopLoop(d);
                doorPlayAt(prop, d->closeSound, d->soundRange);
            }
            d->state = DOOR_CLOSED;
            prop->flags &= ~PROP_FLAG_ACTIVE;
            d->speed = 0.0f;
            doorPortalClose(d);
            levelDoorClosedHook(prop);
        }
        break;
    default:
        break;
    }
    if (d->state == DOOR_OPENING || d->state == DOOR_CLOSING) doorMarkMoved(prop);
}

void linkUpdate(DoorRecord* d, PropRecord* prop) {
    if (d->link < 0 || d->link >= g_pads.linkCount || g_gameSetupCurrent.level == LEVEL_NO_LINKS) return;
    PadLink& l = g_pads.links[d->link];
    // A held door's fraction is its angle in radians and may go either way, so it counts as open
    // beyond 45 degrees; the other kinds need more than half their travel, and exactly 0.5 is
    // still closed.
    const bool open = d->kind == DOOR_KIND_HELD ? std::fabs(d->fraction) > QUARTER_PI : d->fraction > 0.5f;
    PadRecord* a = padGetByNumber(l.padA);
    PadRecord* b = padGetByNumber(l.padB);
    // PAD_LINK_DOOR set means closed. The old value has to be read before the word is rewritten
    // below, or no change would be seen.
    const bool wasOpen = (l.word & PAD_LINK_DOOR) == 0;
    for (PadRecord* p : {a, b}) {
        if (!p) continue;
        if (open) p->flags |= PAD_FLAG_DOOR_OPEN;
        else p->flags &= ~PAD_FLAG_DOOR_OPEN;
    }
    if (open) l.word &= ~PAD_LINK_DOOR;
    else l.word |= PAD_LINK_DOOR;
    if (open == wasOpen) return;
    eventReleaseAllFrom(prop);
    // Posted after the release, which could otherwise take the new event away with the old ones.
    if (!open && (prop->flags & PROP_FLAG_EVENT)) eventPostFromObject(static_cast<u32>(-1), prop, -1, EVENT_KIND_DOOR_CLOSED, 0.0f, -1.0f);
}

// The fraction picks the moment in the clip: a duration of 2 at fraction 0.5 gives time 1, so a
// falling fraction plays it backwards.
void animatedDoor(DoorRecord* d, PropRecord* prop) {
    const AnimData* a = animGetData(d->animId);
    if (!a) return;
    animSetCurrentTime(prop, d->fraction * a->duration);
}

}  // namespace

// The default profile: speed climbs from min to max, then falls over the last stretch before the
// end. Braking is tested first, so it wins where the two overlap on a short travel.
f32 doorDefaultSpeed(PropRecord* prop, f32 fraction, f32 max) {
    const DoorRecord* d = doorOf(prop);
    if (!d) return max;
    const f32 min = d->minSpeed;
    f32 b = 0.0f;
    if (d->brake > 0.0f) {
        // The braking stretch, in units of the fraction, is brake times the mean of max and min
        // when max is the larger: max 2, min 1 and brake 0.25 give 0.5 - 0.125 = 0.375.
        b = max * d->brake - 0.5f * std::fabs(max - min) * d->brake;
        b = b < 0.0f ? 0.0f : (b > 1.0f ? 1.0f : b);
    }
    // How far the door is into that stretch. With target 1 and b 0.375, opening brakes from 0.625;
    // at 0.7 r is 0.075, a fifth of b, so the speed is 1.6 of max 2. Closing measures towards 0,
    // not the target.
    const f32 r = d->state == DOOR_CLOSING ? b - fraction : fraction - (d->target - b);
    if (r > 0.0f && b != 0.0f) {
        const f32 s = (1.0f - r / b) * max;
        // Without the floor at min the speed would sink towards zero and the door would creep at
        // the end.
        return s > min ? s : min;
    }
    if (d->speed >= max) return d->speed;
    if (d->accelTime > 0.0f) {
        // Goes from min to max in accelTime seconds: with max 2, min 1 and accelTime 0.5 each tick
        // adds 1/30. A door starting from rest is lifted straight to min.
        f32 s = d->speed + std::fabs(max - min) / d->accelTime * frameSeconds();
        if (s < min) s = min;
        return s > max ? max : s;
    }
    return max;
}

u32 doorUpdateHandler(PropRecord* prop, uptr) {
    doorUpdate(prop);
    return 1;
}

void doorUpdate(PropRecord* prop) {
    DoorRecord* d = doorOf(prop);
    if (!d || g_gameSetupCurrent.level == LEVEL_NO_DOORS) return;
    if ((d->flags & DOOR_AUTOOPEN) && !(d->flags & DOOR_PUSHOPEN) && d->state != DOOR_OPENING) autoOpenScan(d, prop);
    else if ((d->flags & DOOR_PUSHOPEN) && d->kind == DOOR_KIND_PUSH && d->state != DOOR_OPENING) doorPushUpdate(prop);
    if (d->flags & DOOR_ACTIVATEDTHISFRAME) takeActivation(d, prop);
    // These kinds skip the state machine; held and vent doors have their own updates further down.
    if (d->kind != DOOR_KIND_HELD && d->kind != DOOR_KIND_VENT && d->kind != DOOR_KIND_DUMMY) {
        bool moves = true;
        // A soundDelay of -FLT_MAX means no delay. Otherwise an opening door stands still at
        // first: 0.5 seconds is 30 ticks, and the state machine gets its turn only once the timer
        // is above 30.
        if (d->soundDelay > -FLT_MAX && d->state == DOOR_OPENING) {
            const f32 due = d->soundDelay * 60.0f;
            if (static_cast<f32>(d->timer) <= due) {
                d->timer += gameTicks;
                if (static_cast<f32>(d->timer) >= due) doorPlayAt(prop, d->openSound, d->soundRange);
                moves = false;
            }
        }
        if (moves) stateMachine(d, prop);
    }
    linkUpdate(d, prop);
    if (d->kind == DOOR_KIND_ANIMATED) animatedDoor(d, prop);
    else if (d->kind == DOOR_KIND_HELD) doorHeldUpdate(d, prop);
    else if (d->kind == DOOR_KIND_VENT) doorVentUpdate(d, prop);
    // Cleared last, so an activation raised after this door's update waits for the next one
    // instead of being lost.
    d->flags &= ~DOOR_ACTIVATEDTHISFRAME;
}

// ---- The model matrix -------------------------------------------------------------------------

namespace {

struct PartWriter {
    Matrix4* bones;
    const ModelHeader* h;
    i32 count;
    void set(i32 part, const Matrix4& m) const {
        if (part < 0 || part >= h->partCount) return;
        const i32 bone = obPart(h, part)->bone;
        // The part's bone is used if it is in range, else the part's own number: with count 3,
        // part 1 on bone 5 goes to slot 1, and part 4 on bone -1 is not written.
        const i32 slot = bone >= 0 && bone < count ? bone : (part < count ? part : -1);
        if (slot >= 0) bones[slot] = m;
    }
    void all(const Matrix4& m) const {
        for (i32 k = 0; k < count; ++k) bones[k] = m;
    }
};

// The model's pivot points: the point rows of its first part.
Vector3 pivotPoint(const ModelHeader* h, i32 i) {
    const ModelPart* p = h->partCount > 0 ? obPart(h, 0) : nullptr;
    if (!p || !p->points || p->pointCount <= i) return {0.0f, 0.0f, 0.0f};
    const f32* v = p->points.get()[i].pos;
    return {v[0], v[1], v[2]};
}

// Part A (named by the model) and part B, its linked part.
void doubleParts(const ModelHeader* h, i32* a, i32* b) {
    *a = 1;
    // Part 0 is not accepted as the second leaf, so a sibling must be above 0; otherwise part 2 is
    // taken.
    const i32 s = h->partCount > 1 ? obPart(h, 1)->sibling : -1;
    *b = s > 0 && s < h->partCount ? s : 2;
}

void translation(Matrix4* m, f32 x, f32 y, f32 z) { mtxTranslation(m, x, y, z); }

void turnAt(Matrix4* m, f32 radians, const Vector3& axis, const Vector3& at) { mtxRotationAxisAtPoint(m, radians, &axis, &at); }

}  // namespace

// Fills the instance's bones from the door's kind and fraction. A result of 0 means nothing was
// written and PROP_FLAG_POSED was left alone.
u32 doorBuildMatrix(PropRecord* prop, uptr) {
    DoorRecord* d = doorOf(prop);
    ModelInstance* in = prop ? prop->model.get() : nullptr;
    const ModelHeader* h = in ? in->model.get() : nullptr;
    Matrix4* bones = in ? reinterpret_cast<Matrix4*>(in->boneMatrices.get()) : nullptr;
    if (!d || !h || !bones) return 0;
    if (d->kind == 18 || d->kind == DOOR_KIND_ANIMATED || d->kind == DOOR_KIND_DUMMY) return 0;
    const PartWriter w = {bones, h, h->skin};
    // A distance for the sliding kinds and degrees for most turning ones: extent 90 at fraction
    // 0.5 is 45 degrees.
    const f32 e = d->extent * d->fraction;
    const f32 deg = MATHS_DEG_TO_RAD;
    const Vector3 X = {1, 0, 0}, Y = {0, 1, 0}, Z = {0, 0, 1};
    Matrix4 m, n;
    i32 a, b;
    doubleParts(h, &a, &b);
    auto single = [&]() {
        mtxIdentity(&m);
        w.set(0, m);
    };
    switch (d->kind) {
    case 0: case 1: translation(&m, d->kind == 0 ? e : -e, 0, 0); w.all(m); break;
    case 2: case 3: translation(&m, 0, 0, d->kind == 2 ? e : -e); w.all(m); break;
    case 4: case 5: translation(&m, 0, d->kind == 4 ? e : -e, 0); w.all(m); break;
    case 6: {
        // The angle is taken from the z axis: 0 slides along +z and 90 along +x.
        const f32 s = d->slideAngle * deg;
        translation(&m, std::sin(s) * e, 0, std::cos(s) * e);
        w.all(m);
        break;
    }
    case DOOR_KIND_PUSH:
        mtxRotationY(&m, ((d->flags & DOOR_OPENAWAY) ? -e : e) * deg);
        w.all(m);
        break;
    case 8: single(); translation(&m, -e, 0, 0); w.set(a, m); translation(&n, e, 0, 0); w.set(b, n); break;
    case 9: single(); translation(&m, 0, e, 0); w.set(a, m); translation(&n, 0, -e, 0); w.set(b, n); break;
    // The second leaf goes twice as far as the first: extent 1 at fraction 0.5 gives -0.5 and -1.
    case 10: single(); translation(&m, -e, 0, 0); w.set(a, m); translation(&n, -2 * e, 0, 0); w.set(b, n); break;
    case 11: case 12: {
        single();
        // Only kind 11 heeds DOOR_OPENAWAY. The two leaves get opposite angles, each about its own
        // pivot point.
        const f32 sign = d->kind == 11 && (d->flags & DOOR_OPENAWAY) ? -1.0f : 1.0f;
        const Vector3& axis = d->kind == 11 ? Y : Z;
        turnAt(&m, sign * e * deg, axis, pivotPoint(h, 0));
        w.set(1, m);
        turnAt(&n, -sign * e * deg, axis, pivotPoint(h, 1));
        w.set(2, n);
        break;
    }
    case 13:
        single();
        translation(&m, e, 0, 0);
        w.set(1, m);
        mtxRotationZ(&n, -120.0f * deg * d->fraction);
        mtxAddTranslation(&n, e, 0, 0);
        w.set(2, n);
        break;
    case 14: mtxRotationX(&m, e * deg); w.all(m); break;
    case 15: mtxRotationY(&m, e * deg); w.all(m); break;
    case 16: mtxRotationZ(&m, e * deg); w.all(m); break;
    case 17: single(); break;
    case DOOR_KIND_HELD: mtxRotationY(&m, d->fraction); w.all(m); break;
    case 21: {
        // The panel tips as it rises: at fraction 0.5 c is 0.75, about 41 degrees, and at 1 it is
        // 0, a full 90. The clamp keeps acos in its domain, since a fraction above about 1.41
        // would otherwise give NaN.
        f32 c = 1.0f - d->fraction * d->fraction;
        c = c < -1.0f ? -1.0f : (c > 1.0f ? 1.0f : c);
        mtxRotationZ(&m, std::acos(c));
        mtxAddTranslation(&m, 0.5f * d->extent * d->fraction, d->extent * d->fraction * d->fraction, 0);
        w.all(m);
        break;
    }
    case DOOR_KIND_VENT: single(); turnAt(&m, d->fraction * 3.1415927f, X, pivotPoint(h, 0)); w.set(1, m); break;
    case 24: {
        single();
        // Parts 1 to 4 in order: two leaves go each way, and parts 2 and 3 travel twice as far as
        // 1 and 4.
        const f32 k[4] = {-1, -2, 2, 1};
        for (i32 i = 0; i < 4; ++i) {
            translation(&m, k[i] * e, 0, 0);
            w.set(i + 1, m);
        }
        break;
    }
    // An unlisted kind still gets its bones written, so no old matrix is left in them.
    default: mtxIdentity(&m); w.all(m); break;
    }
    prop->flags |= PROP_FLAG_POSED;
    return 1;
}

// ---- The debug view ---------------------------------------------------------------------------

void doorDebugDraw() {
    for (i32 i = 0; i < doorCount(); ++i) {
        DoorRecord* d = doorGetByIndex(i);
        PropRecord* p = doorProp(d);
        if (!p || !dbgWorldToScreen(reinterpret_cast<const Vector3*>(p->position), nullptr, nullptr, nullptr)) continue;
        const char* link = "NO LINK";
        f32 cost = 0.0f;
        if (d->link >= 0 && d->link < g_pads.linkCount) {
            link = (g_pads.links[d->link].word & PAD_LINK_DOOR) ? "CLOSED" : "OPEN";
            cost = doorRouteCost(d);
        }
        char id[4];
        for (i32 k = 0; k < 4; ++k) {
            // The characters are packed lowest byte first; bytes 0 to 9 show as digits and 255 as
            // a question mark, so 0x00FF4101 reads 1A?0.
            const u8 c = static_cast<u8>(d->linkId >> (8 * k));
            id[k] = c <= 9 ? static_cast<char>('0' + c) : (c == 255 ? '?' : static_cast<char>(c));
        }
        char text[512];
        std::snprintf(text, sizeof text,
                      "state=%d; angle=%.2f\nspeed=%.2f; accel=%.2f; oP=%p\npad=e%d; link=%s, soundlinkcost %f\n"
                      "ref=%d (%c%c%c%c); prop=%s\n",
                      d->state, d->fraction, d->maxSpeed, d->speed, reinterpret_cast<void*>(static_cast<uptr>(d->holder)),
                      d->pad, link, cost, static_cast<i32>(d->linkId), id[0], id[1], id[2], id[3],
                      propDefGetName(p->def) ? propDefGetName(p->def) : "");
        dbgText(text, nullptr, 0, p, reinterpret_cast<const Vector3*>(p->position), 0x6E00006E, 0);
        std::snprintf(text, sizeof text, "FLAGS:");
        for (i32 b = 0; b < 32; ++b)
            if (d->flags & (1u << b)) {
                // The bound is the room left less the terminator, so a long list is cut short
                // rather than overrunning text.
                std::strncat(text, " ", sizeof text - std::strlen(text) - 1);
                std::strncat(text, g_doorFlagNames[b], sizeof text - std::strlen(text) - 1);
            }
        dbgText(text, nullptr, 0, p, reinterpret_cast<const Vector3*>(p->position), 0x6E6E006E, 0);
    }
}
