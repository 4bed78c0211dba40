// Switch services the level code calls.
#include "props/switch.h"

#include "props/prop.h"

void switchLockAction(SwitchRecord* sw) {
    if (sw) switchActDoorLock(sw, nullptr);
}

void switchClearKey(PropRecord* switchProp) {
    SwitchRecord* s = switchOf(switchProp);
    if (!s) return;
    // Switches can share an id, so the whole table is scanned. The callback and user below are
    // cleared on the given switch alone.
    for (i32 i = 0; i < switchCount(); ++i) {
        SwitchRecord* o = switchGetByIndex(i);
        if (o && o->id == s->id) o->keyItem = -1;
    }
    propSetCallback(switchProp, PROP_CALLBACK_LATE_TICK, nullptr);
    s->user = nullptr;
}
