/*
 * Turns controller input into repeating direction keys and runs a small stack of menus rebuilt on
 * every update. A request to open a menu waits in the current record until the next update, which
 * opens it, reads the keys and lets the slots' definitions fill in their items from the top down,
 * passive ones last; drawing goes from the bottom up. The records point into static item areas and
 * level-memory slot blocks, so allocation and reset must come first. Value records stand apart: a
 * number with limits, a change callback and a text form.
 */
#include "frontend/frontendinput.h"

#include "core/ctrl.h"
#include "core/lang.h"
#include "core/mem.h"
#include "core/time.h"
#include "core/util.h"
#include "frontend/widget.h"
#include "game/game.h"
#include "platform/win32_dl.h"
#include "platform/win32_log.h"
#include "sound/music.h"

#include <cstring>

FrontendInput frontendInputs[FRONTEND_INPUT_COUNT];
FrontendInput* frontendInputCurrent = &frontendInputs[0];
i8 frontendRepeatCounters[FRONTEND_INPUT_COUNT][4] = {{8, 8, 8, 8}, {8, 8, 8, 8}, {8, 8, 8, 8}, {8, 8, 8, 8}};

namespace {

FrontendMenuItem s_itemAreas[FRONTEND_INPUT_COUNT][FRONTEND_MENU_ITEMS];
FrontendMenuSlot* s_blocks[FRONTEND_INPUT_COUNT];   // the level's slot blocks, kept over restarts
const void* s_currentMenu;                          // the menu being drawn or updated
bool s_selectLogged;
u32 s_fullLoggedFrame = ~0u;

// On these two levels the slots' items lie one after another in the area: 10 items and then 5 take
// places 0 to 9 and 10 to 14. On others the offset stays 0 and each build begins at the area's
// start.
bool sharesItemArea() {
    const i32 level = g_gameSetupCurrent.level;
    return level == LEVEL_MENUS || level == LEVEL_SPECIAL2;
}

FrontendMenuItem* areaEnd(const FrontendInput* r) { return r->itemArea ? r->itemArea.get() + FRONTEND_MENU_ITEMS : nullptr; }

void logOnce(bool* logged, const char* text) {
    if (!*logged) logPrintf("%s", text);
    *logged = true;
}

void processSlot(FrontendInput* r, FrontendMenuSlot* slot, u32* offset) {
    slot->flags |= FMS_PROCESSED;
    slot->items = r->itemArea ? r->itemArea.get() + *offset : nullptr;
    slot->itemCount = 0;
    const FrontendMenuDef* def = slot->def;
    if (def && def->build) {
        def->build(slot);
        // The menu built first takes the input: key state is cleared after its build, before the
        // slots below are built. Directions are dropped only for controllers below the player
        // count.
        ctrlClear(static_cast<i32>(r->controller));
        frontendInputConsumeKeys(r->controller);
    }
    // An item count past the area's end (set by a build itself) is cut back to it.
    const u32 room = FRONTEND_MENU_ITEMS - *offset;
    // The offset never exceeds 128, as each count is cut to the room left, so the subtraction
    // cannot wrap: after 100 items 28 remain.
    if (slot->itemCount > room) slot->itemCount = room;
    if (sharesItemArea()) *offset += slot->itemCount;
}

// The topmost slot not yet processed this frame; passive ones only when `passive`.
FrontendMenuSlot* nextSlot(FrontendInput* r, bool passive) {
    for (i32 i = static_cast<i32>(r->stackCount) - 1; i >= 0; --i) {
        FrontendMenuSlot* s = r->stack[i];
        if (!s || (s->flags & FMS_PROCESSED)) continue;
        if (!passive && (s->flags & FMS_PASSIVE)) continue;
        return s;
    }
    return nullptr;
}

}  // namespace

void frontendInputSelect(u32 controller) {
    if (controller >= static_cast<u32>(FRONTEND_INPUT_COUNT)) {
        logOnce(&s_selectLogged, "frontendInputSelect: no input record for that controller, the record stays\n");
        return;
    }
    frontendInputCurrent = &frontendInputs[controller];
}

void frontendInputAlloc() {
    // A new level's memory is fresh; a restart keeps it, and with it the blocks taken before.
    const bool restart = g_gameRestart != 0;
    if (!restart)
        for (FrontendMenuSlot*& b : s_blocks) b = nullptr;
    if (g_gameState == 0) return;
    const i32 players = g_gameSetupCurrent.playerCount;
    for (i32 c = 0; c < FRONTEND_INPUT_COUNT; ++c) {
        // Levels above 100 get a slot block for every controller; on others two players get blocks
        // 0 and 1, and the rest stay null, so no menu can be opened there.
        const bool wanted = g_gameSetupCurrent.level > 100 || c < players;
        if (!wanted) {
            s_blocks[c] = nullptr;
            continue;
        }
        if (!s_blocks[c]) s_blocks[c] = static_cast<FrontendMenuSlot*>(memAlloc(FRONTEND_SLOT_BLOCK_SIZE, MEM_LEVEL));
    }
    frontendInputReset();
}

