// Doors: the record pool, creation from the door rows, the open and close calls, activation by
// characters and level code, the lock rules and the locked and unlocked messages.
#include "props/doorint.h"

#include "levels/lvhooks.h"

#include "anim/anim.h"
#include "bg/bg.h"
#include "core/gamesetup.h"
#include "core/lang.h"
#include "core/maths.h"
#include "core/mem.h"
#include "core/time.h"
#include "enemy/aidoor.h"
#include "enemy/alarmquery.h"
#include "hud/hud.h"
#include "model/ob.h"
#include "model/obinstance.h"
#include "platform/win32_log.h"
#include "player/player.h"
#include "props/prop.h"
#include "props/propint.h"
#include "props/swing.h"
#include "props/switch.h"
#include "sound/sound.h"
#include "world/pad.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>

// Hands each door object a record from a fixed pool, fills it from a placement row and decides who
// may use the door. A use call ends in doorActivate, which asks doorIsLockedFor and then either
// refuses, perhaps with a notice, or marks the door as activated. The open and close calls set a
// state and a target fraction and start sounds; apart from dummy doors they do not step the
// fraction themselves. The pool has to be allocated before the first door is created. Objects lead
// to records through doorOf, and records lead back through a handle that may have gone stale.
bool g_doorDebugOpenAll;

// The index is the bit number, so the order must follow the DOOR_ constants: entry 14, STAYOPEN,
// belongs to 1u << 14.
const char* const g_doorFlagNames[32] = {
    "STARTOPEN",      "LOCKED",        "NOBACKLOCK",      "NOFRONTLOCK",       "DISABLEDBYALARM",
    "HASBUTTON",      "Q7_KNOWBUTTON", "AI_ALWAYSOPEN",   "Q7_PLAYERONLY",     "AI_NEVEROPEN",
    "AUTOOPEN",       "PUSHOPEN",      "Q7_HASSPRING",    "SLAMSHUT",          "STAYOPEN",
    "LOCKWHENSHUT",   "SIMPLEMOVEMENT", "BIDIRECTIONAL",  "NOAUTO",            "NOHUDMESSAGES",
    "SFXMOVEANDSTOP", "DISABLED",      "GEOMETRYCOLLISIONS", "NOBOTTLENECK",   "NOCHRINTERACTION",
    "ROOMSFROMLINKS", "NOMANUALACTIVATE", "ACTIVATEDTHISFRAME", "LEFTHAND",    "GRABBED",
    "JUSTUNLOCKED ",  "OPENAWAY",
};

