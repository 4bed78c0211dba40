// A character's carried items: 20 entries in two doubly linked lists (used and free); adding
// and removing are list splices, never allocations.
#include "character/chrrecord.h"

#include "core/time.h"
#include "fx/fxchr.h"
#include "game/game.h"
#include "hud/hudchr.h"
#include "lv/lvdesc.h"
#include "props/prop.h"
#include "props/pickup.h"
#include "props/propinstance.h"
#include "sound/sound.h"
#include "weapon/shot.h"
#include "weapon/shotprop.h"

#include <cfloat>
#include <cstring>

namespace {
// The prop type data of a carried object (kind word, id): a pickup carries its own kind and item
// id; the row of the prop item table belongs to the object core's item records, and until
// those exist other objects have kind 0, id 0 and no item has a row.
u32 propItemKind(const PropRecord* object) {
    const PickupRecord* r = pickupOf(object);
    return r ? r->kind : 0;
}
u32 propItemId(const PropRecord* object) {
    const PickupRecord* r = pickupOf(object);
    return r ? static_cast<u32>(r->id) : 0;
}
const void* propItemRow(u32) { return nullptr; }
// The drop limit of an item row (its float at word 19).
f32 itemDropLimit(const void* row) { return static_cast<const f32*>(row)[19]; }
// The attachment's type data word 16 comes with the attachment types: none exists yet.
u32 attachmentKind(const PropRecord*) { return 0; }

constexpr u32 OPTION_NO_UNARMED = 1u << 13;
constexpr u32 CHR_FLAG1_KEEP_WEAPONS = 1u << 26;
u32 optionWord() { return static_cast<u32>(g_gameSetupCurrent.word19); }

// The head passed in must belong to the list that holds the entry: for a first entry it is the
// head itself that gets rewritten.
void unlink(Ptr32<ChrInventoryEntry>& head, ChrInventoryEntry* e) {
    if (e->prev) e->prev->next = e->next.get();
    else head = e->next.get();
    if (e->next) e->next->prev = e->prev.get();
    e->prev = nullptr;
    e->next = nullptr;
}

// The entry must already be unlinked, because its old neighbours are not repaired here.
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

// Chains all entries in array order into the free list. Old contents and the cursor stay as they
// were, so a walk must start again with chrInventoryIterBegin.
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
    // A full inventory gives null, which callers must expect.
    if (!inv || inv->count >= CHR_INVENTORY_ENTRIES || !inv->freeHead) return nullptr;
    // Copied first, since unlink moves freeHead on. The entry still holds the values of its last
    // use until the caller fills it.
    ChrInventoryEntry* e = inv->freeHead;
    unlink(inv->freeHead, e);
    pushFront(inv->usedHead, e);
    ++inv->count;
    return e;
}

void chrInventoryFreeEntry(ChrInventory* inv, ChrInventoryEntry* entry) {
    // An entry that is not in the used list would corrupt both lists: refuse it.
    if (!inv || !entry || !inUsedList(inv, entry)) return;
    // Must precede the unlink, which clears next. Moving the cursor on lets a running walk survive
    // the removal of the entry it would return next.
    if (inv->cursor == entry) inv->cursor = entry->next.get();
    unlink(inv->usedHead, entry);
    pushFront(inv->freeHead, entry);
    --inv->count;
}

// Stores the pointer without looking for duplicates, so the same prop can take up several entries.
// Returns null when no entry is free.
void* chrInventoryAddProp(void* inventory, PropRecord* object) {
    ChrInventoryEntry* e = chrInventoryAllocEntry(static_cast<ChrInventory*>(inventory));
    if (!e) return nullptr;
    e->object = object;
    e->kind = propItemKind(object);
    e->id = propItemId(object);
    e->row = propItemRow(e->id);
    return e;
}

// Entries are pushed at the front, so among equals the most recently added is found;
// chrInventoryRemove therefore takes away just that one.
ChrInventoryEntry* chrInventoryFind(ChrInventory* inv, u32 kind, u32 id) {
    for (ChrInventoryEntry* e = inv->usedHead; e; e = e->next)
        if (e->kind == kind && e->id == id) return e;
    return nullptr;
}

void chrInventoryRemove(ChrInventory* inv, u32 kind, u32 id) {
    if (ChrInventoryEntry* e = chrInventoryFind(inv, kind, id)) chrInventoryFreeEntry(inv, e);
}

void chrInventoryIterBegin(ChrInventory* inv) { inv->cursor = inv->usedHead.get(); }

// Steps past the entry before returning it, so the caller may free it. The cursor lives in the
// inventory, which allows only one walk at a time.
ChrInventoryEntry* chrInventoryIterNext(ChrInventory* inv) {
    ChrInventoryEntry* e = inv->cursor;
    if (e) inv->cursor = e->next.get();
    return e;
}

// Adds to what the target already holds, and each push goes to the front, so A, B, C arrives as C,
// B, A. Props that find no free entry are left out silently.
void chrInventoryCopyProps(ChrInventory* from, ChrInventory* to) {
    for (ChrInventoryEntry* e = from->usedHead; e; e = e->next) chrInventoryAddProp(to, e->object);
}

void chrInventoryClear(ChrInventory* inv) {
    while (inv->usedHead) chrInventoryFreeEntry(inv, inv->usedHead);
}

// Drops the entries that hold a prop and keeps those without one. The props themselves are not
// freed.
void chrInventoryRemoveProps(ChrRecord* chr) {
    ChrInventory* inv = &chr->inventory;
    for (ChrInventoryEntry* e = inv->usedHead; e;) {
        // Read before the entry is freed, because freeing relinks it and the walk would carry on
        // through the free list.
        ChrInventoryEntry* next = e->next;
        if (e->object) chrInventoryFreeEntry(inv, e);
        e = next;
    }
}

