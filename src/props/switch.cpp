// Switches: creation from the switch rows, the use rules and modes, levers, cranks and
// pressure plates each frame, shots and breaking, and the actions level data names.
#include "props/switch.h"

#include "levels/lvhooks.h"

#include "character/damage.h"
#include "core/gamesetup.h"
#include "core/lang.h"
#include "core/maths.h"
#include "core/rand.h"
#include "core/time.h"
#include "enemy/alarmquery.h"
#include "hud/hud.h"
#include "lv/lvdesc.h"
#include "platform/win32_log.h"
#include "player/player.h"
#include "props/doorint.h"
#include "props/prop.h"
#include "props/swing.h"
#include "props/watcher.h"
#include "camera/camera.h"
#include "character/chrrecord.h"
#include "player/playeraim.h"
#include "weapon/gun.h"
#include "sound/sound.h"
#include "world/pad.h"

#include <cfloat>
#include <cmath>
#include <cstring>

namespace {

constexpr u32 PROP_FLAG_ACTIVE = 0x4000000;
constexpr u32 PROP_FLAG_DAMAGEABLE = 0x10;
constexpr u32 PROP_FLAG_SWITCH = 0x400;
constexpr u32 PLACE_STARTS_ON = 0x2000;
constexpr u32 LOOK_OFF = 2, LOOK_ON = 4;
// Key numbers from here up mean that nobody may use the switch: switchCanUse refuses them before
// it looks at the debug override or at what the character carries.
constexpr i32 KEY_NOBODY = 1000;
constexpr i32 SOUND_KEYPAD_DIGIT = 365;
// Nine ticks at the 60 a second that switchUpdate assumes.
constexpr f32 MOMENTARY_SECONDS = 0.15f;
// Slack for timers built from sums of dt. Nine additions of 1/60 may land a hair below 0.15, and
// without the slack the step would come one tick late.
constexpr f32 PHASE_EPSILON = 1e-5f;
// A lever rests at pitch +30 when off and -30 when on. It moves by 1 a tick, so a full throw takes
// 60 ticks.
constexpr f32 LEVER_SWING = 30.0f;
// Degrees from upright: the crank rests at -15 when off and at +15 when on. With CRANK_STEP a turn
// without a hand also takes 60 ticks.
constexpr f32 CRANK_REST = 15.0f;
constexpr f32 CRANK_STEP = 0.5f;
constexpr u32 DOOR_STAY_TAG = 0x4F424233;
constexpr i32 PLAYER_MOVE_DEAD_MODE = 32;

// Records are handed out in creation order and stay put until the reset, because the props point
// straight into this array through ext. Only the first s_count are in use.
SwitchRecord s_switches[SWITCH_MAX];
i32 s_count;
SwitchSoundFn s_soundRecorder;

i32 rowI(const u32* row, i32 w) { return static_cast<i32>(row[w]); }
// Copies the bits of the word, since the rows keep floats and integers side by side in u32 words.
// A cast would convert the number instead of reinterpreting it.
f32 rowF(const u32* row, i32 w) {
    f32 f;
    std::memcpy(&f, &row[w], 4);
    return f;
}

// A sound number of zero or less means silence. The recorder, when set, hears of the sound before
// it is played.
void playSound(PropRecord* prop, i32 sound) {
    if (sound <= 0 || !prop) return;
    if (s_soundRecorder) s_soundRecorder(sound);
    soundPlayAt(sound, reinterpret_cast<const Vector3*>(prop->position));
}

// Clears both bits before setting one, so the on and off looks are not shown together.
void setLook(PropRecord* prop, u32 look) {
    propClearObjFlags(prop, LOOK_OFF | LOOK_ON);
    propOrObjFlags(prop, look);
}

// The keypad's digit clock, per switch (the late tick while it plays).
struct KeypadState {
    // Counted in digits, not seconds: digit n sounds when the whole part reaches n, and the entry
    // ends at 5.
    f32 clock;
    i32 played;
    // The verdict, fetched when the entry starts. It decides whether the true digits or wrong ones
    // are heard, and which result the level gets at the end.
    bool right;
};
// Runs parallel to s_switches: the keypad of a switch is found by the index of its record, s -
// s_switches.
KeypadState s_keypads[SWITCH_MAX];

void keypadTick(PropRecord* prop, i32);

// Opens or closes the door the switch drives, by its mode.
void driveDoor(SwitchRecord* sw, u32 doorId) {
    PropRecord* door = doorGetPropById(doorId);
    DoorRecord* d = doorOf(door);
    if (!d) return;
    // Mode 3 goes by the state of the door and ignores sw->on. The other modes make the door
    // follow sw->on, so the caller has to toggle the switch first.
    if (sw->mode == 3) {
        if (doorIsClosed(door)) doorActivate(door, nullptr);
        else doorClose(door);
        return;
    }
    if (sw->on) {
        if (!doorIsOpen(door)) doorOpen(door, 1);
    } else if (!(static_cast<u32>(sw->id) == DOOR_STAY_TAG && (d->flags & DOOR_STAYOPEN))) {
        // A door already on its way shut is left alone, so the close is not started twice.
        if (d->state != DOOR_CLOSED && d->state != DOOR_CLOSING) doorClose(door);
    }
}

}  // namespace