namespace {

constexpr u32 PROP_FLAG_ACTIVE = 0x4000000;
constexpr u32 PROP_FLAG_DOOR_USABLE = 0x4;
constexpr u32 PROP_FLAG_DESTRUCTIBLE = 1u << 22;
constexpr u32 PROP_FLAG_COLLIDES = 0x4000;
constexpr u32 PROP_FLAG_NO_COLLIDE = 0x8000;
constexpr u32 PROP_FLAG_DAMAGEABLE = 0x10;
constexpr u32 PAD_FLAG_DOOR_LINK = 0x1000000;
constexpr u32 LINK_DOOR_BITS = 0x10000 | 0x4;
constexpr u32 SWITCH_FLAG_KNOWN = 0x20000;
constexpr i32 DOOR_MESSAGE_GAP = 4;       // ticks between two locked messages on any door
constexpr i32 SOUND_HELD_LOCKED = 2739;
constexpr i32 SOUND_HELD_LOCKED_DELAY = 48;
constexpr f32 DOOR_HELD_MESSAGE_DELAY = 0.8f;
constexpr i32 HUD_NOTICE_ORDINARY = 2;

DoorRecord* s_doors;
i32 s_doorCount;
// Halved so that now minus this value cannot overflow at ordinary tick counts, while the first
// refusal still lies far outside the message gap.
i32 s_lastLockedAttempt = INT_MIN / 2;

i32 rowI(const u32* row, i32 w) { return static_cast<i32>(row[w]); }
// Copies the bits instead of converting the number: a word of 0x3F800000 reads as 1.0f here, but
// as 1065353216 through rowI.
f32 rowF(const u32* row, i32 w) {
    f32 f;
    std::memcpy(&f, &row[w], 4);
    return f;
}

// Does nothing for a character that is not a player or for text 0, so callers may pass either. A
// negative player number falls back to player 0.
void showNotice(PropRecord* chrProp, i32 text, f32 delay) {
    const PlayerRecord* pl = doorChrPlayer(chrProp);
    if (!pl || text == 0) return;
    hudAddNotice(pl->playerNum < 0 ? 0 : pl->playerNum, HUD_NOTICE_ORDINARY, textGet(text), delay);
}

// The locked message of a door refused to a player, at most one within four ticks on any door.
void showLocked(DoorRecord* d, PropRecord* chrProp, i32 lock) {
    const i32 now = static_cast<i32>(gameLevelTicks);
    const bool quiet = now - s_lastLockedAttempt <= DOOR_MESSAGE_GAP;
    // Stored even when the message is held back, so steady attempts keep extending the silence.
    // Refusals at ticks 100, 103 and 106 give one message, at 100; the next can show at 111 if
    // nothing is tried in between.
    s_lastLockedAttempt = now;
    if (quiet) return;
    // A door's own text holds; otherwise the level may change the default (0: no notice).
    i32 text = d->lockedText;
    if (text == 0) {
        // 0 means the door has no button, 1 that its switch is not yet known, 2 that it is.
        const i32 button = !(d->flags & DOOR_HASBUTTON)                                ? 0
                           : (switchGetFlagsById(d->switchId) & SWITCH_FLAG_KNOWN) ? 2
                                                                                      : 1;
        text = static_cast<i32>(levelDoorLockedNotice(doorProp(d), lock, button));
    }
    // Held doors delay the notice and add a sound. DOOR_NOHUDMESSAGES silences the text only, so
    // the sound still plays.
    const bool held = d->kind == DOOR_KIND_HELD;
    if (!(d->flags & DOOR_NOHUDMESSAGES)) showNotice(chrProp, text, held ? DOOR_HELD_MESSAGE_DELAY : 0.0f);
    if (held) soundPlayDelayed(SOUND_HELD_LOCKED, SOUND_HELD_LOCKED_DELAY);
}

// Finds the pad link that has both door bits and touches the door's pad, then flags the pads at
// its two ends. Relies on link being -1 beforehand; if several links match, the last one wins.
void linkPads(DoorRecord* d) {
    if (d->pad < 0 || !g_pads.links) return;
    for (i32 i = 0; i < g_pads.linkCount; ++i) {
        const PadLink& l = g_pads.links[i];
        if ((l.word & LINK_DOOR_BITS) != LINK_DOOR_BITS || (l.padA != d->pad && l.padB != d->pad)) continue;
        d->link = i;
    }
    if (d->link < 0) return;
    const PadLink& l = g_pads.links[d->link];
    for (i32 pad : {l.padA, l.padB})
        if (PadRecord* p = padGetByNumber(pad)) p->flags |= PAD_FLAG_DOOR_LINK;
}

// Replaces the object's rooms with those on the two sides of its link. Pads without a positive
// room are skipped and a repeated room is stored once: rooms 5 and 5 give a count of 1, rooms 5
// and 7 a count of 2. With no usable room the object keeps what it had.
void roomsFromLinks(DoorRecord* d, PropRecord* prop) {
    if (d->link < 0) return;
    const PadLink& l = g_pads.links[d->link];
    i32 n = 0;
    for (i32 pad : {l.padA, l.padB}) {
        const PadRecord* p = padGetByNumber(pad);
        if (p && p->room > 0 && (n == 0 || prop->rooms[0] != p->room)) prop->rooms[n++] = p->room;
    }
    if (n == 0) return;
    prop->roomCount = static_cast<i8>(n);
    prop->room = prop->rooms[0];
    prop->flags |= PROP_FLAG_FLOOR_ROOM;
}

// Whether the character stands in front of the door (in the cone of its facing).
bool inFront(const PropRecord* prop, const PropRecord* chrProp) {
    return aiPointInFacingCone(prop->position, prop->yaw, chrProp->position, 0.0f);
}

}  // namespace

