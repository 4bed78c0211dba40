// Cupboards: the level's rows, the panel's matrix, opening by hand and the panel following the
// hand of the character getting in or out, pushed back by the hinged-panel collision.
#include "props/cupboard.h"

#include "anim/anim.h"
#include "core/maths.h"
#include "core/mem.h"
#include "core/time.h"
#include "model/ob.h"
#include "model/obinstance.h"
#include "platform/win32_log.h"
#include "player/player.h"
#include "props/doorint.h"
#include "props/nullmod.h"
#include "props/prop.h"
#include "props/swing.h"
#include "sound/sound.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr f32 PI = 3.1415927f;
constexpr f32 HALF_PI = 1.5707964f;
// The panel opens towards negative angles, so this is a lower bound: a peeking player gets about
// 26 of the full 90 degrees.
constexpr f32 PEEK_LIMIT = -0.44879895f;  // -pi/7
constexpr i32 ANIM_GET_IN = 523, ANIM_STILL = 524, ANIM_GET_OUT = 525, ANIM_ENEMY_OPEN = 526, ANIM_ENEMY_CLOSE = 527;
constexpr i32 ANIM_ENEMY_GRAB = 528, ANIM_PULLED_OUT = 529;

// Null until cupboardAlloc has run. Rows below s_count are taken; single rows are not handed back,
// and cupboardReset clears them together.
CupboardRecord* s_rows;
i32 s_count;

// Brings an angle into (-pi, pi]: 4.0 becomes about -2.28, and exactly -pi becomes pi. Sums of a
// yaw and an atan2 result can leave that range.
f32 wrapPi(f32 a) {
    while (a > PI) a -= 2.0f * PI;
    while (a <= -PI) a += 2.0f * PI;
    return a;
}

// A model point of the hinge (0 the pivot, 1 the panel's far edge), in model space.
Vector3 hingePoint(const PropRecord* p, i32 i) {
    const ModelInstance* in = p->model.get();
    const ModelHeader* h = in ? in->model.get() : nullptr;
    const ModelPart* part = h && h->partCount > 0 ? obPart(h, 0) : nullptr;
    // A missing model, part or point gives the model origin, so callers need no check of their
    // own.
    if (!part || !part->points || part->pointCount <= i) return {0.0f, 0.0f, 0.0f};
    const f32* v = part->points.get()[i].pos;
    return {v[0], v[1], v[2]};
}

// A model-space point turned by the object's yaw and placed at its position.
Vector3 toWorld(const PropRecord* p, const Vector3& v) {
    // At a yaw of 90 degrees the model point (1, 0, 0) lands one unit along -z, and (0, 0, 1) one
    // unit along +x. The hand angles in cupboardUpdate rely on this same direction of turn.
    const f32 y = p->yaw * MATHS_DEG_TO_RAD, c = std::cos(y), s = std::sin(y);
    return {p->position[0] + v.x * c + v.z * s, p->position[1] + v.y, p->position[2] - v.x * s + v.z * c};
}

bool opensPanel(i32 id) { return id == ANIM_GET_IN || id == ANIM_ENEMY_OPEN; }
bool closesPanel(i32 id) { return id == ANIM_GET_OUT || id == ANIM_ENEMY_CLOSE; }

void collide(CupboardRecord* r, PropRecord* prop, PropRecord* user, u32 springFlags, bool peeking) {
    // The SwingPanel built here holds the addresses of these locals, so it must not be kept after
    // the call. The pivot is already in world space, while the panel vector stays in model space
    // with the yaw passed beside it. The collision gets the speed by address; adding that speed to
    // the angle is left to the caller.
    const Vector3 pivotModel = hingePoint(prop, 0), edge = hingePoint(prop, 1);
    const Vector3 pivot = toWorld(prop, pivotModel);
    const Vector3 panel = {edge.x - pivotModel.x, edge.y - pivotModel.y, edge.z - pivotModel.z};
    const SwingPanel s = {prop, nullptr, user, &panel, &pivot, prop->yaw * MATHS_DEG_TO_RAD, springFlags,
                          SWING_CUPBOARD | (peeking ? SWING_PEEKING : 0u)};
    doorHeldCollide(s, &r->angle, r->angle, &r->speed, &r->push);
}

