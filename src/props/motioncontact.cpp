#include "props/motioncontact.h"

#include "props/prop.h"

#include <cmath>
#include <cstring>

namespace {
// Static storage keeps the records below 4 GiB, as their list links need.
MotionContact s_contacts[MOTION_CONTACT_MAX];
i32 s_free = -1;

constexpr u32 PROP_TYPE_CHARACTER = 8;
}  // namespace

void motionContactPoolClear() { s_free = -1; }
void motionContactPoolReset() { s_free = MOTION_CONTACT_MAX; }
i32 motionContactFreeCount() { return s_free; }

MotionContact* motionContactAlloc() {
    if (s_free <= 0) return nullptr;
    MotionContact* c = &s_contacts[--s_free];
    std::memset(c, 0, sizeof *c);
    return c;
}

void motionContactPush(MotionContactList* list, MotionContact* c) {
    if (!list || !c) return;
    c->next = list->head;
    list->head = c;
}

void motionContactInsertSorted(MotionContactList* list, MotionContact* c) {
    if (!list || !c) return;
    Ptr32<MotionContact>* at = &list->head;
    while (*at && !((*at)->normalSpeed > c->normalSpeed)) at = &(*at)->next;
    c->next = *at;
    *at = c;
}

// Kinds that depend on the bodies (two bodies, water parts, the anchor of a static contact)
// come with the bodies themselves; until then a contact is static or a character's.
void motionContactInit(MotionContact* c, const Vector3* point, const Vector3* normal, f32 normalSpeed, f32 depth,
                       i32 primitive, PropRecord* a, PropRecord* b, i32 otherPart) {
    if (!c) return;
    c->point = *point;
    c->normalSpeed = normalSpeed;
    c->depth = depth;
    c->primitive = static_cast<i16>(primitive);
    c->otherPart = otherPart;
    if (b && b->type == PROP_TYPE_CHARACTER) {
        Vector3 n = {-normal->x, -normal->y, -normal->z};
        const f32 l2 = n.x * n.x + n.y * n.y + n.z * n.z;
        if (l2 > 1e-7f) {
            const f32 s = 1.0f / std::sqrt(l2);
            n = {n.x * s, n.y * s, n.z * s};
        }
        c->normal = n;
        c->body = a;
        c->other = b;
        c->kind = 3;
        return;
    }
    c->normal = *normal;
    c->body = b;
    c->other = a;
    c->kind = (static_cast<u32>(primitive) & MOTION_PRIMITIVE_KIND4) ? 4 : 0;
}