// ---- The pool ---------------------------------------------------------------------------------

void doorPoolAlloc() {
    s_doors = static_cast<DoorRecord*>(memAlloc(DOOR_POOL_SIZE * sizeof(DoorRecord), MEM_LEVEL));
    doorPoolReset();
}

// Records are handed out in order and never returned singly, so this is the one place where the
// count goes back to 0. The null test lets it run before the pool exists.
void doorPoolReset() {
    if (s_doors) std::memset(s_doors, 0, DOOR_POOL_SIZE * sizeof(DoorRecord));
    s_doorCount = 0;
    s_lastLockedAttempt = INT_MIN / 2;
}

i32 doorCount() { return s_doorCount; }
DoorRecord* doorGetByIndex(i32 i) { return s_doors && i >= 0 && i < s_doorCount ? &s_doors[i] : nullptr; }

// The type is tested before the cast because ext is untyped. Most calls here go through this,
// which is why they quietly do nothing for null or for other objects.
DoorRecord* doorOf(const PropRecord* prop) {
    if (!prop || prop->type != PROP_TYPE_DOOR_OBJECT || !prop->ext) return nullptr;
    return static_cast<DoorRecord*>(prop->ext.get());
}

u32 doorGetFlags(const DoorRecord* door) { return door ? door->flags : 0; }

PropRecord* doorGetObject(const DoorRecord* door) {
    if (!door) return nullptr;
    // Resolves a copy, since resolving may clear a stale handle and the record is const here.
    // doorProp passes the field itself and lets it be cleared.
    u32 h = door->prop;
    return propResolveHandle(&h);
}

PropRecord* doorProp(DoorRecord* door) { return door ? propResolveHandle(&door->prop) : nullptr; }

// ---- Registration and creation --------------------------------------------------------------

void doorMake() {
    propRegisterHandler(PROP_TYPE_DOOR_OBJECT, PROP_SLOT_CREATE, doorCreate);
    propRegisterHandler(PROP_TYPE_DOOR_OBJECT, PROP_SLOT_MATRIX, doorBuildMatrix);
    propRegisterHandler(PROP_TYPE_DOOR_OBJECT, PROP_SLOT_EARLY_UPDATE, doorUpdateHandler);
}