void chrInventoryTick(ChrInventory* inv) {
    if (inv->timer <= 0.0f) return;
    // Counts down in seconds at 60 ticks each, so 30 ticks take off 0.5. The clamp below makes it
    // end at exactly 0.
    inv->timer -= static_cast<f32>(gameTicks) / 60.0f;
    if (inv->timer <= 0.0f) inv->timer = 0.0f;
}

u32 chrOwnsGun(const ChrRecord* chr, i32 row) { return row >= 0 && row < 23 ? chr->gunOwned[row] : 0; }

void chrTakeGun(ChrRecord* chr, i32 row) {
    if (row < 0 || row >= 23) return;
    // The gun in hand is swapped for row 0 before its ownership goes, and a player's menu follows.
    // Ammunition is not touched.
    if (chr->weapon == row) {
        chr->weapon = 0;
        if (chrIsPlayer(chr)) ingamemenuSelectWeapon(0);
    }
    chr->gunOwned[row] = 0;
}

void chrGiveGun(ChrRecord* chr, i32 row, i32 rounds, i32 select) {
    if (!chr || row < 0 || row >= HELD_WEAPONS) return;
    chr->gunOwned[row] = 1;
    // Rounds are added even when the gun was already owned.
    gunAddAmmo(chr, gunAmmoType(row), rounds);
    if (select) {
        chr->weapon = row;
        if (chrIsPlayer(chr)) ingamemenuSelectWeapon(row);
    }
    // A player's gun page is enabled whether or not the gun is selected.
    if (chrIsPlayer(chr)) pickupEnableGunPage(heldWeaponGun(row, 1));
}

// Only forgets what was carried: the entries return to the free list but no prop is freed.
// chrDropWeapons thus deals with items and guns before calling this.
void chrResetInventory(ChrRecord* chr) {
    chrInventoryReset(&chr->inventory);
    std::memset(chr->gunOwned, 0, sizeof chr->gunOwned);
    // Row 0 is owned from the start unless the option bit forbids it; it has to follow the memset
    // that clears every row.
    chr->gunOwned[0] = (optionWord() & OPTION_NO_UNARMED) ? 0 : 1;
    std::memset(chr->ammo, 0, sizeof chr->ammo);
    chr->weapon = chr->weapon2 = 0;
    gunChrHandReset(&chr->handA);
    gunChrHandReset(&chr->handB);
    chr->word3544 = 0;
}

void chrDropItems(ChrRecord* chr, f32 limit) {
    ChrInventory* inv = &chr->inventory;
    for (ChrInventoryEntry* e = inv->usedHead; e;) {
        ChrInventoryEntry* next = e->next;
        // Entries without a prop or an item row are passed over and stay in the list.
        if (e->object && e->row && limit <= itemDropLimit(e->row)) {
            // A player's item leaves the inventory without being dropped as a pickup.
            if (!chrIsPlayer(chr)) pickupDropFromHand(e->object, chr, nullptr);
            // The entry itself goes: another entry of the same kind and id is not this one.
            chrInventoryFreeEntry(inv, e);
        }
        e = next;
    }
}

void chrDropWeapons(ChrRecord* chr) {
    PropRecord* object = chr->obj.get();
    const f32 health = object ? object->health : 0.0f;
    // The exemption holds only for the living. A character without an object counts as health 0
    // and so loses its weapons.
    if (((chr->flags1 & CHR_FLAG1_KEEP_WEAPONS) || (chr->kind & 0x200)) && health > 0.0f) return;
    for (ChrGunHand* hand : {&chr->handA, &chr->handB}) {
        if (hand->gun == -1) continue;
        if (hand->fireSound > 0) soundStop(static_cast<SoundHandle>(hand->fireSound));
        hand->fireSound = 0;
        hand->pad3 = 0;
    }
    // The lowest finite float as limit lets every finite item limit pass.
    chrDropItems(chr, -FLT_MAX);
    gunUnload(chr, &chr->handB);
    gunUnload(chr, &chr->handA);
    const ChrSpawnDef* def = static_cast<const ChrSpawnDef*>(chr->def.get());
    // In game mode 2, players and characters with bit 30 in definition word 15 leave no gun
    // pickups behind. The gun props are freed all the same.
    const bool keepPickups =
        g_gameSetupCurrent.gameMode == 2 && (chrIsPlayer(chr) || (def && (def->w[15] & (1u << 30))));
    for (ChrGunHand* hand : {&chr->handB, &chr->handA}) {
        PropRecord* gun = hand->gunProp.get();
        if (!gun) continue;
        // The drop needs the gun prop, so it has to come before propFree.
        if (!keepPickups) pickupDropFromHand(gun, chr, hand);
        propFree(gun);
        hand->gunProp = nullptr;
    }
    // Comes last because it resets both hands and clears the ammunition that the steps above may
    // still work with.
    chrResetInventory(chr);
    chr->flags1 &= ~2u;
    shotForgetOwner16(chr);
}

void chrReleaseAttachments(ChrRecord* chr) {
    if (PropRecord* a = chr->attachment.get()) {
        const u32 kind = attachmentKind(a);
        // Kinds other than 0 and 1 are let go without being freed; the reference is cleared either
        // way.
        if (kind == 0 || kind == 1) propFree(a);
        chr->attachment = nullptr;
    }
    chr->timers[0] = 0.0f;
    if (chr->obj) shotDetachFromObject(chr->obj.get());
    fxChrClear(chr);
}

void* chrGetInventory(PropRecord* chrProp) {
    ChrRecord* chr = chrRecordOf(chrProp);
    // Points into the character's own record, so the caller must not free it or keep it longer
    // than the record.
    return chr ? &chr->inventory : nullptr;
}