// ---- Records --------------------------------------------------------------------------------

void switchMake() {
    // The order is part of the data format: entry i is registered under SWITCH_ACTION_DOOR + i, so
    // moving an entry gives the level rows a different action.
    const SwitchActionFn actions[] = {switchActDoor,   switchActDoorLock, switchActDoors,
                                      switchActAlarm,  switchActWatcher,  switchActKeypad,
                                      switchActHeal,   switchActLift,     switchActWatcherToggle};
    for (i32 i = 0; i < 9; ++i)
        lvTableSet(LVTAB_SWITCH_BEHAVIOUR, SWITCH_ACTION_DOOR + i, reinterpret_cast<void*>(actions[i]), true);
}

// The sound recorder survives the reset; the records, the keypads and the count do not.
void switchReset() {
    std::memset(s_switches, 0, sizeof s_switches);
    std::memset(s_keypads, 0, sizeof s_keypads);
    s_count = 0;
}
void switchResetAfter() { switchReset(); }
void switchResetAfter2() { switchReset(); }
void switchSetSoundRecorder(SwitchSoundFn fn) { s_soundRecorder = fn; }

SwitchRecord* switchOf(const PropRecord* prop) {
    if (!prop || prop->type != PROP_TYPE_SWITCH || !prop->ext) return nullptr;
    return static_cast<SwitchRecord*>(prop->ext.get());
}

i32 switchCount() { return s_count; }
SwitchRecord* switchGetByIndex(i32 i) { return i >= 0 && i < s_count ? &s_switches[i] : nullptr; }
// Ids may be shared. This returns the first match in creation order, while the setters by id below
// change every record that has the id.
SwitchRecord* switchGetById(i32 id) {
    for (i32 i = 0; i < s_count; ++i)
        if (s_switches[i].id == id) return &s_switches[i];
    return nullptr;
}
u32 switchGetFlagsById(i32 id) {
    const SwitchRecord* s = switchGetById(id);
    return s ? s->flags : 0;
}

// Looks among the switches with this id that have a pad. On a tie the one created first wins. With
// no match the result is null and *outDist is FLT_MAX, not zero.
SwitchRecord* switchFindNearest(i32 pad, i32 id, f32* outDist) {
    SwitchRecord* best = nullptr;
    f32 bestDist = FLT_MAX;
    for (i32 i = 0; i < s_count; ++i) {
        SwitchRecord* s = &s_switches[i];
        if (s->id != id || s->pad < 0) continue;
        const f32 d = padNumberDistance(pad, s->pad);
        if (d < bestDist) {
            bestDist = d;
            best = s;
        }
    }
    if (outDist) *outDist = bestDist;
    return best;
}

void switchSetFlagsById(i32 id, u32 mask) {
    for (i32 i = 0; i < s_count; ++i)
        if (s_switches[i].id == id) s_switches[i].flags |= mask;
}
void switchClearFlagsById(i32 id, u32 mask) {
    for (i32 i = 0; i < s_count; ++i)
        if (s_switches[i].id == id) s_switches[i].flags &= ~mask;
}
void switchSetKeyById(i32 key, i32 id) {
    for (i32 i = 0; i < s_count; ++i)
        if (s_switches[i].id == id) s_switches[i].keyItem = key;
}

// Undoes what switchActKeypad set up: key -1 makes all switches of the id usable without a key
// again, and removing the late tick lets a new entry start.
void switchKeypadReset(PropRecord* prop) {
    SwitchRecord* s = switchOf(prop);
    if (!s) return;
    switchSetKeyById(-1, s->id);
    propSetCallback(prop, PROP_CALLBACK_LATE_TICK, nullptr);
    s->user = nullptr;
}

// ---- Creation ---------------------------------------------------------------------------------