// Returns 0 without touching the object when the row is missing or the pool is full, so such an
// object has no door record and doorOf gives null for it.
u32 doorCreate(PropRecord* prop, uptr arg) {
    const DoorCreateArg* a = reinterpret_cast<const DoorCreateArg*>(arg);
    const u32* row = a ? static_cast<const u32*>(a->row) : nullptr;
    if (!prop || !row) return 0;
    if (!s_doors || s_doorCount >= DOOR_POOL_SIZE) {
        logPrintf("doorCreate: the %d door records are all in use; the door of definition %d has none\n",
                  DOOR_POOL_SIZE, prop->def);
        return 0;
    }
    DoorRecord* d = &s_doors[s_doorCount++];
    std::memset(d, 0, sizeof *d);
    prop->ext = d;
    d->prop = prop->handle;
    d->linkId = row[0];
    d->kind = rowI(row, 3);
    // An override of 0 means none, so a placement cannot use it to clear all of the row's flags.
    d->flags = a->override ? a->override : row[8];
    d->extra = row[9];
    d->extent = rowF(row, 6);
    d->portal = rowI(row, 7);
    // The row gives speeds per tick and the record keeps them per second: 0.02 becomes 1.2.
    d->maxSpeed = rowF(row, 10) * 60.0f;
    d->openTime = rowF(row, 11) > 0.0f ? rowF(row, 11) : 4.0f;
    d->openSound = rowI(row, 12);
    d->soundB = rowI(row, 13);
    d->closeSound = rowI(row, 14);
    d->soundRange = rowF(row, 15);
    d->autoRange = rowF(row, 16) != 0.0f ? rowF(row, 16) : 4.0f;
    d->userValue = row[17];
    d->slideAngle = rowF(row, 21);
    d->keyId = rowI(row, 22);
    d->accelTime = rowF(row, 27);
    d->brake = rowF(row, 28);
    d->minSpeed = rowF(row, 29) * 60.0f;
    d->animId = rowI(row, 30);
    // Zero is a valid link, pad and voice, so after the memset these need an explicit -1 for none.
    d->link = -1;
    d->pad = rowI(row, 5) == -5 || rowI(row, 5) == -1 ? -1 : padFindIndexById(rowI(row, 5));
    d->loopHandle = -1;
    d->state = DOOR_CLOSED;
    prop->rotationMode = 2;
    prop->flags |= PROP_FLAG_DOOR_USABLE | PROP_FLAG_DESTRUCTIBLE;
    if (ModelInstance* in = prop->model.get()) {
        if (d->kind == DOOR_KIND_ANIMATED) {
            propSetCallback(prop, PROP_CALLBACK_MATRIX, propAnimMatrixCallback());
            animStart(prop, d->animId, 0.0f, 0.0f, animGetScale(prop));
        } else {
            obInitAnim(in, 1, 0.0f);
        }
    }
    if (!(d->flags & DOOR_GEOMETRYCOLLISIONS)) prop->flags = (prop->flags | PROP_FLAG_COLLIDES) & ~PROP_FLAG_NO_COLLIDE;
    // Doors that open by themselves or by pushing get no use callback, nor do those closed to
    // manual use.
    if (!(d->flags & (DOOR_AUTOOPEN | DOOR_PUSHOPEN | DOOR_NOMANUALACTIVATE)))
        propSetCallback(prop, PROP_CALLBACK_USE, doorUseCallback);
    linkPads(d);
    // Every door starts with its portal shut; the start-open case below opens it again, so this
    // has to come first.
    if (d->portal >= 0) bgPortalClose(d->portal);
    if (d->flags & DOOR_STARTOPEN) {
        d->state = DOOR_OPEN;
        // Held doors measure the fraction in radians, so fully open is a quarter turn instead of
        // 1.
        d->fraction = d->target = d->kind == DOOR_KIND_HELD ? 1.5707964f : 1.0f;
        d->flags &= ~DOOR_STARTOPEN;
        doorPortalOpen(d);
    }
    // A push door swings either way around fraction 0, so it counts as open while resting in the
    // middle.
    if (d->flags & DOOR_PUSHOPEN) d->state = DOOR_OPEN;
    // The second step.
    d->switchId = rowI(row, 23);
    d->lockedText = rowI(row, 24);
    d->flags &= ~DOOR_JUSTUNLOCKED;
    // Any negative delay becomes the exact value that doorOpenTo compares with, which makes the
    // open sound play as the move starts.
    d->soundDelay = rowF(row, 25) < 0.0f ? -FLT_MAX : rowF(row, 25);
    if (d->kind == DOOR_KIND_HELD) d->maxSpeed = 0.0f;
    // Needs linkPads to have run, as the alarm zones and rooms come from the pads on the two
    // sides.
    if (d->link >= 0) {
        const PadLink& l = g_pads.links[d->link];
        d->alarmZones[0] = alarmGetZoneForPad(l.padA);
        d->alarmZones[1] = alarmGetZoneForPad(l.padB);
        if (d->flags & DOOR_ROOMSFROMLINKS) roomsFromLinks(d, prop);
    }
    d->value = rowF(row, 26) == -1.0f ? 8.0f : rowF(row, 26);
    return 1;
}