PropRecord* userOf(CupboardRecord* r) { return r->user ? propResolveHandle(&r->user) : nullptr; }

}  // namespace

// ---- Rows and registration ----------------------------------------------------------------

void cupboardMake() { propRegisterHandler(PROP_TYPE_CUPBOARD, PROP_SLOT_MATRIX, cupboardBuildMatrix); }

void cupboardAlloc() {
    s_rows = static_cast<CupboardRecord*>(memAlloc(CUPBOARD_POOL_SIZE * sizeof(CupboardRecord), MEM_LEVEL));
    cupboardReset();
}

void cupboardReset() {
    if (s_rows) std::memset(s_rows, 0, CUPBOARD_POOL_SIZE * sizeof(CupboardRecord));
    s_count = 0;
}

i32 cupboardCount() { return s_count; }

CupboardRecord* cupboardAttach(PropRecord* prop, i32 kind, i32 openSound, i32 closeSound) {
    if (!prop) return nullptr;
    // Also covers a call before cupboardAlloc, when there are no rows to give.
    if (!s_rows || s_count >= CUPBOARD_POOL_SIZE) {
        logPrintf("cupboardAttach: the %d cupboard rows are all in use; the cupboard of definition %d has none\n",
                  CUPBOARD_POOL_SIZE, prop->def);
        return nullptr;
    }
    CupboardRecord* r = &s_rows[s_count++];
    std::memset(r, 0, sizeof *r);
    r->kind = kind;
    r->openSound = openSound;
    r->closeSound = closeSound;
    r->prop = prop;
    // The link runs both ways. cupboardOf checks the type as well as this pointer, so the row is
    // found only once the object's type is PROP_TYPE_CUPBOARD.
    prop->ext = r;
    return r;
}

CupboardRecord* cupboardOf(const PropRecord* prop) {
    if (!prop || prop->type != PROP_TYPE_CUPBOARD || !prop->ext) return nullptr;
    return static_cast<CupboardRecord*>(prop->ext.get());
}

u32 cupboardBuildMatrix(PropRecord* prop, uptr) {
    CupboardRecord* r = cupboardOf(prop);
    ModelInstance* in = prop ? prop->model.get() : nullptr;
    const ModelHeader* h = in ? in->model.get() : nullptr;
    Matrix4* bones = in ? reinterpret_cast<Matrix4*>(in->boneMatrices.get()) : nullptr;
    if (!h || !bones) return 0;
    // Each bone starts as identity, so a cupboard without a row, or with a single part, is posed
    // closed and unturned.
    mtxIdentityArray(bones, h->skin);
    if (r && h->partCount > 1) {
        const Vector3 pivot = hingePoint(prop, 0);
        const Vector3 axis = r->kind == 1 ? Vector3{0, 1, 0} : Vector3{1, 0, 0};
        const i32 bone = obPart(h, 1)->bone;
        // A bone index outside the skin falls back to bone 1, and the test below drops the
        // rotation if the skin has no such bone, which keeps the write inside the array.
        const i32 slot = bone >= 0 && bone < h->skin ? bone : 1;
        if (slot < h->skin) mtxRotationAxisAtPoint(&bones[slot], r->angle, &axis, &pivot);
    }
    prop->flags |= PROP_FLAG_POSED;
    return 1;
}

// ---- Use and queries ----------------------------------------------------------------------

