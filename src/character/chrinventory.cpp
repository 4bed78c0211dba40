// A character's carried items: 20 entries in two doubly linked lists (used and free); adding
// and removing are list splices, never allocations.
#include "character/chrrecord.h"

#include "core/time.h"
#include "props/prop.h"

namespace {
// The prop type data of a carried object (kind word, id) and its row of the prop item table
// belong to the object core's item records; until those exist an item has kind 0, id 0 and
// no row.
u32 propItemKind(const PropRecord*) { return 0; }
u32 propItemId(const PropRecord*) { return 0; }
const void* propItemRow(u32) { return nullptr; }

void unlink(Ptr32<ChrInventoryEntry>& head, ChrInventoryEntry* e) {
    if (e->prev) e->prev->next = e->next.get();
    else head = e->next.get();
    if (e->next) e->next->prev = e->prev.get();
    e->prev = nullptr;
    e->next = nullptr;
}

void pushFront(Ptr32<ChrInventoryEntry>& head, ChrInventoryEntry* e) {
    e->prev = nullptr;
    e->next = head.get();
    if (head) head->prev = e;
    head = e;
}

bool inUsedList(const ChrInventory* inv, const ChrInventoryEntry* entry) {
    for (const ChrInventoryEntry* e = inv->usedHead; e; e = e->next)
        if (e == entry) return true;
    return false;
}
}  // namespace

void chrInventoryReset(ChrInventory* inv) {
    inv->count = 0;
    inv->timer = 0.0f;
    inv->usedHead = nullptr;
    for (i32 i = 0; i < CHR_INVENTORY_ENTRIES; ++i) {
        ChrInventoryEntry& e = inv->entries[i];
        e.prev = i > 0 ? &inv->entries[i - 1] : nullptr;
        e.next = i + 1 < CHR_INVENTORY_ENTRIES ? &inv->entries[i + 1] : nullptr;
    }
    inv->freeHead = &inv->entries[0];
}

ChrInventoryEntry* chrInventoryAllocEntry(ChrInventory* inv) {
    if (!inv || inv->count >= CHR_INVENTORY_ENTRIES || !inv->freeHead) return nullptr;
    ChrInventoryEntry* e = inv->freeHead;
    unlink(inv->freeHead, e);
    pushFront(inv->usedHead, e);
    ++inv->count;
    return e;
}

void chrInventoryFreeEntry(ChrInventory* inv, ChrInventoryEntry* entry) {
    // An entry that is not in the used list would corrupt both lists: refuse it.
    if (!inv || !entry || !inUsedList(inv, entry)) return;
    if (inv->cursor == entry) inv->cursor = entry->next.get();
    unlink(inv->usedHead, entry);
    pushFront(inv->freeHead, entry);
    --inv->count;
}

void* chrInventoryAddProp(void* inventory, PropRecord* object) {
    ChrInventoryEntry* e = chrInventoryAllocEntry(static_cast<ChrInventory*>(inventory));
    if (!e) return nullptr;
    e->object = object;
    e->kind = propItemKind(object);
    e->id = propItemId(object);
    e->row = propItemRow(e->id);
    return e;
}

ChrInventoryEntry* chrInventoryFind(ChrInventory* inv, u32 kind, u32 id) {
    for (ChrInventoryEntry* e = inv->usedHead; e; e = e->next)
        if (e->kind == kind && e->id == id) return e;
    return nullptr;
}

void chrInventoryRemove(ChrInventory* inv, u32 kind, u32 id) {
    if (ChrInventoryEntry* e = chrInventoryFind(inv, kind, id)) chrInventoryFreeEntry(inv, e);
}

void chrInventoryIterBegin(ChrInventory* inv) { inv->cursor = inv->usedHead.get(); }

ChrInventoryEntry* chrInventoryIterNext(ChrInventory* inv) {
    ChrInventoryEntry* e = inv->cursor;
    if (e) inv->cursor = e->next.get();
    return e;
}

void chrInventoryCopyProps(ChrInventory* from, ChrInventory* to) {
    for (ChrInventoryEntry* e = from->usedHead; e; e = e->next) chrInventoryAddProp(to, e->object);
}

void chrInventoryClear(ChrInventory* inv) {
    while (inv->usedHead) chrInventoryFreeEntry(inv, inv->usedHead);
}

void chrInventoryRemoveProps(ChrRecord* chr) {
    ChrInventory* inv = &chr->inventory;
    for (ChrInventoryEntry* e = inv->usedHead; e;) {
        ChrInventoryEntry* next = e->next;
        if (e->object) chrInventoryFreeEntry(inv, e);
        e = next;
    }
}

void chrInventoryTick(ChrInventory* inv) {
    if (inv->timer <= 0.0f) return;
    inv->timer -= static_cast<f32>(gameTicks) / 60.0f;
    if (inv->timer <= 0.0f) inv->timer = 0.0f;
}

u32 chrOwnsGun(const ChrRecord* chr, i32 row) { return row >= 0 && row < 23 ? chr->gunOwned[row] : 0; }

void chrTakeGun(ChrRecord* chr, i32 row) {
    if (row < 0 || row >= 23) return;
    if (chr->weapon == row) chr->weapon = 0;  // the in-game menu's selection follows with the player code
    chr->gunOwned[row] = 0;
}

void* chrGetInventory(PropRecord* chrProp) {
    ChrRecord* chr = chrRecordOf(chrProp);
    return chr ? &chr->inventory : nullptr;
}