void doorInstallBehaviour(PropRecord* prop, i32) {
    DoorRecord* d = doorOf(prop);
    if (!d) return;
    if (d->kind == DOOR_KIND_HELD) {
        prop->flags |= PROP_FLAG_DAMAGEABLE;
        propSetDamageHandler(prop, doorHeldDamage);
    } else if (d->kind == DOOR_KIND_DUMMY) {
        d->flags |= DOOR_NOMANUALACTIVATE;
    }
}

// ---- Small steps ------------------------------------------------------------------------------

void doorPortalOpen(DoorRecord* d) {
    if (d->portal >= 0) bgPortalOpen(d->portal);
}
void doorPortalClose(DoorRecord* d) {
    if (d->portal >= 0) bgPortalClose(d->portal);
}
void doorMarkMoved(PropRecord* prop) { prop->frameFlags |= 2; }

// A sound of 0 or less means none. A range of 0 or less leaves the distance to the plain
// positional call.
void doorPlayAt(PropRecord* prop, i32 sound, f32 range) {
    if (sound <= 0) return;
    if (range > 0.0f) soundPlayRangeAt(sound, range, reinterpret_cast<const Vector3*>(prop->position));
    else soundPlayAt(sound, reinterpret_cast<const Vector3*>(prop->position));
}

void doorShowUnlocked(PropRecord* prop, PropRecord* chrProp) {
    showNotice(chrProp, static_cast<i32>(levelDoorUnlockNotice(prop, prop->def)), 0.0f);
}

// doorCloseTo calls this as the move begins, so the lock already holds while the door is still
// closing.
void doorLockAfterClosing(DoorRecord* d) {
    if (d->flags & DOOR_LOCKWHENSHUT) d->flags |= DOOR_LOCKED;
}

namespace {
void startMovingLoop(DoorRecord* d, PropRecord* prop, i32 sound) {
    // A loop still sounding is kept, so a door that reverses midway does not stack a second voice.
    if (d->loopHandle != -1 && soundIsActive(static_cast<SoundHandle>(d->loopHandle))) return;
    if (sound <= 0) return;
    d->loopHandle = static_cast<i32>(soundPlayRangeAt(sound, d->soundRange, reinterpret_cast<const Vector3*>(prop->position)));
    d->loopKey = sound;
}
}  // namespace

// ---- Opening and closing ----------------------------------------------------------------------

void doorOpen(PropRecord* prop, i32 withSound) { doorOpenTo(prop, 1.0f, withSound); }

// Always sets the new target and the opening state, but sound and portal follow only from closed
// or closing. A door already opening or open is merely sent to another fraction.
void doorOpenTo(PropRecord* prop, f32 target, i32 withSound) {
    DoorRecord* d = doorOf(prop);
    if (!d) return;
    const i32 was = d->state;
    prop->flags |= PROP_FLAG_ACTIVE;
    d->state = DOOR_OPENING;
    d->target = target;
    if (was != DOOR_CLOSED && was != DOOR_CLOSING) return;
    // A non-zero result from slot 14 replaces the standard sound. The slot is tested last, so it
    // is not called for dummy or held doors or for silent opening.
    if (d->kind != DOOR_KIND_DUMMY && d->kind != DOOR_KIND_HELD && withSound && !propCallSlot(prop, 14, 0)) {
        if (d->flags & DOOR_SFXMOVEANDSTOP) startMovingLoop(d, prop, d->openSound);
        else if (d->soundDelay == -FLT_MAX) doorPlayAt(prop, d->openSound, d->soundRange);
    }
    doorPortalOpen(d);
    // A dummy has no movement, so it goes straight to its end state whatever target was asked for.
    if (d->kind == DOOR_KIND_DUMMY) {
        d->state = DOOR_OPEN;
        d->fraction = 1.0f;
    }
}

void doorClose(PropRecord* prop) { doorCloseTo(prop, 0.0f); }