void cupboardOpen(PropRecord* prop, i32 chrHandle) {
    CupboardRecord* r = cupboardOf(prop);
    u32 h = static_cast<u32>(chrHandle);
    PropRecord* chr = h ? propResolveHandle(&h) : nullptr;
    if (!r || !chr) return;
    // A player is refused unless the cupboard is idle, but another character may take over one
    // that is in use and replaces its user.
    if (doorChrIsPlayer(chr) && r->state != CUPBOARD_IDLE) return;
    r->state = CUPBOARD_OPENING;
    r->user = chr->handle;
    // Replaces the idle tick. cupboardUpdate stays installed until it finds the panel closed and
    // nobody inside.
    propSetCallback(prop, PROP_CALLBACK_EARLY_UPDATE, cupboardUpdate);
}

bool cupboardCanUse(PropRecord* prop) {
    CupboardRecord* r = cupboardOf(prop);
    if (!r || (r->flags & CUPBOARD_RELEASED)) return false;
    PropRecord* user = userOf(r);
    // A free cupboard is usable. One held by a player is too, except during the get-in and get-out
    // animations; one held by another character is not.
    if (!user) return true;
    if (!doorChrIsPlayer(user)) return false;
    const i32 id = doorChrCurrentAnim(user);
    return id != ANIM_GET_IN && id != ANIM_GET_OUT;
}

void cupboardSetOccupant(PropRecord* prop, PropRecord* chrProp) {
    CupboardRecord* r = cupboardOf(prop);
    if (!r) return;
    // The flag pins this occupant: cupboardUpdate skips its own search while it is set.
    // cupboardRelease drops just the flag, so the next update searches again and may find somebody
    // else or nobody.
    r->occupant = chrProp;
    r->flags |= CUPBOARD_OCCUPIED;
    r->occupancy = 1;
}

void cupboardRelease(PropRecord* prop) {
    if (CupboardRecord* r = cupboardOf(prop)) r->flags &= ~CUPBOARD_OCCUPIED;
}

void cupboardForceOpen(PropRecord* prop) {
    CupboardRecord* r = cupboardOf(prop);
    // Works only while cupboardUpdate is installed, so an idle cupboard is left alone. With the
    // user cleared and RELEASED set, the following updates take the branch without a user, where
    // the collision sets the speed and the panel moves by itself.
    if (!r || propGetCallback(prop, PROP_CALLBACK_EARLY_UPDATE) != cupboardUpdate) return;
    r->flags |= CUPBOARD_RELEASED;
    r->occupancy = 2;
    r->state = CUPBOARD_CLOSING;
    r->user = 0;
}

void cupboardPullOut(PropRecord* prop) {
    CupboardRecord* r = cupboardOf(prop);
    // Needs an occupant behind a panel that has not been opened from outside; after
    // cupboardForceOpen the occupancy is 2 and a second pull does nothing.
    if (!r || r->occupancy != 1 || !r->occupant) return;
    r->flags |= CUPBOARD_PULLED_OUT;
    cupboardForceOpen(prop);
}

PropRecord* cupboardGetOccupant(PropRecord* prop) {
    const CupboardRecord* r = cupboardOf(prop);
    return r ? r->occupant.get() : nullptr;
}

void cupboardEnemyAnims(PropRecord*, i32* grab, i32* pulled, i32* close) {
    if (grab) *grab = ANIM_ENEMY_GRAB;
    if (pulled) *pulled = ANIM_PULLED_OUT;
    if (close) *close = ANIM_ENEMY_CLOSE;
}

void cupboardIdleTick(PropRecord* prop, i32) { doorMarkMoved(prop); }

// ---- The update ---------------------------------------------------------------------------

