// The object core's registry side: per-type handlers, module hooks, per-prop callback slots
// with the lists they keep, walks that survive frees, look-ups and the definition accessors.
#include "props/body.h"
#include "props/propint.h"

#include "core/preload.h"
#include "game/game.h"
#include "game/gameticks.h"
#include "model/ob.h"
#include "model/obinstance.h"
#include "platform/win32_log.h"
#include "props/cupboard.h"
#include "props/door.h"
#include "props/flock.h"
#include "props/partbreak.h"
#include "props/propfragment.h"
#include "props/propvel.h"
#include "props/watcher.h"

#include <cstring>

namespace {
// Routes events to objects in two ways: a handler table indexed by the type's bit and a slot
// number, and callbacks stored in the record itself. Setting a use, overlay or camera callback
// also enters the record in that slot's bounded list, so the lists follow the slots while changes
// go through propSetCallback. A walk over the active list claims a slot holding the record to
// visit next, which is what lets the current record be freed midway. The definition accessors
// answer 0 or null for an unknown definition.
PropTypeHandlerTable s_handlers;
PropModuleHookFn s_moduleHooks[3];

// An insertion-ordered list without duplicates. The array has one fixed size for all three lists,
// so max must not exceed PROP_USABLE_MAX.
struct PropList {
    PropRecord* items[PROP_USABLE_MAX];
    i32 count;
    i32 max;
    const char* name;
    // Set at the first refused add so that a full list is logged once; resetting the lists does
    // not clear it.
    bool reported;
};
PropList s_usable = {{}, 0, PROP_USABLE_MAX, "usable", false};
PropList s_overlay = {{}, 0, PROP_OVERLAY_MAX, "overlay", false};
PropList s_camera = {{}, 0, PROP_CAMERA_LIST_MAX, "camera", false};

IterSlot s_iters[PROP_ITER_SLOTS];
bool s_iterReported;

PropList* propListOfSlot(i32 slot) {
    switch (slot) {
    case PROP_CALLBACK_USE: return &s_usable;
    case PROP_CALLBACK_OVERLAY: return &s_overlay;
    case PROP_CALLBACK_CAMERA: return &s_camera;
    // A slot without a list: its callback is stored in the record and nothing else has to follow.
    default: return nullptr;
    }
}

i32 propListFind(const PropList* l, const PropRecord* p) {
    for (i32 i = 0; i < l->count; ++i)
        if (l->items[i] == p) return i;
    return -1;
}

// On a full list the record is left out, although its callback is already stored; it is tried
// again when the callback is next set.
void propListAdd(PropList* l, PropRecord* p) {
    if (propListFind(l, p) >= 0) return;
    if (l->count >= l->max) {
        if (!l->reported) logPrintf("prop: the %s list is full (%d props)\n", l->name, l->max);
        l->reported = true;
        return;
    }
    l->items[l->count++] = p;
}

void propListRemove(PropList* l, const PropRecord* p) {
    const i32 at = propListFind(l, p);
    if (at < 0) return;
    // Closes the gap and keeps the order: with 5 entries and the one at 1 removed, the 3 behind it
    // move down. A loop by index that removes its current entry finds the following one at the
    // same index.
    std::memmove(&l->items[at], &l->items[at + 1], static_cast<size_t>(l->count - at - 1) * sizeof l->items[0]);
    --l->count;
}

PropRecord* propListGet(const PropList* l, i32 i) { return i >= 0 && i < l->count ? l->items[i] : nullptr; }

// The per-prop slot that stands in for a type slot: animation ended and bounds have their
// own numbers.
i32 propTypeSlotOf(i32 slot) {
    if (slot == PROP_CALLBACK_ANIM_ENDED) return PROP_SLOT_ANIM_ENDED;
    if (slot == PROP_CALLBACK_BOUNDS) return PROP_SLOT_BOUNDS;
    // Slots past the type table have no type handler and give -1. A negative slot would pass
    // through here, so propHasCallback checks the range first.
    return slot < PROP_TYPE_SLOTS ? slot : -1;
}

// Null stands both for a type or slot out of range and for an entry nobody registered.
PropTypeHandlerFn propHandler(u32 type, u32 slot) {
    const i32 row = propTypeRow(type);
    if (row < 0 || slot >= static_cast<u32>(PROP_TYPE_SLOTS)) return nullptr;
    return s_handlers.slots[row][slot].get();
}
}  // namespace

