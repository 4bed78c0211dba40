/*
 * Collects the touching points between moving bodies and the props, models and characters around
 * them, and turns them into a short list of contacts. The body pass and the character pass both
 * gather nearby props by room, run shape tests on them, and link the contacts found into the
 * caller's list. motionContactPost then thins that list, measures speeds, sets bounce, wakes
 * bodies and fills an array of pointers. Contacts come from one fixed pool, so a reset must come
 * before the first pass, and it puts every earlier contact pointer up for reuse.
 */
#include "props/motioncontact.h"

#include "bg/bg.h"
#include "character/chrrecord.h"
#include "core/geom.h"
#include "core/time.h"
#include "fx/water.h"
#include "model/ob.h"
#include "model/obcontact.h"
#include "model/obinstance.h"
#include "model/obspace.h"
#include "player/player.h"
#include "props/motionint.h"
#include "props/prop.h"
#include "props/propcontacts.h"

#include <cmath>
#include <cstring>

namespace {
// Static storage keeps the records below 4 GiB, as their list links need.
MotionContact s_contacts[MOTION_CONTACT_MAX];
// Both the number of contacts left and the index just above the next one to hand out; -1 until the
// first reset, which the allocator treats like an empty pool.
i32 s_free = -1;
}  // namespace

void motionContactPoolClear() { s_free = -1; }
// There is no way to give back a single contact: this makes all slots available at once. Lists
// built earlier must be dropped with it, since their records will be handed out again.
void motionContactPoolReset() { s_free = MOTION_CONTACT_MAX; }
i32 motionContactFreeCount() { return s_free; }

MotionContact* motionContactAlloc() {
    if (s_free <= 0) return nullptr;
    // Slots go out from the top down: after a reset the first call gives s_contacts[499] and the
    // 500th gives s_contacts[0].
    MotionContact* c = &s_contacts[--s_free];
    // Slots are reused after a reset, and motionContactInit leaves some fields alone, such as
    // bounce, next and, for most kinds, anchor. Clearing here keeps old values out of them.
    std::memset(c, 0, sizeof *c);
    return c;
}

// Adds at the head, so the list runs from the newest contact to the oldest.
void motionContactPush(MotionContactList* list, MotionContact* c) {
    if (!list || !c) return;
    c->next = list->head;
    list->head = c;
}

void motionContactInsertSorted(MotionContactList* list, MotionContact* c) {
    if (!list || !c) return;
    // Walks the links rather than the records, so inserting before the head needs no special case.
    // With keys -3, -1, 2 a new -1 passes the equal one and lands before 2.
    Ptr32<MotionContact>* at = &list->head;
    while (*at && !((*at)->normalSpeed > c->normalSpeed)) at = &(*at)->next;
    c->next = *at;
    *at = c;
}


// ---- Kinds -----------------------------------------------------------------------------------

namespace {
// False for a missing prop, instance or model and for a part number outside the model, so callers
// may pass any part.
bool isWaterPart(const PropRecord* a, i32 part) {
    const ModelInstance* in = a ? a->model.get() : nullptr;
    const ModelHeader* h = in ? in->model.get() : nullptr;
    if (!h || part < 0 || part >= h->partCount) return false;
    const u8 kind = obPart(h, part)->kind;
    return kind == 1 || kind == 2;
}
}  // namespace

