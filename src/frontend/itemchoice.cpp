// The choices of an item, the current choice and its write-through to a bound variable.
#include "frontend/widget.h"

#include "core/gui.h"
#include "platform/win32_log.h"

#include <cstring>

// The pool search starts here. Taking an entry moves it just past that entry and freeing one
// lowers it, so no free entry lies below it.
i32 itemChoiceFirstFree;

namespace {

u32 s_choiceFullLogged = ~0u;   // the build in which the full pool was last logged

bool numeric(const WidgetItem* item) { return (item->valueFlags & WV_NUMERIC) != 0; }

// Bit 1 marks a choice that stepping passes over. An index with no choice counts as not skipped.
bool skipped(const WidgetItem* item, i32 index) {
    const ItemChoice* c = itemChoiceAt(item, index);
    return c && (c->flags & 1);
}

}  // namespace

ItemChoice* widgetAddChoice(const char* text) {
    WidgetItem* item = widgetCurrentItem();
    if (!item) return nullptr;
    ItemChoice* c = nullptr;
    for (i32 i = itemChoiceFirstFree; i < ITEM_CHOICE_POOL_SIZE; ++i)
        if (itemChoicePool[i].kind == 0) {
            c = &itemChoicePool[i];
            itemChoiceFirstFree = i + 1;
            break;
        }
    if (!c) {
        // Logged once per widgetBuildSerial value, however many choices fail to fit in that build.
        if (s_choiceFullLogged != widgetBuildSerial)
            logPrintf("widgetAddChoice: all %d choice entries are in use, the choice is not added\n",
                      ITEM_CHOICE_POOL_SIZE);
        s_choiceFullLogged = widgetBuildSerial;
        return nullptr;
    }
    // Clearing also sets next to null, which ends the list here; the non-zero kind that follows
    // marks the entry as taken.
    std::memset(c, 0, sizeof(ItemChoice));
    c->kind = ITEM_CHOICE_KIND;
    c->text = text;
    c->value = -1;
    if (!item->choices) {
        item->choices = c;
    } else {
        // Appending at the tail keeps the index of a choice equal to the order in which it was
        // added.
        ItemChoice* last = item->choices;
        while (last->next) last = last->next;
        last->next = c;
    }
    ++item->choiceCount;
    return c;
}

void itemFreeChoices(WidgetItem* item) {
    if (!item) return;
    for (ItemChoice* c = item->choices; c;) {
        // Read next before the entry is cleared, or the rest of the list would be lost and its
        // entries would stay in use.
        ItemChoice* next = c->next;
        std::memset(c, 0, sizeof(ItemChoice));
        const i32 slot = static_cast<i32>(c - itemChoicePool);
        if (slot < itemChoiceFirstFree) itemChoiceFirstFree = slot;
        c = next;
    }
    item->choices = nullptr;
    item->choiceCount = 0;
}

i32 itemChoicesInUse() {
    i32 n = 0;
    for (const ItemChoice& c : itemChoicePool) n += c.kind != 0;
    return n;
}

ItemChoice* itemChoiceAt(const WidgetItem* item, i32 n) {
    if (!item || n < 0) return nullptr;
    ItemChoice* c = item->choices;
    for (; c && n > 0; --n) c = c->next;
    return c;
}

// A numeric item keeps a number in choice, not a list index, so it has no current choice entry.
ItemChoice* itemCurrentChoice(const WidgetItem* item) {
    if (!item || numeric(item)) return nullptr;
    return itemChoiceAt(item, item->choice);
}

void itemSetChoice(WidgetItem* item, i32 index) {
    if (!item) return;
    item->choice = index;
    const ItemChoice* c = numeric(item) ? nullptr : itemChoiceAt(item, index);
    item->choiceValue = c ? c->value : -1;
    // A lastChoice of -1 means nothing has been set yet. The first value is recorded silently: no
    // sound, no write to the bound variable and no changeFn.
    if (item->lastChoice == -1) {
        item->initialChoice = item->lastChoice = index;
        return;
    }
    if (item->lastChoice == index) return;
    guiPlayUiSound(2);
    item->lastChoice = index;
    Widget* w = item->owner;
    // A closing widget no longer writes to the bound variable, but changeFn still runs. The write
    // comes first, so the callback sees the new value there.
    if (!widgetIsClosing(w) && (item->flags & WI_BOUND) && item->bound) *item->bound = index;
    if (item->changeFn) item->changeFn(w, item);
}

void itemNextChoice(WidgetItem* item) {
    if (!item || (item->flags & WI_GREYED)) return;
    if (numeric(item)) {
        const i32 next = item->choice + item->rangeStep;
        // A step past the end is refused, not clamped: with a maximum of 10 and a step of 4, the
        // value 8 stays 8.
        if (next <= item->rangeMax) itemSetChoice(item, next);
        return;
    }
    const i32 count = item->choiceCount;
    if (count <= 0) return;
    // An index outside the list (a stored setting past the choices) starts again at the first.
    const i32 start = item->choice >= 0 && item->choice < count ? item->choice : -1;
    i32 i = start < 0 ? 0 : (start + 1) % count;
    // Stops at a usable choice, back at the start, or after count tries. The count matters when
    // start is -1, which i can never equal.
    for (i32 steps = 1; skipped(item, i) && i != start && steps < count; ++steps) i = (i + 1) % count;
    // With every other choice skipped, the item keeps the one it had.
    if (skipped(item, i) && start >= 0) i = start;
    itemSetChoice(item, i);
}

void itemPrevChoice(WidgetItem* item) {
    if (!item || (item->flags & WI_GREYED)) return;
    if (numeric(item)) {
        const i32 next = item->choice - item->rangeStep;
        if (next >= item->rangeMin) itemSetChoice(item, next);
        return;
    }
    const i32 count = item->choiceCount;
    if (count <= 0) return;
    const i32 start = item->choice >= 0 && item->choice < count ? item->choice : -1;
    // Adding count keeps the left side of % from going negative: from 0 in a list of 3, (0 - 1 +
    // 3) % 3 gives 2.
    i32 i = start < 0 ? count - 1 : (start - 1 + count) % count;
    for (i32 steps = 1; skipped(item, i) && i != start && steps < count; ++steps) i = (i - 1 + count) % count;
    if (skipped(item, i) && start >= 0) i = start;
    itemSetChoice(item, i);
}

void itemBindIndex(i32* p) {
    WidgetItem* item = widgetCurrentItem();
    if (!item || !p) return;
    item->bound = p;
    item->flags |= WI_BOUND;
    // The variable's present value becomes the item's choice. On an item with no earlier choice
    // this is silent, so building a menu neither clicks nor calls changeFn.
    itemSetChoice(item, *p);
}

// Turns choice from a list index into a number for the other functions here. The current choice is
// not moved into the new range.
void itemSetRange(WidgetItem* item, i32 minimum, i32 maximum, i32 step) {
    if (!item) return;
    item->valueFlags |= WV_NUMERIC;
    item->rangeMin = minimum;
    item->rangeMax = maximum;
    item->rangeStep = step;
}