// ---- Registry -------------------------------------------------------------------------------

i32 propTypeRow(u32 type) {
    // A type is a single bit and its row is that bit's number: 1 gives row 0, 512 gives row 9.
    // Zero has no bit and the top bit is refused, so both give -1.
    if (type == 0 || (type & 0x80000000u)) return -1;
    i32 row = 0;
    while (type > 1) {
        type >>= 1;
        ++row;
    }
    return row;
}

// Empties the type table and the module hooks; callbacks stored in the records and the three lists
// stay as they are.
void propRegistryClear() {
    std::memset(&s_handlers, 0, sizeof s_handlers);
    for (PropModuleHookFn& h : s_moduleHooks) h = nullptr;
}

// A later registration for the same type and slot replaces the earlier one, and a null function
// removes it.
void propRegisterHandler(u32 type, u32 slot, PropTypeHandlerFn fn) {
    const i32 row = propTypeRow(type);
    if (row < 0 || slot >= static_cast<u32>(PROP_TYPE_SLOTS)) return;
    s_handlers.slots[row][slot] = fn;
}

bool propHasHandler(u32 type, u32 slot) { return propHandler(type, slot) != nullptr; }

PropTypeHandlerFn propGetHandler(u32 type, u32 slot) { return propHandler(type, slot); }

// The result tells whether a handler ran, not what it returned. A caller that needs the handler's
// own answer fetches it with propGetHandler, as propCallAnimEndHook does.
u32 propCallHandler(PropRecord* prop, u32 slot, uptr arg) {
    if (!prop) return 0;
    const PropTypeHandlerFn fn = propHandler(prop->type, slot);
    if (!fn) return 0;
    fn(prop, arg);
    return 1;
}

u32 propCallTypeHandler(u32 type, u32 slot, void* arg) {
    const PropTypeHandlerFn fn = propHandler(type, slot);
    if (!fn) return 0;
    // The handler is called for the type as a whole, so it receives a null prop and must not read
    // one.
    fn(nullptr, reinterpret_cast<uptr>(arg));
    return 1;
}

void propSetModuleHook(i32 slot, PropModuleHookFn fn) {
    if (slot >= 0 && slot < 3) s_moduleHooks[slot] = fn;
}

PropModuleHookFn propGetModuleHook(i32 slot) { return slot >= 0 && slot < 3 ? s_moduleHooks[slot] : nullptr; }

void propCallModuleHook(i32 slot, u32 arg) {
    if (slot >= 0 && slot < 3 && s_moduleHooks[slot]) s_moduleHooks[slot](arg);
}

// The full set-up: loads the definition table and allocates the pools. propModulesRestart only
// resets those pools and leaves the definition table alone.
void propModulesReset(u32) {
    propLoadDefTable();
    cupboardAlloc();
    flockPoolAlloc();
    doorPoolAlloc();
    bodyReset();
    propWatcherReset();
}

void propModulesRestart(u32) {
    cupboardReset();
    flockPoolReset();
    doorPoolReset();
    bodyReset();
    propWatcherRestart();
}

// ---- Per-prop callbacks ------------------------------------------------------------------------

void propSetCallback(PropRecord* p, i32 slot, PropCallbackFn fn) {
    if (!p || slot < 0 || slot >= PROP_CALLBACK_SLOTS) return;
    // Stamped on every accepted call, also when the callback is being removed.
    p->stampFrame = gameLevelTicks;
    p->callbacks[slot] = fn;
    // Replacing one callback by another keeps the record's place in the list, since the add
    // ignores a record already there.
    if (PropList* l = propListOfSlot(slot)) {
        if (fn) propListAdd(l, p);
        else propListRemove(l, p);
    }
}

PropCallbackFn propGetCallback(const PropRecord* p, i32 slot) {
    if (!p || slot < 0 || slot >= PROP_CALLBACK_SLOTS) return nullptr;
    return p->callbacks[slot].get();
}