// Fills a contact and picks its kind from what the two props are. Normally b is the body and a the
// thing touched. When b is a character the roles swap: a becomes the body, and the normal is
// turned round so that it still points towards the body. The bounce is left for motionContactPost.
void motionContactInit(MotionContact* c, const Vector3* point, const Vector3* normal, f32 normalSpeed, f32 depth,
                       i32 primitive, PropRecord* a, PropRecord* b, i32 otherPart) {
    if (!c) return;
    c->point = *point;
    c->normalSpeed = normalSpeed;
    c->depth = depth;
    c->primitive = static_cast<i16>(primitive);
    c->otherPart = otherPart;
    if (b && b->type == PROP_TYPE_CHARACTER) {
        Vector3 n = -*normal;
        const f32 l2 = dot(n, n);
        // A normal too short to scale is stored as it is, which avoids a division by nearly zero.
        if (l2 > 1e-7f) n = n * (1.0f / std::sqrt(l2));
        c->normal = n;
        c->body = a;
        c->other = b;
        c->kind = 3;
        return;
    }
    c->normal = *normal;
    c->body = b;
    c->other = a;
    // The order decides when several cases apply: water wins over the kind 4 bit, and that bit
    // wins over the touched prop having a motion record.
    if (otherPart >= 0 && isWaterPart(a, otherPart)) c->kind = 5;
    else if (static_cast<u32>(primitive) & MOTION_PRIMITIVE_KIND4) c->kind = 4;
    else if (motionOfProp(a)) c->kind = 1;
    else c->kind = 0;
    // Stores the point in the body's own frame, so it can be found again after the body has moved
    // or turned. Other kinds get no anchor here.
    if (c->kind == 0)
        if (const MotionRecord* r = motionOfProp(b)) c->anchor = invRot(r->orientation, *point - r->position);
}

// ---- Primitives of a body against one shape --------------------------------------------------

namespace {

// The order matters: collide adds these values to three times a model shape's kind, where 0 is a
// sphere, 1 a box and 2 a capsule, to choose its test.
enum class QueryShape { Sphere, Box, Capsule };

// One shape in world space. Spheres use radius, boxes half and capsules dims; frame is borrowed,
// and is null for the queries motionCollideSphere builds.
struct ShapeQuery {
    QueryShape shape;
    Vector3 centre;
    f32 radius;
    Vector3 half;
    CapsuleDims dims;
    const Matrix4* frame;
};

// Makes one contact per point, all sharing one normal. Points are four floats apart in pts, and
// the fourth is ignored.
i32 pushPoints(const f32* pts, const f32* depths, i32 n, const Vector3& normal, i32 primitive, PropRecord* a,
               PropRecord* b, MotionContactList* list) {
    i32 made = 0;
    for (i32 k = 0; k < n; ++k) {
        MotionContact* c = motionContactAlloc();
        // With the pool empty the remaining points get no contact; those already linked stay in
        // the list.
        if (!c) break;
        const Vector3 p = {pts[4 * k], pts[4 * k + 1], pts[4 * k + 2]};
        // Speed goes in as 0 because motionContactPost measures it after the list has been
        // reduced.
        motionContactInit(c, &p, &normal, 0.0f, depths[k], primitive, a, b, -1);
        motionContactPush(list, c);
        ++made;
    }
    return n;
}

// Tests the query against each shape of the body's selected parts. Whatever argument order a test
// needs, the normal is brought to run from the body's shape towards the query before contacts are
// made.
i32 collide(u32 handle, const ShapeQuery& q, i32 primitive, PropRecord* hitProp, MotionContactList* list) {
    MotionRecord* r = motionResolve(handle);
    PropRecord* a = motionGetProp(handle);
    const ModelInstance* in = a ? a->model.get() : nullptr;
    const ModelHeader* h = in ? in->model.get() : nullptr;
    if (!r || !h || !list) return 0;
    const Vector3 origin = motionModelOrigin(r);
    const Matrix4* frame = &r->orientation;
    i32 found = 0;
    i32 index = 0;
    for (i32 i = 0; i < h->partCount; ++i) {
        const ModelPart* part = obPart(h, i);
        const ModelShape* shapes = part->shapes.get();
        if (!obPartSelected(in, part)) {
            index += part->shapeCount > 0 ? part->shapeCount : 0;
            continue;
        }
        for (i32 k = 0; shapes && k < part->shapeCount; ++k, ++index) {
            const ModelShape& s = shapes[k];
            const Vector3 c = rot(*frame, mv(s.centre[0], s.centre[1], s.centre[2])) + origin;
            const Vector3 half = {s.size[0], s.size[1], s.size[2]};
            const CapsuleDims dims = {s.size[0], s.size[1]};
            f32 pts[4 * 8], depths[8];
            Vector3 p, n;
            f32 d;
            i32 got = 0;
            bool negate = false;
            // Body shape and query shape form one number from 0 to 8: a box (1) against a capsule
            // query (2) is 1 * 3 + 2 = 5. Cases 4, 5 and 7 can give several points and push them
            // themselves; the others give one point and go on below.
            switch (s.kind * 3 + static_cast<u32>(q.shape)) {
            case 0: got = geomSphereSphere(&q.centre, q.radius, &c, s.size[0], &p, &n, &d); break;
            // Here the body's shape is the sphere and the query the box, the reverse of case 3, so
            // the normal comes out the other way and has to be negated. Case 2 mirrors case 6
            // likewise.
            case 1: got = geomSphereBox(&c, s.size[0], &q.centre, &q.half, q.frame, &p, &n, &d), negate = true; break;
            case 2: got = geomSphereCapsule(&c, s.size[0], &q.centre, &q.dims, q.frame, &p, &n, &d), negate = true; break;
            case 3: got = geomSphereBox(&q.centre, q.radius, &c, &half, frame, &p, &n, &d); break;
            case 4:
                got = geomBoxBox(&c, &half, frame, &q.centre, &q.half, q.frame, pts, &n, depths, 8, 4);
                found += pushPoints(pts, depths, got, n, primitive, a, hitProp, list);
                continue;
            case 5:
                got = geomCapsuleBox(&c, &half, frame, &q.centre, &q.dims, q.frame, pts, &n, depths, 4, 4);
                found += pushPoints(pts, depths, got, n, primitive, a, hitProp, list);
                continue;
            case 6: got = geomSphereCapsule(&q.centre, q.radius, &c, &dims, frame, &p, &n, &d); break;
            case 7:
                // The box test's normal runs from the box (the query) to the capsule: turned
                // so that it points from the body towards the query, as every other pair does.
                got = geomCapsuleBox(&q.centre, &q.half, q.frame, &c, &dims, frame, pts, &n, depths, 8, 4);
                found += pushPoints(pts, depths, got, -n, primitive, a, hitProp, list);
                continue;
            case 8: got = geomCapsuleCapsule(&c, &dims, frame, &q.centre, &q.dims, q.frame, &p, &n, &d); break;
            default: continue;
            }
            if (!got) continue;
            if (negate) n = -n;
            // Padded to four floats because pushPoints reads points at that spacing.
            const f32 one[4] = {p.x, p.y, p.z, 0.0f};
            found += pushPoints(one, &d, 1, n, primitive, a, hitProp, list);
        }
    }
    return found;
}

}  // namespace