void frontendInputReset() {
    // Wipes the pointers too, so both are attached again below; s_blocks lies outside the records
    // and survives this.
    std::memset(frontendInputs, 0, sizeof frontendInputs);
    s_currentMenu = nullptr;
    for (i32 c = 0; c < FRONTEND_INPUT_COUNT; ++c) {
        FrontendInput& r = frontendInputs[c];
        r.controller = static_cast<u32>(c);
        r.slotBlock = s_blocks[c];
        r.itemArea = s_itemAreas[c];
        if (s_blocks[c]) std::memset(s_blocks[c], 0, FRONTEND_SLOT_BLOCK_SIZE);
    }
    frontendInputCurrent = &frontendInputs[0];
    musicPlayNow(-1);
}

void frontendInputClearAll() {
    for (FrontendInput& r : frontendInputs) {
        r.stackCount = 0;
        r.pendingDef = nullptr;
    }
    std::memset(frontendInputs, 0, sizeof frontendInputs);
    frontendInputCurrent = &frontendInputs[0];
    s_currentMenu = nullptr;
}

void frontendInputReadKeys(u32 controller) {
    if (controller >= static_cast<u32>(FRONTEND_INPUT_COUNT)) return;
    // Keys come from the given controller but the result goes to the current record;
    // frontendInputUpdate passes that record's own number, which keeps the two together.
    FrontendInput* r = frontendInputCurrent;
    const i32 c = static_cast<i32>(controller);
    const f32 x = ctrlAxis(c, 1), y = ctrlAxis(c, 2);
    const u32 held = ctrlButtonsHeld(c);
    r->flags &= ~(FI_HELD_UP | FI_HELD_DOWN | FI_HELD_LEFT | FI_HELD_RIGHT);
    const bool active[4] = {(held & JOY_CURSOR_UP) || y > 0.5f, (held & JOY_CURSOR_DOWN) || y < -0.5f,
                            (held & JOY_CURSOR_LEFT) || x < -0.5f, (held & JOY_CURSOR_RIGHT) || x > 0.5f};
    const u32 heldBits[4] = {FI_HELD_UP, FI_HELD_DOWN, FI_HELD_LEFT, FI_HELD_RIGHT};
    const u32 fireBits[4] = {FI_UP, FI_DOWN, FI_LEFT, FI_RIGHT};
    i8* counters = frontendRepeatCounters[controller];
    // A free direction rests at 12, so the first call with it held makes 13 and fires at once. The
    // count then restarts from 0, so a held direction fires on calls 1, 14 and 27. From the
    // initial 8 it first fires on the fifth call. Each fire bit lasts one call.
    for (i32 d = 0; d < 4; ++d) {
        if (active[d]) {
            r->flags |= heldBits[d];
            ++counters[d];
        } else {
            counters[d] = 12;
        }
    }
    for (i32 d = 0; d < 4; ++d) {
        if (counters[d] >= 13) {
            counters[d] = 0;
            r->flags |= fireBits[d];
        } else {
            r->flags &= ~fireBits[d];
        }
    }
}

void frontendInputConsumeKeys(u32 controller) {
    if (controller >= static_cast<u32>(FRONTEND_INPUT_COUNT)) return;
    if (static_cast<i32>(controller) >= g_gameSetupCurrent.playerCount) return;
    frontendInputs[controller].flags &= ~(FI_UP | FI_DOWN | FI_LEFT | FI_RIGHT);
}

u32 frontendButtonsPressed(u32 controller) {
    if (guiContext()->flags & GUI_CONTEXT_KEYS_BLOCKED) return 0;
    if (controller >= static_cast<u32>(FRONTEND_INPUT_COUNT)) return 0;
    return ctrlButtonsPressed(static_cast<i32>(controller));
}

void frontendMenuRequestOpen(u32 slot, const FrontendMenuDef* def) {
    FrontendInput* r = frontendInputCurrent;
    // Only noted here: a second request before the next update replaces the first, and a null def
    // cancels it.
    r->pendingSlot = slot;
    r->pendingDef = def;
}

void frontendMenuInit(FrontendMenuSlot* slot, const FrontendMenuDef* def) {
    if (!slot) return;
    std::memset(slot, 0, sizeof(FrontendMenuSlot));
    slot->active = 1;
    slot->def = def;
    slot->cursor = def ? def->initialCursor : 0;
    if (def && def->open) def->open(slot);
}