// True also when only the type has a handler. propCallSlot looks at the record's own callback
// alone, so it can return 0 for a slot this function reports as filled.
bool propHasCallback(const PropRecord* p, i32 slot) {
    if (!p || slot < 0 || slot >= PROP_CALLBACK_SLOTS) return false;
    if (p->callbacks[slot]) return true;
    const i32 typeSlot = propTypeSlotOf(slot);
    return typeSlot >= 0 && propHasHandler(p->type, static_cast<u32>(typeSlot));
}

u32 propCallSlot(PropRecord* p, i32 slot, i32 arg) {
    const PropCallbackFn fn = propGetCallback(p, slot);
    if (!fn) return 0;
    fn(p, arg);
    return 1;
}

void propSetDamageHandler(PropRecord* p, PropDamageFn fn) {
    if (p) p->damageHandler = fn;
}
void propSetPointFn(PropRecord* p, PropPointFn fn) {
    if (!p) return;
    p->pointFn = fn;
    // Must follow the store, because the mark is worked out from the record's present words.
    propNotePoints(p);
}
void propSetDefaultPoint(PropRecord* p, i32 point) {
    if (!p) return;
    p->defaultPoint = point;
    propNotePoints(p);
}
void propNotePoints(const PropRecord* p) {
    // The subtraction is unsigned, so a record below the array wraps to a huge offset and the one
    // comparison refuses both sides. Records outside the array have no mark to update.
    const uptr at = reinterpret_cast<uptr>(p) - reinterpret_cast<uptr>(g_propPointMarks.records);
    if (at < PROP_RECORD_BYTES) g_propPointMarks.mark[at / sizeof(PropRecord)] = propPointMarkFromWords(p);
}

i32 propCameraListCount() { return s_camera.count; }
PropRecord* propCameraListGet(i32 i) { return propListGet(&s_camera, i); }
i32 propUsableListCount() { return s_usable.count; }
PropRecord* propUsableListGet(i32 i) { return propListGet(&s_usable, i); }
i32 propOverlayListCount() { return s_overlay.count; }
PropRecord* propOverlayListGet(i32 i) { return propListGet(&s_overlay, i); }

void propCallbackListsReset() {
    // Entries past the count are never handed out by propListGet, so the other two lists need only
    // their counts cleared. The callbacks in the records are untouched.
    std::memset(s_usable.items, 0, sizeof s_usable.items);
    s_usable.count = s_overlay.count = s_camera.count = 0;
}

// ---- Walks -------------------------------------------------------------------------------------

PropRecord* propActiveListHead() { return g_propCore.activeHead; }
void propActiveListSet(PropRecord* head) { g_propCore.activeHead = head; }

// Starts a walk and claims a slot, even when the active list is empty. Reaching null does not
// release the slot, so the caller must finish with propIterEnd however the walk stops.
PropRecord* propIterFirst(IterSlot** outSlot) {
    for (IterSlot& s : s_iters) {
        if (s.inUse) continue;
        s.inUse = 1;
        PropRecord* head = g_propCore.activeHead;
        // The follower is fetched before the head is handed out, so the caller may free the head
        // without losing its way.
        s.next = head ? head->next.get() : nullptr;
        if (outSlot) *outSlot = &s;
        return head;
    }
    // With all slots taken the caller gets null, as for an empty list; the null slot tells the two
    // apart.
    if (!s_iterReported) logPrintf("prop: no free walk slot (%d open)\n", PROP_ITER_SLOTS);
    s_iterReported = true;
    if (outSlot) *outSlot = nullptr;
    return nullptr;
}

PropRecord* propIterNext(IterSlot* slot) {
    if (!slot) return nullptr;
    PropRecord* p = slot->next.get();
    slot->next = p ? p->next.get() : nullptr;
    return p;
}

void propIterEnd(IterSlot* slot) {
    if (!slot) return;
    slot->next = nullptr;
    slot->inUse = 0;
}

// Call while the record's next is still valid. In A, B, C with A being visited, the slot holds B;
// unlinking B moves the slot on to C, so the walk never steps onto the freed record.
void propIterUnlink(PropRecord* prop) {
    if (!prop) return;
    for (IterSlot& s : s_iters)
        if (s.inUse && s.next.get() == prop) s.next = prop->next;
}

