/*
 * Measures how far a moving object's model shifts between early updates, with its records drawn
 * from a fixed pool kept as a linked free list. The registered handlers take a slot when a prop is
 * created, refresh it on early update and put it back when the prop is freed. propVelReset must
 * run before the first create, because the list starts out null.
 */
#include "props/propvel.h"

#include "model/obinstance.h"
#include "platform/win32_log.h"
#include "props/prop.h"

#include <cstring>

namespace {
struct PropVelSlot {
    PropVelRecord record;
    PropVelSlot* nextFree;
};
PropVelSlot s_pool[PROPVEL_MAX];
PropVelSlot* s_free;
bool s_fullReported;
}  // namespace

void propVelMake() {
    propRegisterHandler(PROP_TYPE_MOVING, PROP_SLOT_CREATE, propVelCreate);
    propRegisterHandler(PROP_TYPE_MOVING, PROP_SLOT_FREE, propVelFree);
    propRegisterHandler(PROP_TYPE_MOVING, PROP_SLOT_EARLY_UPDATE, propVelUpdate);
}
void propvelMake() { propVelMake(); }

void propVelReset() {
    s_free = nullptr;
    // Linked from the last slot down, so slot 0 is handed out first.
    for (i32 i = PROPVEL_MAX - 1; i >= 0; --i) {
        s_pool[i].nextFree = s_free;
        s_free = &s_pool[i];
    }
    s_fullReported = false;
}

void propVelLevelEnd() { s_free = nullptr; }

u32 propVelCreate(PropRecord* prop, uptr) {
    if (!prop) return 0;
    if (!s_free) {
        if (!s_fullReported) logPrintf("prop: more than %d moving objects; the rest are not measured\n", PROPVEL_MAX);
        s_fullReported = true;
        prop->ext = nullptr;
        return 0;
    }
    PropVelSlot* s = s_free;
    s_free = s->nextFree;
    std::memset(&s->record, 0, sizeof s->record);
    prop->ext = &s->record;
    return 0;
}

u32 propVelFree(PropRecord* prop, uptr) {
    if (!prop || !prop->ext) return 0;
    auto* r = static_cast<PropVelRecord*>(prop->ext.get());
    // Only a record found in the pool goes back on the list.
    for (PropVelSlot& s : s_pool)
        if (&s.record == r) {
            s.nextFree = s_free;
            s_free = &s;
        }
    prop->ext = nullptr;
    return 0;
}

u32 propVelUpdate(PropRecord* prop, uptr) {
    auto* r = prop ? static_cast<PropVelRecord*>(prop->ext.get()) : nullptr;
    if (!r) return 0;
    std::memcpy(r->previous, r->position, sizeof r->position);
    const ModelInstance* in = prop->model.get();
    // Floats 12 to 14 are the first matrix's translation. Without matrices the position stays, so
    // delta becomes zero.
    if (in && in->boneMatrices) std::memcpy(r->position, in->boneMatrices.get() + 12, sizeof r->position);
    for (i32 k = 0; k < 3; ++k) r->delta[k] = r->position[k] - r->previous[k];
    return 0;
}

i32 propVelFreeCount() {
    i32 n = 0;
    for (const PropVelSlot* s = s_free; s; s = s->nextFree) ++n;
    return n;
}