PropRecord* switchCreate(const void* rowBlock) {
    // The block holds two pointers: the switch row, which is required, and an optional override
    // whose second word can also make the switch start on.
    const void* const* block = static_cast<const void* const*>(rowBlock);
    const u32* row = block ? static_cast<const u32*>(block[0]) : nullptr;
    const u32* override = block ? static_cast<const u32*>(block[1]) : nullptr;
    if (!row) return nullptr;
    if (s_count >= SWITCH_MAX) {
        logPrintf("switchCreate: the %d switch records are all in use\n", SWITCH_MAX);
        return nullptr;
    }
    const f32 rot[3] = {0.0f, rowF(row, 6), 0.0f};
    PropRecord* p = propCreateOfType(PROP_TYPE_SWITCH, rowI(row, 2), reinterpret_cast<const f32*>(&row[3]), rot, row, 0,
                                     override ? override[0] : 0);
    if (!p) return nullptr;
    // The record is taken only after the prop exists, so a failed creation uses up no slot.
    SwitchRecord* s = &s_switches[s_count++];
    std::memset(s, 0, sizeof *s);
    p->ext = s;
    s->prop = p;
    s->row = row;
    s->id = rowI(row, 0);
    s->mode = rowI(row, 7);
    s->flags = row[8];
    // The row word becomes a function pointer only if the behaviour table knows it. Otherwise the
    // action stays null and run() falls back to a plain toggle.
    if (row[9] && lvTableIsFunction(LVTAB_SWITCH_BEHAVIOUR, row[9]))
        s->action = reinterpret_cast<SwitchActionFn>(static_cast<uptr>(row[9]));
    // A pad id of zero or less, like one not given, becomes -1, which switchFindNearest skips.
    s->pad = rowI(row, 10) > 0 ? padFindIndexById(rowI(row, 10)) : -1;
    s->target = rowI(row, 11);
    s->delay = rowF(row, 12);
    // What this points at depends on the switch: door or watcher ids ended by -1 for the actions
    // that use a list, three floats of direction for a pressure plate.
    s->list = reinterpret_cast<const void*>(static_cast<uptr>(row[13]));
    // -1 means that no entry of a watcher list has been taken yet; 0 would already be the first
    // entry.
    s->listIndex = -1;
    s->keyItem = rowI(row, 17);
    s->textId = rowI(row, 18);
    s->words20[0] = row[19];
    s->words20[1] = row[20];
    s->linkKind = rowI(row, 21);
    s->useSound = rowI(row, 22);
    s->soundHandle = rowI(row, 23);
    p->flags |= PROP_FLAG_VISIBLE | 4 | PROP_FLAG_SWITCH;
    propSetCallback(p, PROP_CALLBACK_USE, switchUseCallback);
    propSetCallback(p, PROP_CALLBACK_EARLY_UPDATE, switchUpdate);
    if (rowI(row, 14) != -1) propSetDefaultPoint(p, rowI(row, 14));
    setLook(p, LOOK_OFF);
    if (s->flags & SWITCH_LEVER) {
        p->rotationMode = 2;
        p->pitch = LEVER_SWING;
    }
    if (s->flags & SWITCH_SHOOTABLE) {
        p->flags |= PROP_FLAG_DAMAGEABLE;
        propSetDamageHandler(p, switchOnShot);
    }
    if (s->flags & SWITCH_BREAKABLE) {
        p->flags |= PROP_FLAG_DAMAGEABLE;
        p->health = p->maxHealth = 1.0f;
        // A prop has one damage handler. A switch that is both shootable and breakable keeps
        // switchOnShot, which passes the damage on to switchOnBreak itself.
        if (!(s->flags & SWITCH_SHOOTABLE)) propSetDamageHandler(p, switchOnBreak);
    }
    if (s->flags & SWITCH_CRANK) s->travel = -CRANK_REST;
    if (s->flags & SWITCH_PLATE) {
        s->phase = 0;
        // Negative, so the plate sinks along its direction by 0.8 of its half height: with a half
        // extent of 0.1 it travels 0.08.
        s->travel = -0.8f * p->halfExtents[1];
    }
    const bool startsOn = (row[1] & PLACE_STARTS_ON) || (override && override[1]);
    if (startsOn) {
        if (s->flags & SWITCH_CRANK) {
            // Phase 3 is the settled on position. Set directly, it spares the crank the turn that
            // switchToggle would start.
            s->phase = 3;
            s->travel = CRANK_REST;
            s->on = 1;
        } else {
            // Toggles without running the action, so a switch that starts on does not drive its
            // door or alarm at creation.
            switchToggle(s);
            if (s->flags & SWITCH_LEVER) {
                // The toggle has just started a swing in phase 2; this puts the lever at its end
                // at once.
                p->pitch = -LEVER_SWING;
                s->phase = 0;
            }
        }
    }
    return p;
}

// ---- Use ------------------------------------------------------------------------------------

void switchUseCallback(PropRecord* prop, i32 userHandle) {
    // Handle 0 stands for no user and is not resolved.
    u32 h = static_cast<u32>(userHandle);
    switchActivate(prop, h ? propResolveHandle(&h) : nullptr);
}

// Flips the state and starts the motion, but runs no action. The actions call it themselves, and
// it is also how switches are kept in step without setting off each other's actions.
void switchToggle(SwitchRecord* s) {
    PropRecord* p = s ? s->prop.get() : nullptr;
    if (!p) return;
    if (s->flags & SWITCH_LEVER) {
        p->flags |= PROP_FLAG_ACTIVE;
        // Phase 1 swings back to +30 and phase 2 to -30. A toggle in mid-swing simply reverses
        // from the current pitch. The return skips the look bits, so a lever keeps the look it was
        // created with.
        s->phase = s->on ? 1 : 2;
        s->on = !s->on;
        return;
    }
    if (s->flags & SWITCH_CRANK) {
        // From rest, a crank either turns by itself (phases 1 and 4) or follows the user's hand (2
        // and 5). While it is already turning the phase is left alone.
        if (s->phase == 0) s->phase = (s->flags & SWITCH_SELF_OFF) ? 1 : 2;
        else if (s->phase == 3) s->phase = (s->flags & SWITCH_SELF_OFF) ? 4 : 5;
    }
    s->on = !s->on;
    setLook(p, s->on ? LOOK_ON : LOOK_OFF);
    doorMarkMoved(p);
    if (s->mode == 2) s->timer = 0.0f;
}