void doorCloseTo(PropRecord* prop, f32 target) {
    DoorRecord* d = doorOf(prop);
    if (!d) return;
    const i32 was = d->state;
    d->state = DOOR_CLOSING;
    d->target = target;
    // Locking and sound belong to the start of a close; calling again on a closing or closed door
    // only changes state and target.
    if (was == DOOR_OPENING || was == DOOR_OPEN) {
        doorLockAfterClosing(d);
        if (!propCallSlot(prop, 15, 0)) {
            // The moving loop uses the open sound in both directions.
            if (d->flags & DOOR_SFXMOVEANDSTOP) startMovingLoop(d, prop, d->openSound);
            else if (d->kind != DOOR_KIND_HELD) doorPlayAt(prop, d->closeSound, d->soundRange);
        }
    }
    if (d->kind == DOOR_KIND_DUMMY) {
        d->state = DOOR_CLOSED;
        d->fraction = 0.0f;
    }
    if (d->flags & DOOR_STAYOPEN) d->flags &= ~DOOR_NOMANUALACTIVATE;
}

// ---- Activation and locks ---------------------------------------------------------------------

void doorUseCallback(PropRecord* prop, i32 chrHandle) {
    u32 h = static_cast<u32>(chrHandle);
    doorActivate(prop, h ? propResolveHandle(&h) : nullptr);
}

// Does not move the door; it settles permission and sets the flags that mark the activation. A
// null character skips the lock test altogether, so such a call also unlocks a locked door.
i32 doorActivate(PropRecord* prop, PropRecord* chrProp) {
    DoorRecord* d = doorOf(prop);
    if (!d) return 0;
    if (d->kind == DOOR_KIND_HELD && chrProp) {
        d->holder = chrProp->handle;
        d->flags |= DOOR_NOCHRINTERACTION;
        d->maxSpeed = 0.0f;
        d->lastUse = static_cast<i32>(gameLevelTicks);
        if (doorChrIsPlayer(chrProp)) prop->frameFlags |= 2;
    } else if (d->kind == DOOR_KIND_VENT && chrProp) {
        d->holder = chrProp->handle;
    }
    if (chrProp) {
        const i32 lock = doorIsLockedFor(prop, chrProp);
        if (lock) {
            // The holder was recorded before the lock test, so a refusal must take it back or the
            // door would count as held.
            d->holder = 0;
            if (doorChrIsPlayer(chrProp) && d->state == DOOR_CLOSED) showLocked(d, chrProp, lock);
            return 0;
        }
    }
    d->flags |= DOOR_ACTIVATEDTHISFRAME;
    prop->flags |= PROP_FLAG_ACTIVE;
    // A locked door gets this far through a key, the free side, an exemption or a null character.
    // The lock is then removed for everyone, not just for this user.
    if (d->flags & DOOR_LOCKED) {
        d->flags = (d->flags & ~DOOR_LOCKED) | DOOR_JUSTUNLOCKED;
        if (!chrProp) return 1;
        if (doorChrIsPlayer(chrProp) && d->kind != DOOR_KIND_HELD) doorShowUnlocked(prop, chrProp);
    }
    if (!chrProp) return 1;
    // The side is chosen only while closed, so a second use cannot flip the swing midway. From the
    // front DOOR_OPENAWAY is cleared, from behind it is set.
    if ((d->flags & DOOR_BIDIRECTIONAL) && d->state == DOOR_CLOSED) {
        if (inFront(prop, chrProp)) d->flags &= ~DOOR_OPENAWAY;
        else d->flags |= DOOR_OPENAWAY;
    }
    if (doorChrIsPlayer(chrProp)) d->user = chrProp->handle;
    return 1;
}

