// Controller records: the pad map, button and axis readers, the per-tick update.
#include "core/ctrl.h"

#include <cstring>

#include "core/ctrlhooks.h"

CtrlRecord ctrlRecords[CTRL_RECORD_COUNT];
u32 ctrlPadMap[CTRL_PAD_COUNT] = {0, 1, 2, 3};

namespace {

// pad is not range-checked and must be 0..3. Two pads mapped to one record share everything,
// including consumed buttons.
CtrlRecord& padRecord(i32 pad) { return ctrlRecords[ctrlPadMap[pad]]; }

i32 signOf(f32 v) { return v < 0.0f ? -1 : 1; }

}  // namespace

u32 ctrlButtonsHeld(i32 pad) {
    const CtrlRecord& r = padRecord(pad);
    return r.held & ~r.consumed;
}

u32 ctrlButtonsPressed(i32 pad) { return padRecord(pad).pressed; }
u32 ctrlButtonsReleased(i32 pad) { return padRecord(pad).released; }

// pressed is cleared here because ctrlButtonsPressed does not look at consumed, as ctrlButtonsHeld
// does. released is left alone, so a consumed button still reports its release.
void ctrlConsumeButtons(i32 pad, u32 mask) {
    CtrlRecord& r = padRecord(pad);
    r.consumed |= mask;
    r.pressed &= ~mask;
}

// Bits above 0xFFFF, such as JOY_ESCAPE, stay readable.
void ctrlClear(i32 pad) {
    ctrlConsumeButtons(pad, CTRL_CLEAR_MASK);
    CtrlRecord& r = padRecord(pad);
    for (f32& a : r.axis) a = 0.0f;
}

void ctrlClearAxis(i32 pad, i32 axis) { padRecord(pad).axis[axis] = 0.0f; }

u32 ctrlAllConsumed(i32 pad) { return padRecord(pad).consumed == CTRL_CLEAR_MASK ? 1 : 0; }

void ctrlSetDeadZone(i32 pad, f32 value) { padRecord(pad).deadZone = value; }

// Stretches what lies outside the dead zone back to the full range, so there is no jump at its
// edge: with d = 0.25, 0.25 gives 0, 0.625 gives 0.5 and 1 gives 1. d must be below 1.
f32 ctrlDeadZoneRescale(f32 v, f32 d) {
    if (d <= 0.0f) return v;
    if (v < -d) return (v + d) / (1.0f - d);
    if (v <= d) return 0.0f;
    return (v - d) / (1.0f - d);
}

f32 ctrlAxisFiltered(i32 pad, i32 axis) {
    const CtrlRecord& r = padRecord(pad);
    return ctrlDeadZoneRescale(r.axis[axis], r.deadZone);
}

f32 ctrlAxis(i32 pad, i32 axis) {
    // The second stick is the mouse here: its values carry no dead zone.
    if (axis == 3 || axis == 4) return padRecord(pad).axis[axis];
    return ctrlAxisFiltered(pad, axis);
}

u32 ctrlAxisPast(i32 pad, i32 axis, f32 direction) {
    f32 v = ctrlAxis(pad, axis);
    f32 mag = v < 0.0f ? -v : v;
    return mag > 0.5f && signOf(v) == signOf(direction) ? 1 : 0;
}

i32 ctrlButtonAxis(i32 pad, u32 plusMask, u32 minusMask) {
    u32 held = ctrlButtonsHeld(pad);
    return ((held & plusMask) ? 1 : 0) - ((held & minusMask) ? 1 : 0);
}

f32 ctrlAxisWithButtons(i32 pad, i32 axis, u32 plusMask, u32 minusMask) {
    f32 v = ctrlAxis(pad, axis) + static_cast<f32>(ctrlButtonAxis(pad, plusMask, minusMask));
    if (v < -1.0f) return -1.0f;
    if (v > 1.0f) return 1.0f;
    return v;
}

// While rumble is not allowed a call stores 0, which also drops an earlier strength.
void ctrlSetRumble(i32 pad, i32 strength) {
    const u32* settings = ctrlHookProfileSettings();
    bool on = ctrlHookGameState() == 5 && settings && settings[CTRL_PROFILE_VIBRATION] != 0;
    padRecord(pad).rumble = on ? (strength < CTRL_RUMBLE_MAX ? strength : CTRL_RUMBLE_MAX) : 0;
}

i32 ctrlGetRumble(i32 pad) { return padRecord(pad).rumble; }

void ctrlMapPad(u32 logical, u32 record) {
    // An index out of range leaves the old mapping in place; a negative value converted to u32 is
    // refused too.
    if (logical >= static_cast<u32>(CTRL_PAD_COUNT) || record >= static_cast<u32>(CTRL_RECORD_COUNT)) return;
    ctrlPadMap[logical] = record;
}

void ctrlSetPadMap(u32 r0, u32 r1, u32 r2, u32 r3) {
    ctrlMapPad(0, r0);
    ctrlMapPad(1, r1);
    ctrlMapPad(2, r2);
    ctrlMapPad(3, r3);
}

void ctrlInit() {
    ctrlKeyInit();
    for (u32 i = 0; i < static_cast<u32>(CTRL_PAD_COUNT); ++i) ctrlPadMap[i] = i;
    std::memset(ctrlRecords, 0, sizeof ctrlRecords);
    // Has to follow the memset, which would otherwise leave a dead zone of 0 and so no filtering.
    for (CtrlRecord& r : ctrlRecords) r.deadZone = CTRL_DEAD_ZONE_DEFAULT;
    ctrlDemoReset();
}

void ctrlUpdate() {
    ctrlReadDevices();
    for (i32 i = 0; i < CTRL_PAD_COUNT; ++i) {
        CtrlRecord& r = ctrlRecords[i];
        // Consumption lasts one tick for records 0..3; the fifth record is not touched by this
        // loop.
        r.consumed = 0;
        ctrlBuildRecord(&r, i);
        if (r.active) ctrlHookButtonHistory(r.pressed, r.held);
    }
    ctrlHookInputFrame();
    // Runs last so that recorded input overwrites the device input. It also needs the freshly
    // built records, because it checks the real buttons of controller 0 for a break-in first.
    ctrlDemoPlayback();
}

void ctrlDebugBreak() {}