i32 motionCollideSphere(u32 handle, const Vector3* centre, f32 radius, i32 primitive, PropRecord* hitProp,
                        MotionContactList* list) {
    const ShapeQuery q = {QueryShape::Sphere, *centre, radius, {}, {}, nullptr};
    return collide(handle, q, primitive, hitProp, list) ? 1 : 0;
}

i32 motionCollideBox(u32 handle, const Vector3* centre, const Vector3* half, const Matrix4* frame, i32 primitive,
                     PropRecord* hitProp, MotionContactList* list) {
    const ShapeQuery q = {QueryShape::Box, *centre, 0.0f, *half, {}, frame};
    return collide(handle, q, primitive, hitProp, list);
}

i32 motionCollideCapsule(u32 handle, const Vector3* centre, const CapsuleDims* dims, const Matrix4* frame,
                         i32 primitive, PropRecord* hitProp, MotionContactList* list) {
    const ShapeQuery q = {QueryShape::Capsule, *centre, 0.0f, {}, *dims, frame};
    return collide(handle, q, primitive, hitProp, list);
}

i32 motionCanCollide(u32 otherHandle, u32 mask) {
    // No handle or no mask means no restriction. This lets motionBodyPass use the same call for
    // props without a motion record.
    if (!otherHandle || !mask) return 1;
    // The expired mark is taken off before the lookup, so a marked handle is judged by its body's
    // group as well. A handle that resolves to nothing gives 0.
    const MotionRecord* r = motionResolve(otherHandle & ~MOTION_EXPIRED_MARK);
    return r && (r->groupBits & mask) ? 1 : 0;
}

// ---- The body pass ---------------------------------------------------------------------------