i32 doorIsLockedFor(PropRecord* prop, PropRecord* chrProp) {
    DoorRecord* d = doorOf(prop);
    if (!d) return 0;
    if (chrProp && doorChrIsPlayer(chrProp)) {
        if (g_doorDebugOpenAll) return 0;
        // Either zone's alarm is enough, and it bars players even from a door that is not locked.
        if ((d->flags & DOOR_DISABLEDBYALARM) && (alarmIsRaised(d->alarmZones[0].get()) || alarmIsRaised(d->alarmZones[1].get())))
            return 2;
    } else if (chrProp) {
        if (d->flags & DOOR_AI_ALWAYSOPEN) return 0;
        if ((d->flags & DOOR_AI_NEVEROPEN) && d->state == DOOR_CLOSED) return 1;
    }
    // Comes after the debug switch and DOOR_AI_ALWAYSOPEN, so those two still win over a dummy's
    // refusal.
    if (d->kind == DOOR_KIND_DUMMY) return 1;
    if (!(d->flags & DOOR_LOCKED)) return 0;
    // A key counts only on a fully closed door; in any other state the side rules below decide.
    if (d->state == DOOR_CLOSED && doorHasKey(prop, chrProp)) return 0;
    const bool back = (d->flags & DOOR_NOBACKLOCK) != 0, front = (d->flags & DOOR_NOFRONTLOCK) != 0;
    // Equal flags need no side: both set leaves the door free, neither set leaves it locked. With
    // DOOR_NOBACKLOCK alone, a character in front gets 1 and one behind gets 0; DOOR_NOFRONTLOCK
    // alone gives the reverse.
    if (back == front) return back ? 0 : 1;
    if (!chrProp) return 1;
    const bool before = inFront(prop, chrProp);
    return back ? (before ? 1 : 0) : (before ? 0 : 1);
}

// ---- Flags, look-ups and queries --------------------------------------------------------------

void doorSetFlags(PropRecord* prop, u32 mask) {
    if (DoorRecord* d = doorOf(prop)) d->flags |= mask;
}
void doorClearFlags(PropRecord* prop, u32 mask) {
    if (DoorRecord* d = doorOf(prop)) d->flags &= ~mask;
}

// Returns the earliest created door if an id occurs twice, and null if there is none, which
// doorGetPropById passes on as null.
DoorRecord* doorFindById(u32 linkId) {
    for (i32 i = 0; i < s_doorCount; ++i)
        if (s_doors[i].linkId == linkId) return &s_doors[i];
    return nullptr;
}

PropRecord* doorGetPropById(u32 linkId) { return doorProp(doorFindById(linkId)); }

// An opening door already counts as open, but a closing one is neither open nor closed, so this is
// not the opposite of doorIsClosed.
bool doorIsOpen(PropRecord* prop) {
    const DoorRecord* d = doorOf(prop);
    return d && (d->state == DOOR_OPENING || d->state == DOOR_OPEN);
}
bool doorIsClosed(PropRecord* prop) {
    const DoorRecord* d = doorOf(prop);
    return d && d->state == DOOR_CLOSED;
}
bool doorIsShut(PropRecord* prop) { return doorIsClosed(prop); }

// While the door has a holder, only a non-zero mode can succeed, and only if that holder is a
// player whose peek state is 2. Without one, a non-zero mode wants the door fully closed and mode
// 0 wants it fully open.
bool doorCanPeek(PropRecord* prop, i32 mode) {
    DoorRecord* d = doorOf(prop);
    if (!d) return false;
    if (d->holder) {
        PropRecord* h = propResolveHandle(&d->holder);
        return mode != 0 && h && doorChrIsPlayer(h) && doorChrPeekState(h) == 2;
    }
    return mode != 0 ? d->state == DOOR_CLOSED : d->state == DOOR_OPEN;
}

void doorReleaseHolder(DoorRecord* d) {
    if (!d) return;
    PropRecord* h = d->holder ? propResolveHandle(&d->holder) : nullptr;
    // A holder that is gone or is not a player yields null here, so just the handle is cleared.
    if (PlayerRecord* pl = doorChrPlayer(h)) pl->flags &= ~0x10000000u;
    d->holder = 0;
}

// A text of 0 hands the choice back to the level's default in showLocked.
void doorSetLockedText(PropRecord* prop, i32 textId) {
    if (DoorRecord* d = doorOf(prop)) d->lockedText = textId;
}