void propIterResetAll() { std::memset(s_iters, 0, sizeof s_iters); }
void propIterReleaseAll() {
    // The old next pointers may stay: unlinking ignores slots not in use, and propIterFirst
    // overwrites next when it claims one.
    for (IterSlot& s : s_iters) s.inUse = 0;
}

// ---- Look-ups -----------------------------------------------------------------------------------

i32 propCount() { return g_propCore.mark; }
i32 propCapacity() { return g_propCore.capacity; }

PropRecord* propGetByIndex(i32 i) {
    // Bounded by the capacity rather than the mark, so the record returned may not be live;
    // callers test that themselves.
    if (!g_propCore.records || i < 0 || i >= g_propCore.capacity) return nullptr;
    return &g_propCore.records[i];
}

PropRecord* propFindById(i32 id) {
    if (id < 0 || !g_propCore.records) return nullptr;
    // Tries the record whose index equals the id first, which saves the scan when the two agree. A
    // dead record or one with another levelId falls through to the scan.
    if (id < g_propCore.mark) {
        PropRecord* p = &g_propCore.records[id];
        if (propRecordLive(p) && p->levelId == id) return p;
    }
    for (i32 i = 0; i < g_propCore.mark; ++i) {
        PropRecord* p = &g_propCore.records[i];
        if (propRecordLive(p) && p->levelId == id) return p;
    }
    return nullptr;
}

// Both words must match; the first live match in array order is returned.
PropRecord* propFindChildByKey(i32 id, u32 key) {
    for (i32 i = 0; i < g_propCore.mark; ++i) {
        PropRecord* p = &g_propCore.records[i];
        if (propRecordLive(p) && p->word88 == id && p->word89 == key) return p;
    }
    return nullptr;
}

i32 propFindFreeId() {
    // Searches downward from the highest id and scans the records for each one tried, so the cost
    // grows with the number of ids taken at the top. With every id taken the answer is -1.
    for (i32 id = g_propCore.capacity - 1; id >= 0; --id) {
        bool taken = false;
        for (i32 i = 0; i < g_propCore.mark && !taken; ++i) {
            const PropRecord* p = &g_propCore.records[i];
            taken = propRecordLive(p) && p->levelId == id;
        }
        if (!taken) return id;
    }
    return -1;
}

// The upper bits give the index, and the whole handle must then equal the one stored in the
// record, so a handle kept after its record was reused fails. A failed handle is zeroed in the
// caller's variable, and later calls return at once.
PropRecord* propResolveHandle(u32* handle) {
    if (!handle || *handle == 0) return nullptr;
    // The index field reaches 1023 while the array holds fewer records.
    const u32 index = *handle >> PROP_HANDLE_SHIFT;
    if (g_propCore.records && index < static_cast<u32>(g_propCore.capacity) &&
        g_propCore.records[index].handle == *handle)
        return &g_propCore.records[index];
    *handle = 0;
    return nullptr;
}

PropRecord* propResolveHandle2(u32* handle) { return propResolveHandle(handle); }

// Works on a by-value copy, so a stale handle is not cleared for the caller.
PropRecord* propFindByHandle(u32 handle) { return propResolveHandle(&handle); }

void propSetObjFlags(PropRecord* p, u32 mask) {
    if (!p) return;
    if (p->model) p->model->partMask = mask;
    // Set even when the prop has no model and no mask was changed.
    p->frameFlags |= 0x80;
}
void propOrObjFlags(PropRecord* p, u32 mask) {
    if (!p) return;
    if (p->model) p->model->partMask |= mask;
    p->frameFlags |= 0x80;
}
void propClearObjFlags(PropRecord* p, u32 mask) {
    if (!p) return;
    if (p->model) p->model->partMask &= ~mask;
    p->frameFlags |= 0x80;
}

PropRecord* propListPop(PropRecord** head) {
    if (!head || !*head) return nullptr;
    PropRecord* p = *head;
    *head = p->next.get();
    // The popped record keeps its old next pointer.
    return p;
}