namespace {

constexpr i32 GATHER_MAX = 20;

bool roomInLevel(i32 room) { return room >= 1 && room <= 250; }

// Each primitive of the body in turn, as the query of `test`.
template <class Fn> void eachPrimitive(MotionRecord* r, PropRecord* prop, Fn test) {
    const ModelInstance* in = prop->model.get();
    const ModelHeader* h = in ? in->model.get() : nullptr;
    if (!h) return;
    const Vector3 origin = motionModelOrigin(r);
    // Counts shapes over the whole model, skipped parts included, so a shape keeps its number
    // whichever parts are selected. With parts of 2, 3 and 1 shapes and the middle one unselected,
    // test sees 0, 1 and 5.
    i32 index = 0;
    for (i32 i = 0; i < h->partCount; ++i) {
        const ModelPart* part = obPart(h, i);
        const ModelShape* shapes = part->shapes.get();
        const bool selected = obPartSelected(in, part);
        for (i32 k = 0; shapes && k < part->shapeCount; ++k, ++index) {
            if (!selected) continue;
            const ModelShape& s = shapes[k];
            ShapeQuery q;
            // Any kind other than 0 or 1 is treated as a capsule.
            q.shape = s.kind == 0 ? QueryShape::Sphere : s.kind == 1 ? QueryShape::Box : QueryShape::Capsule;
            q.centre = rot(r->orientation, mv(s.centre[0], s.centre[1], s.centre[2])) + origin;
            q.radius = s.size[0];
            q.half = mv(s.size[0], s.size[1], s.size[2]);
            q.dims = {s.size[0], s.size[1]};
            q.frame = &r->orientation;
            test(q, index);
        }
    }
}

// Picks one of three routes for the whole pair: body primitives when both props are flagged as
// having motion, the prop's static contacts when its definition or flags ask for them, and
// otherwise its model, if it has one. Each route gets prop as the hit prop, so the contacts belong
// to the body being tested.
void testAgainst(MotionRecord* r, PropRecord* prop, PropRecord* other, MotionContactList* list) {
    const MotionRecord* o = motionOfProp(other);
    const bool bodies = o && (prop->flags & PROP_FLAG_HAS_MOTION) && (other->flags & PROP_FLAG_HAS_MOTION);
    const bool staticProp = !bodies && ((propDefGetFlags(other->def) & 0x1000000u) ||
                                        (other->flags & PROP_FLAG_STATIC_CONTACTS));
    ModelInstance* in = other->model.get();
    eachPrimitive(r, prop, [&](const ShapeQuery& q, i32 index) {
        if (bodies) {
            const u32 h = o->handle;
            if (q.shape == QueryShape::Sphere) motionCollideSphere(h, &q.centre, q.radius, index, prop, list);
            else if (q.shape == QueryShape::Box) motionCollideBox(h, &q.centre, &q.half, q.frame, index, prop, list);
            else motionCollideCapsule(h, &q.centre, &q.dims, q.frame, index, prop, list);
        } else if (staticProp) {
            if (q.shape == QueryShape::Sphere) propContactsSphere(other, &q.centre, q.radius, index, prop, list);
            else if (q.shape == QueryShape::Box) propContactsBox(other, &q.centre, &q.half, q.frame, index, prop, list);
            else propContactsCapsule(other, &q.centre, &q.dims, q.frame, index, prop, list);
        } else if (in) {
            if (q.shape == QueryShape::Sphere) obOverlapSphereModel(in, &q.centre, q.radius, index, prop, list, 1, 0x20000);
            else if (q.shape == QueryShape::Box) obBoxModel(in, &q.centre, &q.half, q.frame, index, prop, list, 1);
            else obCapsuleModel(in, &q.centre, &q.dims, q.frame, index, prop, list, 1);
        }
    });
}

}  // namespace