namespace {
void run(SwitchRecord* s, PropRecord* user) {
    if (SwitchActionFn fn = s->action.get()) fn(s, user);
    else switchToggle(s);
}
}  // namespace

// Returns 1 when nothing was done because the prop is no switch or refuses, else 0.
// SWITCH_DISABLED and the key are not tested here; callers that care ask switchCanUse first.
u32 switchActivate(PropRecord* prop, PropRecord* user) {
    SwitchRecord* s = switchOf(prop);
    if (!s) return 1;
    if (s->flags & SWITCH_REFUSES) return 1;
    playSound(prop, s->useSound);
    // Set before the action runs and kept afterwards, so switchCanUse turns down further uses of a
    // mode 1 switch.
    if (s->mode == 1) s->flags |= SWITCH_DISABLED;
    s->user = user;
    const i32 before = s->on;
    switch (s->mode) {
    case 0: run(s, user); break;
    case 1: if (!before) run(s, user); break;
    case 2:
        // A use while the switch is already on runs the action too, which for a toggling action
        // turns it off before its time.
        s->timer = 0.0f;
        run(s, user);
        prop->flags |= PROP_FLAG_ACTIVE;
        break;
    case 3:
        // A second press while it is still on does nothing and does not prolong the press.
        if (!before) {
            s->timer = 0.0f;
            run(s, user);
            prop->flags |= PROP_FLAG_ACTIVE;  // its update springs it back
        }
        break;
    default: break;
    }
    // Switches that share the id stay in step (toggled once each, never passed on).
    for (i32 i = 0; i < s_count; ++i) {
        SwitchRecord* o = &s_switches[i];
        if (o != s && o->id == s->id && o->on != s->on) switchToggle(o);
    }
    return 0;
}

// A null character passes the door test. The order matters: key -1 needs nothing, numbers from
// KEY_NOBODY up fail even with the debug override, and only then is the character's own key looked
// at.
bool switchCanUse(SwitchRecord* s, PropRecord* chr) {
    if (!s || (s->flags & SWITCH_DISABLED) || (s->flags & SWITCH_REFUSES)) return false;
    if (chr && !doorChrIsPlayer(chr) && s->linkKind == 1) {
        PropRecord* door = doorGetPropById(static_cast<u32>(s->target));
        const DoorRecord* d = doorOf(door);
        // Non-players are kept from a switch whose closed door they may not open. Once the door
        // has left the closed state they may use it.
        if (d && (d->flags & DOOR_AI_NEVEROPEN) && d->state == DOOR_CLOSED) return false;
    }
    if (s->keyItem == -1) return true;
    if (s->keyItem >= KEY_NOBODY) return false;
    if (g_doorDebugOpenAll) return true;
    return doorChrCarries(chr, s->keyItem);
}

void switchOnUse(PropRecord* prop) {
    SwitchRecord* s = switchOf(prop);
    if (!s) return;
    if (!(s->flags & SWITCH_REFUSES)) playSound(prop, levelSwitchUseSound(prop));
    if (s->textId && currentPlayer)
        hudAddNotice(currentPlayer->playerNum < 0 ? 0 : currentPlayer->playerNum, 2, textGet(s->textId), 0.0f);
}

// ---- The update -----------------------------------------------------------------------------

