// Commands that raise, query and cancel the alarm of an alarm zone, open, close and lock
// doors, use and flag switches, and end the level.
#include "vm/vmalarmcmds.h"

#include "enemy/q7alarm.h"
#include "lv/lvservices.h"
#include "props/door.h"
#include "props/prop.h"
#include "props/switch.h"
#include "vm/vm.h"
#include "vm/vmint.h"
#include "world/pad.h"

namespace {

// All-ones word with two uses: the id popDoor falls back to, and the answer vmSwitchGetState
// pushes when there is no such switch. Read as a signed number it is -1.
constexpr u32 NONE = 0xFFFFFFFFu;
constexpr u32 SWITCH_SCRIPT_FLAG = 0x200;

// The fallback goes through u32 and back, so -1 comes out as -1.
i32 popInt(lvVm* vm, i32 fallback) { return static_cast<i32>(vmPopOr(vm, static_cast<u32>(fallback))); }

void vmAlarmIsRaised(lvVm* vm) { vmPush(vm, alarmIsRaised(vmZoneAlarm(popInt(vm, -1))) ? 1u : 0u); }

// Pops the zone, then the time. The negated comparison lets the exact moment count: with a time of
// 5.0, a stateTime of 5.0 pushes 1 and 4.9 pushes 0. A null zone pushes 0.
void vmAlarmIsOnFor(lvVm* vm) {
    const AlarmZone* z = vmZoneAlarm(popInt(vm, -1));
    const f32 time = vmPopFloat(vm, 0.0f);
    vmPush(vm, z && z->state == ALARM_RAISED && !(z->stateTime < time) ? 1u : 0u);
}

// Both words are popped before anything is checked, so a refused call uses up the same arguments
// as an accepted one. The pad argument is an id, which padFindIndexById turns into the index
// alarmTriggerAtPad takes; a negative index ends the command quietly.
void vmAlarmTrigger(lvVm* vm) {
    const bool haveZone = vmFrameWords(vm) > 0;
    const i32 zone = popInt(vm, -1);
    const bool havePad = vmFrameWords(vm) > 0;
    const i32 pad = popInt(vm, -1);
    if (!haveZone || !havePad || zone < 0 || pad < 0) return;
    const i32 index = padFindIndexById(pad);
    if (index >= 0) alarmTriggerAtPad(index, nullptr, vmZoneAlarm(zone));
}

void vmSetSubAlarmFlags(lvVm* vm) { vmSetClearSubAlarmFlags(vm, true); }
void vmClearSubAlarmFlags(lvVm* vm) { vmSetClearSubAlarmFlags(vm, false); }
void vmAlarmCancel(lvVm* vm) { alarmCancel(popInt(vm, 0)); }

PropRecord* popDoor(lvVm* vm) { return doorGetPropById(vmPopOr(vm, NONE)); }
void vmDoorOpen(lvVm* vm) {
    if (PropRecord* door = popDoor(vm)) doorOpen(door, 1);
}
void vmDoorClose(lvVm* vm) {
    if (PropRecord* door = popDoor(vm)) doorClose(door);
}
// doorClose has to run before the copy below: fraction takes whatever target holds at that moment,
// so copying first would freeze the door at its earlier target. A prop without a door record is
// left alone.
void vmDoorCloseLock(lvVm* vm) {
    PropRecord* door = popDoor(vm);
    DoorRecord* d = doorOf(door);
    if (!d) return;
    doorClose(door);
    d->fraction = d->target;  // its closed value: it is shut at the next door update
    door->frameFlags |= PROP_FRAME_RESET_DRAW_STATE;
}

// Only the switch and its action are tested. The character is handed on as popped, so an action
// function has to accept a null one.
void vmUseSwitch(lvVm* vm) {
    SwitchRecord* sw = switchGetById(popInt(vm, -1));
    PropRecord* chr = vmPopChrProp(vm);
    if (sw && sw->action) sw->action.get()(sw, chr);
}

void vmSwitchGetState(lvVm* vm) {
    const SwitchRecord* sw = switchGetById(popInt(vm, -1));
    vmPush(vm, sw ? static_cast<u32>(sw->on) : NONE);
}

// The second word has three outcomes: negative (also the fallback) leaves the flag alone, 0 clears
// it, a positive value sets it. With flags at 0x201, a 0 leaves 0x1; the other bits are kept.
void vmSwitchSetFlag(lvVm* vm) {
    SwitchRecord* sw = switchGetById(popInt(vm, -1));
    const i32 on = popInt(vm, -1);
    if (!sw || on < 0) return;
    if (on) sw->flags |= SWITCH_SCRIPT_FLAG;
    else sw->flags &= ~SWITCH_SCRIPT_FLAG;
}

void vmLevelCompleteCommand(lvVm*) { lvLevelComplete(); }
void vmLevelFailedCommand(lvVm*) { lvLevelFailed(); }

}  // namespace

// Zones share their numbering with the pad groups, so padGroupCount is the bound. With 12 groups,
// 0 to 11 are looked up, while 12 and -1 give null without reaching alarmZoneOfGroup.
AlarmZone* vmZoneAlarm(i32 zone) { return zone >= 0 && zone < padGroupCount() ? alarmZoneOfGroup(zone) : nullptr; }

void vmSetClearSubAlarmFlags(lvVm* vm, bool set) {
    const i32 zone = popInt(vm, -1);
    const u32 flags = vmPopOr(vm, 0);
    AlarmZone* z = vmZoneAlarm(zone);
    if (!z) {
        vmError(vm->id, "vmSetClearSubAlarmFlags can't modify sub alarm flags as zone '%s' isn't an alarm zone", "");
        return;
    }
    if (set) alarmSetZoneFlags(z, flags);
    else alarmClearZoneFlags(z, flags);
}

// Each index is the command number the function is bound to. The order in which a function pops
// its words is its argument order, so changing either one changes what existing scripts do.
void vmAlarmCommandsInstall() {
    struct Row {
        i32 index;
        VmCommandFn fn;
    };
    static const Row rows[] = {
        {177, vmAlarmIsRaised},      {178, vmAlarmIsOnFor},       {179, vmAlarmTrigger},   {180, vmSetSubAlarmFlags},
        {181, vmClearSubAlarmFlags}, {182, vmAlarmCancel},        {143, vmDoorOpen},       {144, vmDoorClose},
        {145, vmDoorCloseLock},      {369, vmUseSwitch},          {471, vmSwitchGetState}, {472, vmSwitchSetFlag},
        {319, vmLevelCompleteCommand}, {320, vmLevelFailedCommand},
    };
    for (const Row& r : rows) vmCommandInstall(r.index, r.fn);
}