// Finds what one awake body touches. A body with a sleepCounter of 0 or less does no search of its
// own, but awake bodies can still find it.
void motionBodyPass(MotionRecord* r, MotionContactList* list) {
    PropRecord* prop = g_motion.props[motionIndex(r)];
    if (!prop || r->sleepCounter <= 0 || !roomInLevel(prop->room)) return;
    // These two bits stay off during the whole search and are put back on the last line. An early
    // return added in between would lose them.
    const u32 saved = prop->flags & 0x60u;
    prop->flags &= ~0x60u;
    list->flags[0] = (r->flags & MOTION_CTX_BYTE0) ? 1 : 0;
    list->flags[1] = (r->flags & MOTION_CTX_BYTE1) ? 1 : 0;
    const i32 roomCount = prop->roomCount > 0 ? (prop->roomCount < 10 ? prop->roomCount : 10) : 0;
    bool resident = false;
    // One room for which bgRoomGetProp answers is enough; if there is none, the body gets no
    // contacts this time.
    for (i32 k = 0; k < roomCount && !resident; ++k) resident = bgRoomGetProp(prop->rooms[k]) != nullptr;
    if (resident) {
        f32 box[6];
        boxReset(box);
        eachPrimitive(r, prop, [&](const ShapeQuery& q, i32) {
            // A box is bounded by half its diagonal, which holds at any rotation: half sizes 3, 4
            // and 12 give 13 on each axis.
            const f32 h = q.shape == QueryShape::Sphere ? q.radius : std::sqrt(dot(q.half, q.half));
            const f32 e = q.shape == QueryShape::Capsule ? std::sqrt(q.dims.radius * q.dims.radius +
                                                                     q.dims.halfHeight * q.dims.halfHeight)
                                                         : h;
            const Vector3 lo = q.centre - mv(e, e, e), hi = q.centre + mv(e, e, e);
            boxAddPoint(box, &lo);
            boxAddPoint(box, &hi);
        });
        PropRecord* found[GATHER_MAX];
        i32 n = 0;
        const u32 mask = (r->flags & MOTION_GATHER_72) ? 0x72u : 0x70u;
        // The count is passed back in for each room, so all rooms together share the 20 places.
        for (i32 k = 0; k < roomCount; ++k) n = propGatherInBox(prop->rooms[k], box, found, n, GATHER_MAX, mask);
        const i32 self = motionIndex(r);
        for (i32 k = 0; k < n; ++k) {
            PropRecord* other = found[k];
            // Cleared before any of the skips below, so no gathered prop leaves the loop still
            // marked.
            other->marks &= ~PROP_MARK_GATHERED;
            const MotionRecord* o = motionOfProp(other);
            // Keeps two awake bodies from being tested twice: between bodies 3 and 7 the pair is
            // left to the pass of 7. A sleeping body is tested whatever its index, as it makes no
            // pass. The equal index also keeps the body from meeting itself.
            if (o && motionIndex(o) >= self && o->sleepCounter > 0) continue;
            if (!motionCanCollide(o ? o->handle : 0, r->collideMask)) continue;
            testAgainst(r, prop, other, list);
        }
    }
    prop->flags |= saved;
}

// ---- The character pass ----------------------------------------------------------------------

