/*
 * Routes questions and events from doors, switches, terminals and characters to the current
 * level's row of function pointers. The row is looked up afresh on each call, so a change of
 * running level or override takes effect at once. Door notices and the switch sound are prefilled
 * with a default that the level may overwrite through a pointer; the other queries return the
 * level's answer outright, or a fixed fallback.
 */
#include "levels/lvhooks.h"

#include "game/game.h"
#include "levels/lv60.h"

namespace {

// Each level adds its row as its module is built.
const LevelHooks* const LEVEL_HOOKS[] = {
    &g_lv60Hooks,
};

// Starts null as a static, so the table answers until an override is set. Only the pointer is
// kept: the row must outlive its use.
const LevelHooks* s_override;

}  // namespace

const LevelHooks* levelHooks() {
    // An override wins whatever its own level number says.
    if (s_override) return s_override;
    for (const LevelHooks* h : LEVEL_HOOKS)
        if (h->level == g_gameRunningLevel) return h;
    return nullptr;
}

void levelHooksOverride(const LevelHooks* hooks) { s_override = hooks; }

u32 levelDoorLockedNotice(PropRecord* door, i32 reason, i32 buttonKind) {
    u32 notice = DOOR_NOTICE_LOCKED;
    // Reason 2 outranks the button kind: with kind 1 it still gives 570, while another reason
    // gives 567.
    if (reason == 2) notice = DOOR_NOTICE_REASON_2;
    else if (buttonKind == 1) notice = DOOR_NOTICE_BUTTON;
    else if (buttonKind == 2) notice = DOOR_NOTICE_BUTTON_ALT;
    const LevelHooks* h = levelHooks();
    // The hook is not passed buttonKind; it sees its effect only in the prefilled notice.
    if (h && h->doorLockedNotice) h->doorLockedNotice(door, reason, &notice);
    return notice;
}

u32 levelDoorUnlockNotice(PropRecord* door, i32 definition) {
    u32 notice = definition == 396 ? DOOR_NOTICE_UNLOCKED_396 : DOOR_NOTICE_UNLOCKED;
    const LevelHooks* h = levelHooks();
    if (h && h->doorUnlockNotice) h->doorUnlockNotice(door, &notice);
    return notice;
}

i32 levelSwitchUseSound(PropRecord* sw) {
    i32 sound = SWITCH_USE_SOUND;
    const LevelHooks* h = levelHooks();
    if (h && h->switchUseSound) h->switchUseSound(sw, &sound);
    return sound;
}

i32 levelSwitchKeypad(void* sw, u32 event) {
    const LevelHooks* h = levelHooks();
    return h && h->switchKeypad ? h->switchKeypad(sw, event) : 1;
}

void levelDoorClosedHook(PropRecord* door) {
    const LevelHooks* h = levelHooks();
    if (h && h->doorClosed) h->doorClosed(door);
}

void levelItemTakenHook(PropRecord* pickup) {
    const LevelHooks* h = levelHooks();
    if (h && h->itemTaken) h->itemTaken(pickup);
}

void levelChrRemove(PropRecord* chr) {
    const LevelHooks* h = levelHooks();
    if (h && h->chrRemove) h->chrRemove(chr);
}

PropRecord* levelEvictCandidate() {
    const LevelHooks* h = levelHooks();
    return h && h->evictCandidate ? h->evictCandidate() : nullptr;
}

// With no hook, *record stays unwritten, so check for 0 before reading it.
i32 levelFollowRecord(PropRecord* chr, u32* record) {
    const LevelHooks* h = levelHooks();
    return h && h->followRecord ? h->followRecord(chr, record) : 0;
}

i32 levelGeneratorActive(u32 generator) {
    const LevelHooks* h = levelHooks();
    return h && h->generatorActive ? h->generatorActive(generator) : 1;
}

void levelPlayerProximity(PropRecord* player) {
    const LevelHooks* h = levelHooks();
    if (h && h->playerProximity) h->playerProximity(player);
}

i32 levelTerminalPage(i32 page) {
    const LevelHooks* h = levelHooks();
    return h && h->terminalPage ? h->terminalPage(page) : page;
}

i32 levelTerminalLine(i32 line, u32 ask) {
    const LevelHooks* h = levelHooks();
    return h && h->terminalLine ? h->terminalLine(line, ask) : 0;
}

void levelTerminalCall(PropRecord* terminal, i32 label) {
    const LevelHooks* h = levelHooks();
    if (h && h->terminalCall) h->terminalCall(terminal, label);
}

i32 levelTerminalTimer() {
    const LevelHooks* h = levelHooks();
    return h && h->terminalTimer ? h->terminalTimer() : 0;
}