const void* propGetPartPointRow(const PropRecord* p, i32 part, i32 i) {
    const ModelHeader* h = p && p->model ? p->model->model.get() : nullptr;
    // The part must be checked before obPart looks it up, and the point index can be checked only
    // against that part's own count.
    if (!h || part < 0 || part >= h->partCount) return nullptr;
    const ModelPart* mp = obPart(h, part);
    if (!mp->points || i < 0 || i >= mp->pointCount) return nullptr;
    return &mp->points.get()[i];
}

// ---- Definitions -------------------------------------------------------------------------------

u32 propDefGetType(i32 definition) {
    const PropDef* d = propGetDef(definition);
    return d ? d->type : 0;
}
const char* propDefGetName(i32 definition) {
    const PropDef* d = propGetDef(definition);
    return d ? d->name.get() : nullptr;
}
const char* propDefGetModelId(i32 definition) {
    const PropDef* d = propGetDef(definition);
    return d ? d->modelName.get() : nullptr;
}
ModelHeader* propDefGetModel(i32 definition) {
    const PropDef* d = propGetDef(definition);
    return d ? d->model.get() : nullptr;
}
void propDefSetModel(i32 definition, ModelHeader* model) {
    if (PropDef* d = propGetDef(definition)) d->model = model;
}
u32 propDefGetFlags(i32 definition) {
    const PropDef* d = propGetDef(definition);
    return d ? d->defFlags : 0;
}
// Bits 16 to 23 of the flags: 0x00AB1234 gives 0xAB, and an unknown definition gives 0.
u32 propDefGetByte26(i32 definition) { return (propDefGetFlags(definition) >> 16) & 0xFF; }

void propPreloadDef(i32 definition) {
    const PropDef* d = propGetDef(definition);
    if (!d) return;
    // The flag holds back only the model; the sounds and break pieces below are still requested.
    if (!(d->defFlags & PROPDEF_FLAG_NO_PRELOAD) && d->modelName) {
        // Characters, weapons and room objects are read again at every restart.
        const u32 t = d->type;
        const bool reload = (t == 2 || t == 8 || t == 16 || t == 32) && g_gameState == 0;
        if (reload) preloadAddModelReload(d->modelName.get(), nullptr);
        else preloadAddModel(d->modelName.get(), nullptr);
    }
    propPreloadDefSounds(definition);
    partBreakPreloadSound(definition);
    propPreloadBreakPieces(definition);
}

namespace {
// The model is loaded once and kept in the definition, so later props share it. Null when there is
// no name or the load gives nothing.
ModelHeader* propDefLoadModel(PropDef* d) {
    if (!d->model && d->modelName) d->model = obLoad(d->modelName.get());
    return d->model.get();
}
void propGiveInstance(PropRecord* prop, PropDef* d) {
    if (!prop || !d->model) return;
    prop->model = obCreateInstance(prop, d);
    // Both start as the same instance.
    prop->baseModel = prop->model;
}
}  // namespace

void propModelLoadForChr(PropRecord* prop, i32 definition) {
    PropDef* d = propGetDef(definition);
    if (!d || !propDefLoadModel(d)) return;
    // A model whose bind pose the preload already converted keeps the character's set-up.
    const PreloadRequest* r = d->modelName ? preloadFindModel(d->modelName.get()) : nullptr;
    // The definition's model is loaded by now, but the prop gets no new instance and keeps
    // whatever model it had.
    if (r && (r->flags & PRELOAD_FLAG_BIND_POSE)) return;
    propGiveInstance(prop, d);
}

// A null prop is allowed: the definition's model is then loaded without an instance being made.
void propModelLoadForProp(PropRecord* prop, i32 definition) {
    PropDef* d = propGetDef(definition);
    if (!d || !propDefLoadModel(d)) return;
    propGiveInstance(prop, d);
    if (prop && prop->model && (d->defFlags & PROPDEF_FLAG_START_ANIM)) obInitAnim(prop->model, 1, 1.0f);
}

// ---- Level end --------------------------------------------------------------------------------

void propLevelEnd() {
    // On a restart the definition table is kept and neither the hook nor propVelLevelEnd runs.
    if (g_gameRestart) return;
    propDefTableForget();
    propCallModuleHook(2, 0);
    propVelLevelEnd();
}