namespace {

constexpr u32 CHR_GATHER_MASK = 0x7A;
constexpr u32 PROP_TYPE_PUSHED = 0x400000;
constexpr u32 PROP_FLAG_COLLIDES = 0x20;

// The props a character carries or wears: its attachment and what hangs on its model.
bool ownedBy(const PropRecord* p, const PropRecord* chrProp, const ChrRecord* chr) {
    // The parent must be non-null as well as equal: a prop with no parent would otherwise match a
    // character with no model.
    if (p == chr->attachment.get()) return true;
    const ModelInstance* parent = p->parentModel.get();
    return parent && parent == chrProp->model.get();
}

// Tests an upright box around one character against the bodies nearby. The character goes in as
// the hit prop, so for a prop of character type motionContactInit swaps the roles and the contact
// belongs to the pushed body.
void pushBodiesNear(ChrRecord* chr, MotionContactList* list) {
    PropRecord* chrProp = chr->obj.get();
    if (!chrProp || !(chrProp->flags & PROP_FLAG_COLLIDES)) return;
    const ChrBodyRow* row = chrBodyRow(chr->body);
    const f32 r = row->radius * 0.6f;
    f32 height = row->height;
    // A character owned by a player takes its height from the player record instead of the body
    // table.
    if (const PlayerRecord* pl = chrProp->ownerPlayer.get()) height = pl->standHeight;
    const Vector3 centre = {chrProp->position[0] + chrProp->centreOffset[0],
                            chrProp->position[1] + chrProp->centreOffset[1],
                            chrProp->position[2] + chrProp->centreOffset[2]};
    const f32 halfY = height * 0.5f - r + 0.1f;
    const f32 box[6] = {centre.x - r, centre.y - halfY, centre.z - r, centre.x + r, centre.y + halfY, centre.z + r};
    PropRecord* found[GATHER_MAX];
    i32 n = 0;
    const i32 roomCount = chrProp->roomCount > 0 ? (chrProp->roomCount < 10 ? chrProp->roomCount : 10) : 0;
    for (i32 k = 0; k < roomCount; ++k)
        n = propGatherInBox(chrProp->rooms[k], box, found, n, GATHER_MAX, CHR_GATHER_MASK);
    const Vector3 half = {r, height * 0.5f + r, r};
    // The box stays aligned with the world axes and does not turn with the character.
    static const Matrix4 identity = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
    for (i32 k = 0; k < n; ++k) {
        PropRecord* p = found[k];
        p->marks &= ~PROP_MARK_GATHERED;
        const MotionRecord* b = motionOfProp(p);
        if (!b || p == chrProp) continue;
        // A body whose handle carries the expired mark is only touched by a character that is
        // moving.
        if ((p->motion & MOTION_EXPIRED_MARK) && !(chr->speedNow > 0.0f)) continue;
        if (ownedBy(p, chrProp, chr)) continue;
        if (!(b->flags & MOTION_CHR_PUSHES) && p->type != PROP_TYPE_PUSHED) continue;
        if (p->flags & PROP_FLAG_HAS_MOTION) motionCollideBox(b->handle, &centre, &half, &identity, 0, chrProp, list);
        else if (ModelInstance* in = p->model.get()) obBoxModel(in, &centre, &half, &identity, 0, chrProp, list, 0);
    }
}

}  // namespace

void motionCharacterPass(MotionContactList* list) {
    ChrRecord* recs = chrRecords();
    const i32 count = recs ? chrRecordCount() : 0;
    for (i32 i = 0; i < count; ++i)
        if (recs[i].obj && chrIsLive(&recs[i])) pushBodiesNear(&recs[i], list);
}

// Velocity per second. Across the ground it comes from the distance really covered: 0.2 units over
// 2 ticks is 0.2 * 30 = 6. The vertical part comes from moveVelocity instead of the change in
// height.
Vector3 motionCharacterVelocity(const PropRecord* chrProp) {
    // Also guards the division below when no ticks have passed.
    if (!chrProp || gameTicks <= 0) return {0, 0, 0};
    const f32 k = 60.0f / static_cast<f32>(gameTicks);
    return {(chrProp->position[0] - chrProp->prevPosition[0]) * k, 60.0f * chrProp->moveVelocity[1],
            (chrProp->position[2] - chrProp->prevPosition[2]) * k};
}

// ---- Reduction and post-processing -----------------------------------------------------------

MotionContact* motionContactReduce(MotionContact* list) {
    // Compares contacts only within a run that shares one body, so contacts of that body further
    // on, past another body's, are not merged with these. The first contact of a run is never
    // dropped, hence the head stays the same. Dropped contacts leave the list but not the pool.
    for (MotionContact* c1 = list; c1; c1 = c1->next) {
        MotionContact* prev = c1;
        for (MotionContact* c2 = c1->next; c2 && c2->body == c1->body; c2 = prev->next) {
            const Vector3 d = c2->point - c1->point;
            const f32 nd = dot(c1->normal, c2->normal);
            bool drop = false;
            // 0.0025 is 0.05 squared.
            if (dot(d, d) < 0.0025f) {
                drop = true;
                // Normals (1, 0, 0) and (0.6, 0.8, 0) have a dot product of 0.6 and merge to about
                // (0.89, 0.45, 0); depths -0.01 and -0.03 give -0.03. Outside this range c1 stays
                // as it was. Later contacts are compared with the merged normal.
                if (nd > 0.0f && nd < 0.9999f) {
                    const Vector3 s = c1->normal + c2->normal;
                    const f32 l2 = dot(s, s);
                    if (l2 > 1e-7f) c1->normal = s * (1.0f / std::sqrt(l2));
                    if (c2->depth < c1->depth) c1->depth = c2->depth;
                }
            } else if (nd < -0.707f && dot(d, c1->normal) < 0.0f) {
                // Normals more than about 135 degrees apart, with c2 behind c1's plane: c1 facing
                // up at height 0 removes a contact facing down at height -0.2.
                drop = true;
            }
            // After a drop prev stays put, since its next link already leads to the following
            // contact.
            if (drop) prev->next = c2->next;
            else prev = c2;
        }
    }
    return list;
}