namespace {

// Phases: 0 rests off, 1 turns on by itself, 2 follows the hand to on, 3 rests on, 4 turns off by
// itself, 5 follows the hand to off.
void crankUpdate(SwitchRecord* s, PropRecord* p, f32 ticks) {
    switch (s->phase) {
    case 0: s->travel = -CRANK_REST; break;
    case 1:
        s->travel += CRANK_STEP * ticks;
        if (s->travel >= CRANK_REST) {
            s->travel = CRANK_REST;
            s->phase = 3;
        }
        break;
    case 3: s->travel = CRANK_REST; break;
    case 4:
        s->travel -= CRANK_STEP * ticks;
        if (s->travel <= -CRANK_REST) {
            s->travel = -CRANK_REST;
            s->phase = 0;
        }
        break;
    case 2:
    case 5: {
        // Following the user's hand between the markers of its lever animation.
        PropRecord* u = s->user.get();
        i32 inSpan = 0;
        const f32 f = u ? swingMarkerProgress(u, &inSpan) : -1.0f;
        // Without a user or without markers there is no hand to follow, so the crank finishes by
        // itself from where it stands.
        if (f < 0.0f) {
            s->phase = s->phase == 2 ? 1 : 4;
            break;
        }
        if (f >= 1.0f) {
            s->phase = s->phase == 2 ? 3 : 0;
            break;
        }
        // Not between the markers yet: the crank keeps its angle and waits.
        if (!inSpan) break;
        Vector3 h;
        swingHandPoint(u, false, 0.1f, &h);
        const f32 y = p->yaw * MATHS_DEG_TO_RAD;
        const f32 dx = h.x - p->position[0], dy = h.y - p->position[1], dz = h.z - p->position[2];
        // The angle of the hand from straight up, towards the way the prop faces. A hand right
        // above gives 0; one 1.0 up and 0.268 forward gives about 15 degrees, the on position. The
        // loops bring the result into (-180, 180] degrees.
        f32 a = 1.5707964f - std::atan2(dy, dx * std::sin(y) + dz * std::cos(y));
        while (a > 3.1415927f) a -= 6.2831853f;
        while (a <= -3.1415927f) a += 6.2831853f;
        s->travel = a / MATHS_DEG_TO_RAD;
        break;
    }
    default: break;
    }
    doorMarkMoved(p);
}

// Tests each character's position against the prop's box, widened by 0.25 on every side and
// aligned with the world axes, so yaw plays no part. A half extent of 0.5 reaches 0.75 from the
// middle. The first character found is returned.
bool someoneOn(const PropRecord* p, PropRecord** who) {
    i32 cursor = 0;
    for (PropRecord* c = doorChrNext(&cursor); c; c = doorChrNext(&cursor)) {
        const f32 at[3] = {c->position[0], c->position[1], c->position[2]};
        bool inside = true;
        for (i32 k = 0; k < 3; ++k) {
            const f32 mid = p->position[k] + p->centreOffset[k];
            if (std::fabs(at[k] - mid) > p->halfExtents[k] + 0.25f) inside = false;
        }
        if (inside) {
            if (who) *who = c;
            return true;
        }
    }
    return false;
}

// Phases: 0 waits for a character, 1 sinks, 2 stays down while someone is on it, 3 rises. The
// switch is activated twice per cycle, when fully down and when fully up again. Each move lasts a
// tenth of the delay: a delay of 5 gives half a second.
void plateUpdate(SwitchRecord* s, PropRecord* p, f32 dt) {
    const f32* dir = static_cast<const f32*>(s->list.get());
    // Points up despite its name; the negative travel turns it into a downward move.
    const f32 down[3] = {0.0f, 1.0f, 0.0f};
    if (!dir) dir = down;
    const f32* rest = p->spawnPosition;
    auto place = [&](f32 t) {
        // Measured from the spawn position rather than the current one, so errors do not add up
        // over many presses.
        for (i32 k = 0; k < 3; ++k) p->position[k] = rest[k] + dir[k] * t * s->travel;
        doorMarkMoved(p);
    };
    // A phase of no length ends at once.
    auto progress = [&]() { return s->phaseLength > 0.0f ? 1.0f - s->phaseTime / s->phaseLength : 1.0f; };
    PropRecord* who = nullptr;
    switch (s->phase) {
    case 0:
        if (someoneOn(p, &who)) {
            s->user = who;
            s->phase = 1;
            s->phaseLength = s->phaseTime = s->delay * 0.1f;
        }
        break;
    // Stepping off during the sinking does not stop it. The plate goes all the way down,
    // activates, and phase 2 then finds nobody and lets it rise.
    case 1:
        s->phaseTime -= dt;
        if (s->phaseTime <= PHASE_EPSILON) s->phaseTime = 0.0f;  // whole ticks end the phase on time
        place(progress());
        if (s->phaseTime <= 0.0f) {
            s->phaseLength = s->phaseTime = s->delay;
            s->phase = 2;
            switchActivate(p, s->user.get());
        }
        break;
    case 2:
        if (!someoneOn(p, nullptr)) {
            s->phase = 3;
            s->phaseLength = s->phaseTime = s->delay * 0.1f;
        }
        break;
    case 3:
        s->phaseTime -= dt;
        if (s->phaseTime <= PHASE_EPSILON) s->phaseTime = 0.0f;  // whole ticks end the phase on time
        place(1.0f - progress());
        if (s->phaseTime <= 0.0f) {
            s->phase = 0;
            place(0.0f);
            switchActivate(p, nullptr);
        }
        break;
    default: break;
    }
}

// Whether a non-player character walks the link of the door the switch drives.
bool doorwayBusy(const SwitchRecord* s) {
    const DoorRecord* d = doorOf(doorGetPropById(static_cast<u32>(s->target)));
    if (!d || d->link < 0 || d->link >= g_pads.linkCount) return false;
    const PadLink& l = g_pads.links[d->link];
    const PadRecord* a = padGetByNumber(l.padA);
    const PadRecord* b = padGetByNumber(l.padB);
    if (!a || !b) return false;
    i32 cursor = 0;
    for (PropRecord* c = doorChrNext(&cursor); c; c = doorChrNext(&cursor)) {
        if (doorChrIsPlayer(c)) continue;
        const f32 x = c->position[0], z = c->position[2];
        // The area is the rectangle spanned by the two pads, widened by 0.5, with height ignored.
        // Pads at (0, 0) and (0, 2) cover x from -0.5 to 0.5 and z from -0.5 to 2.5.
        const f32 lo[2] = {a->x < b->x ? a->x : b->x, a->z < b->z ? a->z : b->z};
        const f32 hi[2] = {a->x < b->x ? b->x : a->x, a->z < b->z ? b->z : a->z};
        if (x >= lo[0] - 0.5f && x <= hi[0] + 0.5f && z >= lo[1] - 0.5f && z <= hi[1] + 0.5f) return true;
    }
    return false;
}

}  // namespace