void frontendInputUpdate() {
    FrontendInput* r = frontendInputCurrent;
    if (const FrontendMenuDef* def = r->pendingDef) {
        // Cleared before the open callback runs, so a request made by that callback is kept for
        // the next update.
        r->pendingDef = nullptr;
        const u32 at = r->pendingSlot;
        // A slot past the stack's top would leave a gap. With two open, 0 and 1 are replaced in
        // place, 2 is added on top, and 3 is refused.
        if (!r->slotBlock || at >= static_cast<u32>(FRONTEND_MENU_SLOTS) || at > r->stackCount) {
            logPrintf("frontendInputUpdate: controller %u cannot open a menu in slot %u (%u open)\n", r->controller,
                      at, r->stackCount);
        } else {
            FrontendMenuSlot* slot = r->slotBlock.get() + at;
            r->stack[at] = slot;
            if (at == r->stackCount) ++r->stackCount;
            frontendMenuInit(slot, def);
        }
    }
    frontendInputReadKeys(r->controller);
    if (r->stackCount == 0) return;
    for (u32 i = 0; i < r->stackCount; ++i)
        if (FrontendMenuSlot* s = r->stack[i]) s->flags = (s->flags & ~FMS_PROCESSED) | FMS_REBUILD;
    u32 offset = 0;
    for (;;) {
        FrontendMenuSlot* s = nextSlot(r, false);
        // Passive slots wait until no other is left, so the others see the keys first: a passive 2
        // over 1 and 0 gives the order 1, 0, 2.
        if (!s) s = nextSlot(r, true);
        if (!s) break;
        s_currentMenu = s;
        processSlot(r, s, &offset);
        if (r->stackCount == 0) break;
    }
}

FrontendMenuItem* frontendMenuAddItem(FrontendMenuSlot* slot) {
    FrontendInput* r = frontendInputCurrent;
    if (!slot || !slot->items) return nullptr;
    FrontendMenuItem* next = slot->items.get() + slot->itemCount;
    if (next >= areaEnd(r) || next < r->itemArea.get()) {
        if (s_fullLoggedFrame != stepTotal)
            logPrintf("frontendMenuAddItem: the %d menu items of controller %u are in use, items are dropped\n",
                      FRONTEND_MENU_ITEMS, r->controller);
        s_fullLoggedFrame = stepTotal;
        return nullptr;
    }
    std::memset(next, 0, sizeof(FrontendMenuItem));
    ++slot->itemCount;
    return next;
}

void frontendMenuDrawAll() {
    FrontendInput* r = frontendInputCurrent;
    const i32 blend = dlSetBlendMode(1);
    for (u32 i = 0; i < r->stackCount && i < static_cast<u32>(FRONTEND_MENU_SLOTS); ++i) {
        FrontendMenuSlot* s = r->stack[i];
        // Both bits are needed: a slot opened after the update's marking pass, by a build for
        // example, lacks FMS_REBUILD and waits for the next update.
        if (!s || (s->flags & (FMS_PROCESSED | FMS_REBUILD)) != (FMS_PROCESSED | FMS_REBUILD)) continue;
        const FrontendMenuDef* def = s->def;
        s_currentMenu = s;
        if (def && def->draw) def->draw(s);
        for (u32 k = 0; k < s->itemCount; ++k)
            if (FrontendMenuItem* it = s->items.get() + k; it->draw) it->draw(it);
        if (def && def->afterDraw) def->afterDraw(s);
    }
    dlSetBlendMode(blend);
}

FrontendMenuItem* frontendMenuFindItem(FrontendMenuSlot* slot, u16 id) {
    if (!slot || !slot->items) return nullptr;
    // The first match wins when ids repeat. The pointer is good only until the next update, which
    // builds the items again.
    for (u32 k = 0; k < slot->itemCount; ++k)
        if (slot->items[k].id == id) return &slot->items[k];
    return nullptr;
}

// ---- Value records -------------------------------------------------------------------------

void valueSet(ValueRecord* v, i32 x) {
    if (!v) return;
    const i32 old = v->value;
    const bool clamp = (v->flags & VALUE_CLAMP) != 0;
    // Without VALUE_CLAMP a value past one limit jumps to the other, by whatever distance: with 0
    // to 5, both 6 and 9 give 0, and -1 gives 5.
    if (x > v->max) x = clamp ? v->max : v->min;
    else if (x < v->min) x = clamp ? v->min : v->max;
    v->value = x;
    // Called even when the value is the same as before; a callback that needs a real change must
    // compare it with old.
    if (v->onChange) v->onChange(v, old);
}

const char* valueText(const ValueRecord* v) {
    if (!v) return "";
    if (const ValueChoice* c = v->choices; c && c[0].text) {
        // A value missing from the choices falls through to the number below.
        for (; c->text; ++c) {
            if (c->value != v->value) continue;
            if (c->text < static_cast<u32>(VALUE_TEXT_ID_LIMIT)) return textGet(static_cast<i32>(c->text));
            Ptr32<const char> p;
            p.setRaw(c->text);
            return p;
        }
    }
    const char* unit = v->unit;
    if (v->flags & VALUE_FIXED) {
        // The low 16 bits are the fraction: 98304 gives 1.5 and the text 1.500.
        const f64 f = static_cast<f64>(v->value) * (1.0 / 65536.0);
        return unit ? strFormat("%.3f %s", f, unit) : strFormat("%.3f", f);
    }
    return unit ? strFormat("%d %s", v->value, unit) : strFormat("%d", v->value);
}