void cupboardUpdate(PropRecord* prop, i32) {
    CupboardRecord* r = cupboardOf(prop);
    if (!r) return;
    PropRecord* user = userOf(r);
    doorMarkMoved(prop);
    const f32 ticks = static_cast<f32>(gameTicks);
    // Taken before the angle changes, so the closing sound plays on the tick the panel arrives at
    // 0 and not on later ticks spent closed.
    const bool wasOpen = r->angle < 0.0f;
    // Without a pinned occupant, the first character whose point 0.5 above its position lies in
    // the object's box counts as inside. The search runs afresh on each update, so somebody who
    // steps out is forgotten.
    if (!(r->flags & CUPBOARD_OCCUPIED)) {
        PropRecord* found = nullptr;
        i32 cursor = 0;
        for (PropRecord* c = doorChrNext(&cursor); c && !found; c = doorChrNext(&cursor)) {
            if (doorChrOutOfBody(c)) continue;
            const f32 at[3] = {c->position[0], c->position[1] + 0.5f, c->position[2]};
            if (propBoxContains(prop, at)) found = c;
        }
        r->occupant = found;
    }
    // An open panel may not stay idle: it has to be closing, or it could not be put to rest below.
    if (r->angle < 0.0f && r->state == CUPBOARD_IDLE) r->state = CUPBOARD_CLOSING;
    if (!user) {
        if (!(r->flags & CUPBOARD_RELEASED)) {
            cupboardForceOpen(prop);  // a user that is gone leaves the cupboard to close by itself
        } else {
            collide(r, prop, nullptr, 0, false);
            r->angle += ticks * r->speed;
        }
    } else {
        const i32 id = doorChrCurrentAnim(user);
        const bool player = doorChrIsPlayer(user);
        bool handled = false;
        if (opensPanel(id) || closesPanel(id)) {
            i32 inSpan = 0;
            // Between the markers the hand drives the panel, and f is the progress through that
            // span.
            const f32 f = swingMarkerProgress(user, &inSpan);
            const i32 frame = animCurrentFrame(user);
            const i32 m32 = animMarkerFrame(id, ANIM_MARKER_START, 1), m64 = animMarkerFrame(id, ANIM_MARKER_END, 1);
            // Set from five frames before the end marker, so that a panel reaching 0 afterwards
            // counts as closed and can go idle.
            if (closesPanel(id) && m64 >= 0 && frame >= m64 - 5) r->state = CUPBOARD_CLOSING;
            if (inSpan) {
                // The flag limits the opening sound to once per use; it is cleared when the
                // cupboard goes idle.
                if (!(r->flags & CUPBOARD_SOUND_PLAYED)) {
                    r->flags |= CUPBOARD_SOUND_PLAYED;
                    doorPlayAt(prop, r->openSound, 0.0f);
                }
                Vector3 hand;
                swingHandPoint(user, false, player && id == ANIM_GET_OUT ? 0.33f : 0.2f, &hand);
                const Vector3 pivot = toWorld(prop, hingePoint(prop, 0));
                const f32 dx = hand.x - pivot.x, dy = hand.y - pivot.y, dz = hand.z - pivot.z;
                const f32 old = r->angle, yaw = prop->yaw * MATHS_DEG_TO_RAD;
                f32 next = old;
                // For a character that is not drawn, the angle comes from the animation's progress
                // instead of the hand: halfway through opening gives -pi/4. A player keeps the old
                // angle here.
                if (r->kind == 1 && !doorChrIsDrawn(user)) {
                    if (!player) next = opensPanel(id) ? -HALF_PI * f : -HALF_PI * (1.0f - f);
                } else if (r->kind == 1) {
                    // With yaw 0, a hand along +x from the pivot gives 0 (closed) and one along +z
                    // gives -pi/2 (open).
                    const f32 a = -wrapPi(yaw + HALF_PI - std::atan2(dx, dz));
                    bool take;
                    // While opening, an enemy's hand may only push the panel further open, so a
                    // hand swinging back does not drag it shut. A player getting out is bound the
                    // same way until frame 30.
                    if (player) take = opensPanel(id) || frame >= 30 || a <= old;
                    else take = id == ANIM_ENEMY_CLOSE || (id == ANIM_ENEMY_OPEN && a <= old);
                    if (take) next = a;
                } else {
                    // The same for a panel turning about x: the hand's height over its distance
                    // along the object's forward axis. A hand straight above the pivot gives
                    // -pi/2.
                    next = wrapPi(-std::atan2(dy, dx * std::sin(yaw) + dz * std::cos(yaw)));
                }
                if (next != old) {
                    // Keeps some swing for when the hand lets go: a step from -0.5 to -0.6 leaves
                    // a speed of -0.12 radians per tick.
                    r->speed = (next - old) * 1.2f;
                    r->angle = next;
                }
                handled = true;
            } else if (r->kind == 1 && closesPanel(id) && m32 >= 0 && frame >= m32 + 5) {
                // Outside the hand's span the panel coasts on at the speed the hand last gave it.
                r->angle += ticks * r->speed;
                handled = true;
            } else if (r->kind == 2 && closesPanel(id) && m64 >= 0 && frame >= m64 + 20) {
                // From twenty frames after the end marker a panel about x closes by itself: the
                // speed grows each tick, slowly at first because only a hundredth of it is
                // applied.
                r->angle += ticks * r->speed * 0.01f;
                r->speed += ticks * 0.006f;
                handled = true;
            }
        } else if (!(player && id == ANIM_STILL)) {
            // The user is in none of the cupboard animations, so it has left. handled is set so
            // that the peeking step is skipped for the cleared user.
            r->user = 0;
            user = nullptr;
            r->flags |= CUPBOARD_RELEASED;
            r->state = CUPBOARD_CLOSING;
            handled = true;
        }
        if (!handled && user && player && doorChrPeekState(user) == 2) {
            collide(r, prop, user, SWING_SPRING_FLAGS, true);
            r->angle += ticks * r->speed;
            if (r->angle < PEEK_LIMIT) r->angle = PEEK_LIMIT;
        }
    }
    // Fully open is a hard stop; clearing the speed keeps the panel from pressing on past it.
    if (r->angle < -HALF_PI) {
        r->angle = -HALF_PI;
        r->speed = 0.0f;
    }
    if (r->angle >= 0.0f) {
        if (wasOpen) doorPlayAt(prop, r->closeSound, 0.0f);
        const bool nobody = !r->occupant;
        // Only an empty cupboard that is idle or closing goes back to the idle tick. One being
        // opened or with somebody inside keeps this update, since its user and occupant must still
        // be followed.
        if ((r->state == CUPBOARD_IDLE || r->state == CUPBOARD_CLOSING) && nobody) {
            r->state = CUPBOARD_IDLE;
            propSetCallback(prop, PROP_CALLBACK_EARLY_UPDATE, cupboardIdleTick);
            r->flags &= ~(CUPBOARD_RELEASED | CUPBOARD_SOUND_PLAYED);
            r->user = 0;
        } else {
            if (r->user && !propResolveHandle(&r->user)) r->user = 0;
            r->state = CUPBOARD_IDLE;
        }
        r->angle = r->speed = r->push = 0.0f;
        // An occupancy of 2 outlasts the closing while somebody is still inside; it returns to 0
        // once the cupboard is closed and empty.
        if (nobody) r->occupancy = 0;
        else if (r->occupancy != 2) r->occupancy = 1;
    }
}

void cupboardDebugDraw() {
    for (i32 i = 0; i < s_count; ++i) {
        CupboardRecord* r = &s_rows[i];
        PropRecord* p = r->prop.get();
        if (!p || !dbgWorldToScreen(reinterpret_cast<const Vector3*>(p->position), nullptr, nullptr, nullptr)) continue;
        char text[256];
        std::snprintf(text, sizeof text, "ref=%d\nstate=%d occ=%d\nspeed=%.3f angle=%.3f\nocc=%p user=%08x\ncb=%p %s\nflags=%x\n",
                      p->levelId, r->state, r->occupancy, r->speed, r->angle, static_cast<void*>(r->occupant.get()),
                      r->user, static_cast<void*>(r),
                      propGetCallback(p, PROP_CALLBACK_EARLY_UPDATE) == cupboardUpdate ? "update" : "idle", r->flags);
        dbgText(text, nullptr, 0, p, reinterpret_cast<const Vector3*>(p->position), 0x6E006E, 0);
    }
}