void switchUpdate(PropRecord* p, i32) {
    SwitchRecord* s = switchOf(p);
    if (!s) return;
    const f32 ticks = static_cast<f32>(gameTicks);
    const f32 dt = gameTicksF / 60.0f;
    if (s->flags & SWITCH_CRANK) crankUpdate(s, p, ticks);
    if (s->flags & SWITCH_PLATE) {
        plateUpdate(s, p, dt);
        // Plates have their own cycle, so the timed modes, the alarm link and the lever below do
        // not apply to them.
        return;
    }
    if (s->mode == 3 && s->on) {
        s->timer += dt;
        if (s->timer >= MOMENTARY_SECONDS - PHASE_EPSILON) {
            const i32 mode = s->mode;
            // switchActivate ignores a mode 3 switch that is on, so in its own mode it could not
            // be turned off here.
            s->mode = 0;  // the spring-back toggles whatever the mode's rule
            switchActivate(p, nullptr);
            s->mode = mode;
        }
    } else if (s->mode == 2 && s->on) {
        if (!(s->flags & SWITCH_TIMER_FROZEN)) s->timer += dt;
        // A busy doorway only puts the end off: the timer stays past the delay and the test
        // repeats on each update until the way is clear. The delay is in seconds, so 5 means 300
        // ticks.
        if (s->timer >= s->delay - PHASE_EPSILON && !(s->linkKind == 1 && doorwayBusy(s))) {
            // Set before the activation so that a crank resting on turns back by itself through
            // phase 4 instead of waiting for a hand.
            s->flags |= SWITCH_SELF_OFF;
            s->mode = 0;
            switchActivate(p, nullptr);
            s->mode = 2;
        }
    } else if (s->mode == 0 && s->linkKind == 4) {
        const bool raised = alarmZoneIsRaised(s->target);
        // The switch mirrors the alarm zone. Toggling directly avoids the action, which for an
        // alarm switch would raise or cancel the alarm again.
        if (raised != (s->on != 0)) switchToggle(s);
    }
    if (s->flags & SWITCH_LEVER) {
        if (s->phase == 1) {
            p->pitch += ticks;
            if (p->pitch >= LEVER_SWING) {
                p->pitch = LEVER_SWING;
                s->phase = 0;
                p->flags &= ~PROP_FLAG_ACTIVE;
            }
        } else if (s->phase == 2) {
            p->pitch -= ticks;
            if (p->pitch <= -LEVER_SWING) {
                p->pitch = -LEVER_SWING;
                s->phase = 0;
                p->flags &= ~PROP_FLAG_ACTIVE;
            }
        }
        if (s->phase != 0) doorMarkMoved(p);
    }
}

// ---- Shots and breaking ---------------------------------------------------------------------

void switchOnShot(void* damage) {
    // The record may be null, but a switch found through its victim proves that it is not, so r is
    // used freely below.
    DamageRecord* r = static_cast<DamageRecord*>(damage);
    PropRecord* p = r ? r->victim.get() : nullptr;
    SwitchRecord* s = switchOf(p);
    if (!s) return;
    if (s->flags & SWITCH_PLAYER_SHOTS) {
        const bool byPlayer = doorChrIsPlayer(r->attacker.get()) || doorChrIsPlayer(r->source.get());
        // A shot that does not count also does no damage, since the return comes before
        // switchOnBreak.
        if (!byPlayer) return;
    }
    // An explosion passes its attacker on as the user; for other damage the switch's own prop
    // stands in.
    switchActivate(p, r->projType == DAMAGE_PROJ_EXPLOSION ? r->attacker.get() : p);
    if (s->flags & SWITCH_BREAKABLE) switchOnBreak(damage);
}

void switchOnBreak(void* damage) {
    DamageRecord* r = static_cast<DamageRecord*>(damage);
    PropRecord* p = r ? r->victim.get() : nullptr;
    SwitchRecord* s = switchOf(p);
    if (!s) return;
    p->health -= r->amount;
    // Breaks only below zero. With the starting health of 1.0, damage of exactly 1.0 leaves it at
    // 0 and still working.
    if (p->health >= 0.0f) return;
    p->health = 0.0f;
    if (s->on) switchActivate(p, nullptr);
    // Removes whichever handler was installed, so a broken switch no longer reacts to shots.
    propSetDamageHandler(p, nullptr);
}

// ---- Actions --------------------------------------------------------------------------------

void switchActDoor(SwitchRecord* s, PropRecord*) {
    if (s->linkKind != 1) return;
    // Toggled first because driveDoor reads the new state. With another link kind the switch does
    // not even toggle.
    switchToggle(s);
    driveDoor(s, static_cast<u32>(s->target));
}