// Finishes the contacts and returns how many pointers went into out. These point into the pool, so
// they last only until it is reset. Contacts whose body no longer has a motion record are skipped.
i32 motionContactPost(MotionContactList* list, MotionContact** out, i32 max) {
    list->head = motionContactReduce(list->head);
    i32 n = 0;
    for (MotionContact* c = list->head; c; c = c->next) {
        MotionRecord* b = motionOfProp(c->body);
        if (!b) continue;
        Vector3 rel;
        // Measured before the switch, because the resting test for two bodies depends on it.
        c->normalSpeed = motionContactRelVel(c, &rel);
        switch (c->kind) {
        case 1: {
            MotionRecord* o = motionOfProp(c->other);
            if (o && o->sleepCounter < 0 && b->sleepCounter < 10 && c->normalSpeed > -0.1f) {
                // A body at rest on a sleeping one leans on it as on the ground: waking it would
                // have the two wake each other in turn, and a stack would never sleep.
                c->kind = 0;
                // motionContactInit gives an anchor only to kind 0, so a contact changed to that
                // kind needs one now.
                c->anchor = invRot(b->orientation, c->point - b->position);
                c->bounce = b->restitution;
            } else if (o) {
                motionWake(o->handle);
                // The counter has to be above 0 for motionBodyPass to search for this body.
                if (o->sleepCounter < 1) o->sleepCounter = 1;
                // The less bouncy body decides: 0.2 against 0.5 gives 0.2.
                c->bounce = b->restitution < o->restitution ? b->restitution : o->restitution;
            } else {
                c->bounce = b->restitution;
            }
            break;
        }
        case 3:
            // This flag only stops the waking and the disturbed mark; the contact itself is still
            // passed on.
            if (!(b->flags & MOTION_CHR_IGNORES)) {
                motionWake(b->handle);
                if (c->other && c->other->ownerPlayer) b->flags |= MOTION_DISTURBED;
            }
            c->bounce = 0.25f;
            break;
        case 5:
            // Limits splashes per body, so several water contacts in one go make a single splash.
            // One at tick 1000 stores 1120, and the next can come at 1121.
            if (b->nextSplashFrame < static_cast<i32>(gameLevelTicks)) {
                f32 s2 = 0.0f;
                for (i32 axis = 0; axis < 3; ++axis) {
                    const Vector3 ax = {b->orientation.m[4 * axis], b->orientation.m[4 * axis + 1],
                                        b->orientation.m[4 * axis + 2]};
                    const f32 half = (&b->boxHalf.x)[axis];
                    // Each half size counts less the closer its axis lies to the surface normal. A
                    // box with half sizes 1, 2 and 3 whose second axis is along the normal gives
                    // 1, 0 and 3, so a size of about 3.16.
                    const f32 v = (1.0f - std::fabs(dot(ax, c->normal))) * half;
                    s2 += v * v;
                }
                fxWaterSplash(&c->point, &b->velocity, std::sqrt(s2));
                b->nextSplashFrame = static_cast<i32>(gameLevelTicks) + 120;
            }
            c->bounce = b->restitution;
            break;
        default: c->bounce = b->restitution; break;
        }
        // Runs once kind, speed and bounce are settled, and before the contact is handed out.
        if (b->contactCallback) b->contactCallback(c->body, c, c->normalSpeed);
        // A full array does not end the loop: later contacts still wake bodies, splash and reach
        // their callbacks.
        if (n < max) out[n++] = c;
    }
    return n;
}