void switchActDoorLock(SwitchRecord* s, PropRecord*) {
    if (s->linkKind != 1) return;
    switchToggle(s);
    PropRecord* door = doorGetPropById(static_cast<u32>(s->target));
    DoorRecord* d = doorOf(door);
    if (!d) return;
    // In modes 0 and 1 the lock follows the switch, on meaning unlocked. Mode 3 flips the lock
    // whatever the switch shows.
    switch (s->mode) {
    case 0:
    case 1:
        if (s->on) d->flags &= ~DOOR_LOCKED;
        else d->flags |= DOOR_LOCKED;
        break;
    case 2:
        if (!s->on) {
            // A door that is open or held by someone is left unlocked.
            if (d->state == DOOR_CLOSED && !d->holder) d->flags |= DOOR_LOCKED;
            if (s->soundHandle > 0) soundStop(static_cast<SoundHandle>(s->soundHandle));
            s->soundHandle = 0;
        } else {
            const i32 level = g_gameSetupCurrent.level;
            if (level == 52 || level == 68) s->soundHandle = static_cast<i32>(soundPlayAt(level == 52 ? 388 : 1232, nullptr));
            d->flags &= ~DOOR_LOCKED;
        }
        break;
    case 3: d->flags ^= DOOR_LOCKED; break;
    default: break;
    }
}

void switchActDoors(SwitchRecord* s, PropRecord*) {
    switchToggle(s);
    const i32* ids = static_cast<const i32*>(s->list.get());
    // The list ends at -1 or after 64 entries; a null list drives nothing.
    for (i32 i = 0; ids && ids[i] != -1 && i < 64; ++i) driveDoor(s, static_cast<u32>(ids[i]));
}

void switchActAlarm(SwitchRecord* s, PropRecord*) {
    switchToggle(s);
    if (s->on) alarmTriggerAtPad(s->target, s->pad);
    else alarmCancel(s->target);
}

// The watcher a watcher switch drives: its target, or with a target below 1 the current entry of
// its -1-ended list, advancing to the next entry that names a watcher of the level.
namespace {
// For the list 7, 9, -1: the first call without advance gives 7 and stores index 0, an advance
// gives 9 and index 1, the next advance gives null. A single target has no next entry, so
// advancing gives null at once.
PropRecord* watcherOfList(SwitchRecord* s, bool advance) {
    if (s->target >= 1) return advance ? nullptr : propWatcherFindById(static_cast<u32>(s->target));
    const i32* ids = static_cast<const i32*>(s->list.get());
    if (!ids) return nullptr;
    i32 i = s->listIndex < 0 ? 0 : s->listIndex + (advance ? 1 : 0);
    for (; i < 64 && ids[i] != -1; ++i)
        if (PropRecord* w = propWatcherFindById(static_cast<u32>(ids[i]))) {
            if (advance) s->listIndex = i;
            else if (s->listIndex < 0) s->listIndex = i;
            return w;
        }
    return nullptr;
}

bool heldByAnother(SwitchRecord* s, const PropRecord* user) {
    // A single target is read as a list of one. It has no -1 after it, so the loop has to break
    // after the first entry.
    const i32* ids = s->target >= 1 ? &s->target : static_cast<const i32*>(s->list.get());
    for (i32 i = 0; ids && i < 64 && ids[i] != -1; ++i) {
        const WatcherRecord* w = propWatcherOf(propWatcherFindById(static_cast<u32>(ids[i])));
        const PropRecord* holder = w ? w->holder.get() : nullptr;
        const ChrRecord* hc = chrRecordOf(holder);
        // A holder who is dying, or who has no character record, does not block the watcher.
        if (holder && holder != user && hc && !(hc->moveMode & CHR_MOVE_DYING)) return true;
        if (s->target >= 1) break;
    }
    return false;
}

constexpr u32 HUD_PANEL_CONSOLE = 9;
constexpr u32 CAM_SETUP_WATCHER = 5, CAM_SETUP_FOLLOW_ROW = 7;

void enterWatcher(SwitchRecord* s, PlayerRecord* pl, PropRecord* watcher) {
    WatcherRecord* w = propWatcherOf(watcher);
    if (!w) return;
    playerSetMovemode(pl, PLAYER_MOVE_CONSOLE);
    pl->hudWord = HUD_PANEL_CONSOLE;
    playerLeaveFirstPerson(pl);
    if (CameraRecord* view = pl->view.get()) camSetSetupIndex(view, CAM_SETUP_WATCHER, watcher);
    if (ChrRecord* chr = chrRecordOf(pl->chrProp)) {
        // Noted before the weapon is put away, so that leaveWatcher can give it back.
        s->savedWeapon = chr->weapon;
        gunChrStowWeapon(chr);
    }
    // The holder is the link that leaveWatcher uses to find the watcher again and that
    // heldByAnother tests.
    w->holder = pl->chrProp;
    w->timerOn = 1;
}

void leaveWatcher(SwitchRecord* s, PlayerRecord* pl) {
    if (WatcherRecord* w = propWatcherOf(propWatcherHeldBy(pl->chrProp))) {
        w->holder = nullptr;
        w->timerOn = 0;
    }
    // A dead player stays in that mode; setting the normal one would undo it.
    if (pl->moveMode != static_cast<u32>(PLAYER_MOVE_DEAD_MODE)) playerSetMovemode(pl, PLAYER_MOVE_NORMAL);
    pl->hudWord = 0;
    if (CameraRecord* view = pl->view.get()) camSetSetupIndex(view, CAM_SETUP_FOLLOW_ROW, pl->chrProp);
    if (ChrRecord* chr = chrRecordOf(pl->chrProp); chr && s->savedWeapon) {
        chr->savedWeapon = s->savedWeapon;
        gunChrRestoreWeapon(chr);
    }
    // Cleared so that the same weapon is not handed back a second time.
    s->savedWeapon = 0;
}
}  // namespace

// The player takes over a watcher: the view goes to the watcher's lens and the body sits at the
// console (move mode 512) with its weapon put away; used again, it leaves for the next watcher
// of the switch's list, or hands the view back and turns the switch off.
void switchActWatcher(SwitchRecord* s, PropRecord* user) {
    if (s->mode != 0 || heldByAnother(s, user)) return;
    PlayerRecord* pl = doorChrPlayer(user);
    if (!s->on) {
        if (!pl || pl->moveMode == static_cast<u32>(PLAYER_MOVE_DEAD_MODE)) return;
        PropRecord* w = watcherOfList(s, false);
        switchToggle(s);
        if (w) enterWatcher(s, pl, w);
        return;
    }
    PropRecord* next = watcherOfList(s, true);
    if (pl) leaveWatcher(s, pl);
    if (next && pl) {
        enterWatcher(s, pl, next);
        return;
    }
    // Back to no entry, so the next use begins with the first watcher of the list.
    if (s->target < 1) s->listIndex = -1;
    switchToggle(s);
}
void switchActWatcherToggle(SwitchRecord* s, PropRecord*) { switchToggle(s); }

void switchActKeypad(SwitchRecord* s, PropRecord* user) {
    PropRecord* p = s->prop.get();
    // The late tick doubles as the busy mark: while an entry plays, another use is ignored.
    if (!user || !p || propGetCallback(p, PROP_CALLBACK_LATE_TICK)) return;
    KeypadState& k = s_keypads[s - s_switches];
    // Just short of 1, so the first tick crosses it and the first digit sounds at once.
    k.clock = 0.99999f;
    k.played = 0;
    s->user = user;
    k.right = levelSwitchKeypad(s, 0) != 0;
    // Locks every switch of this id against use, and the lock outlasts the entry until the key is
    // set again or switchKeypadReset is called.
    switchSetKeyById(KEY_NOBODY, s->id);
    propSetCallback(p, PROP_CALLBACK_LATE_TICK, keypadTick);
    p->flags |= PROP_FLAG_ACTIVE;  // the late tick runs only while the keypad is on the active list
}

namespace {
void keypadTick(PropRecord* p, i32) {
    SwitchRecord* s = switchOf(p);
    if (!s) return;
    KeypadState& k = s_keypads[s - s_switches];
    const i32 before = static_cast<i32>(k.clock);
    // One digit every 10.8 ticks, or 0.18 seconds.
    k.clock += gameTicksF / 10.8f;
    const i32 now = static_cast<i32>(k.clock);
    // Goes through every digit boundary crossed in this tick, so a long frame drops none.
    for (i32 n = before + 1; n <= now && n <= 4; ++n) {
        static const i32 scale[4] = {1000, 100, 10, 1};
        // Takes the digits from the thousands down: a target of 4071 gives 4, 0, 7, 1.
        i32 digit = (s->target / scale[n - 1]) % 10;
        // The shift is 1 to 9, so modulo 10 a wrong entry does not sound the right digit in any
        // place.
        if (!k.right) digit = (digit + 1 + static_cast<i32>(randRange(0, 8))) % 10;
        playSound(p, SOUND_KEYPAD_DIGIT + digit);
    }
    if (now >= 5) {
        // Removed before the level hears the result, so the result is reported once: 1 for a right
        // entry, 2 for a wrong one.
        propSetCallback(p, PROP_CALLBACK_LATE_TICK, nullptr);
        levelSwitchKeypad(s, k.right ? 1 : 2);
    } else {
        p->flags |= PROP_FLAG_ACTIVE;
    }
}
}  // namespace

void switchActHeal(SwitchRecord* s, PropRecord* user) {
    switchToggle(s);
    // Anyone can toggle the switch but only a player is healed, to their own maximum if that is
    // above zero, else to the general player maximum.
    if (user && doorChrIsPlayer(user)) user->health = user->maxHealth > 0.0f ? user->maxHealth : damagePlayerMaxHealth();
}

// Until lifts exist no car answers the tag.
void switchActLift(SwitchRecord* s, PropRecord*) {
    if (s->flags & SWITCH_DISABLED) return;
    switchToggle(s);
}
