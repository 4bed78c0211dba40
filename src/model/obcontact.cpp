/*
 * Finds where a sphere, swept sphere, box or capsule touches a model instance and puts the
 * contacts on a motion-contact list. The public queries fill one Query, and modelContacts carries
 * it from world space into object space and, on skinned models, into the bone space of each part.
 * A part with simple shapes is tested against those, any other through its collision tree down to
 * the polygons. Hits travel back to world space in addContact. obBoxBatches walks the same kind of
 * tree but collects the batches of the leaves it reaches, without making contacts.
 */
#include "model/obcontact.h"

#include "core/geom.h"
#include "fx/glass.h"
#include "model/obhit.h"
#include "model/obhitint.h"
#include "model/obinstance.h"
#include "player/player.h"
#include "props/motioncontact.h"
#include "props/prop.h"
#include "props/propmodel.h"
#include "props/propuse.h"

#include <cstring>

namespace {

enum class Shape { Sphere, Box, Capsule };

// A query shape in one space.
struct Query {
    // Decides which of the fields below count; the query builders leave the unused ones at zero.
    Shape shape;
    Vector3 centre;
    Vector3 delta;       // sphere only
    f32 radius;          // sphere
    Vector3 half;        // box
    CapsuleDims dims;    // capsule
    // The first three rows are the axes of the shape. Its position is held in centre, so queryIn
    // turns the rows and leaves the translation alone.
    Matrix4 frame;       // box and capsule
};

Query queryIn(const Query& q, const Matrix4* m) {
    // Radius, half extents and capsule dimensions are copied unchanged, so the result fits a
    // matrix without scale.
    Query out = q;
    out.centre = obPointIn(m, q.centre);
    out.delta = obVectorIn(m, q.delta);
    for (i32 i = 0; i < 3; ++i) {
        const Vector3 r = obVectorIn(m, Vector3{q.frame.m[4 * i], q.frame.m[4 * i + 1], q.frame.m[4 * i + 2]});
        out.frame.m[4 * i] = r.x;
        out.frame.m[4 * i + 1] = r.y;
        out.frame.m[4 * i + 2] = r.z;
    }
    return out;
}

// The geometry library's records of a query.
struct QueryRecords {
    // Just the record of the query's shape is filled by recordsOpen. The shape given to
    // recordsOverlap must be the same one, or it would read a record that was not set.
    SphereSweepQuery sphere;
    BoxQuery box;
    CapsuleQuery capsule;
};

void recordsOpen(QueryRecords* r, const Query& q) {
    switch (q.shape) {
    case Shape::Sphere: geomSphereSweepInit(&r->sphere, &q.centre, &q.delta, q.radius); break;
    case Shape::Box: geomBoxQueryInit(&r->box, &q.centre, &q.half, &q.frame); break;
    case Shape::Capsule: geomCapsuleQueryInit(&r->capsule, &q.centre, &q.dims, &q.frame); break;
    }
}

u32 recordsOverlap(const QueryRecords& r, Shape s, const f32 box[6]) {
    switch (s) {
    case Shape::Sphere: return geomSphereSweepOverlapsBox(&r.sphere, box);
    case Shape::Box: return geomBoxQueryOverlapsBox(&r.box, box);
    case Shape::Capsule: return geomCapsuleQueryOverlapsBox(&r.capsule, box);
    }
    return 0;
}

// State shared by the tests of one model query. The bone changes from part to part, while the
// list, the owner and the object space stay the same.
struct ContactRun {
    ModelInstance* instance;
    PropRecord* owner;
    PropRecord* other;
    MotionContactList* list;
    i32 kind;
    u32 excluded;        // sphere queries: materials sharing a bit are skipped
    const Matrix4* bone; // the part's bone space, or null
    const ObSpaces* spaces;
    // Raised by addContact and returned by modelContacts.
    i32 added;
};

// A contact found in part space goes out to the world and onto the list; false when the
// pool is empty.
bool addContact(ContactRun& run, Vector3 p, Vector3 n, f32 depth, i32 otherPart, bool byDepth) {
    MotionContact* c = motionContactAlloc();
    if (!c) return false;
    // Undoes the steps of modelContacts in reverse: first out of the bone, then out of the object.
    // Swapping them would apply the object matrix to a point still in bone space.
    if (run.bone) {
        p = obPointOut(run.bone, p);
        n = obVectorOut(run.bone, n);
    }
    if (run.spaces->hasMatrix) {
        p = obPointOut(&run.spaces->object, p);
        n = obVectorOut(&run.spaces->object, n);
    }
    motionContactInit(c, &p, &n, 0.0f, depth, run.kind, run.owner, run.other, otherPart);
    if (byDepth) {
        // Walks the links themselves, so inserting at the head needs no special case. Into depths
        // 1 and 3 a new 2 goes between them, and a second 3 goes after the first.
        Ptr32<MotionContact>* at = &run.list->head;
        while (*at && !((*at)->depth > c->depth)) at = &(*at)->next;
        c->next = *at;
        *at = c;
    } else {
        motionContactPush(run.list, c);
    }
    ++run.added;
    return true;
}

Vector3 neg(const Vector3& v) { return {-v.x, -v.y, -v.z}; }

// The pair tests of one shape of a part against the query.
void shapeContacts(ContactRun& run, const Query& q, const ModelShape& s) {
    const Vector3 sc = {s.centre[0], s.centre[1], s.centre[2]};
    // A part's shapes have no rotation of their own, so they are tested with the identity as their
    // frame.
    Matrix4 id;
    mtxIdentity(&id);
    // The meaning of size depends on the kind: the radius in size[0] for kind 0, half extents for
    // kind 1, and the first two values as capsule dimensions for kind 2.
    const Vector3 sh = {s.size[0], s.size[1], s.size[2]};
    const CapsuleDims sd = {s.size[0], s.size[1]};
    Vector3 p, n;
    f32 d;
    // Four floats are kept per point. The capsule tests below write into the same arrays, so
    // OB_CAPSULE_POLY_CONTACTS must not exceed OB_BOX_POLY_CONTACTS.
    f32 pts[4 * OB_BOX_POLY_CONTACTS], depths[OB_BOX_POLY_CONTACTS];
    i32 count = 0;
    bool flip = false;
    switch (q.shape) {
    case Shape::Sphere:
        // The query is passed first here, so the normal is used as it comes. Shape contacts carry
        // -1 where polygon contacts carry a material.
        if ((s.kind == 0 && geomSphereSphere(&q.centre, q.radius, &sc, s.size[0], &p, &n, &d)) ||
            (s.kind == 1 && geomSphereBox(&q.centre, q.radius, &sc, &sh, &id, &p, &n, &d)) ||
            (s.kind == 2 && geomSphereCapsule(&q.centre, q.radius, &sc, &sd, &id, &p, &n, &d)))
            addContact(run, p, n, d, -1, false);
        return;
    case Shape::Box:
        if (s.kind == 0) {
            // The model's sphere takes the first place and the query's box the second, the reverse
            // of the sphere case, so the normal is turned round.
            if (geomSphereBox(&sc, s.size[0], &q.centre, &q.half, &q.frame, &p, &n, &d))
                addContact(run, p, neg(n), d, -1, false);
            return;
        }
        if (s.kind == 1) {
            count = geomBoxBox(&sc, &sh, &id, &q.centre, &q.half, &q.frame, pts, &n, depths, OB_BOX_POLY_CONTACTS, 4);
        } else if (s.kind == 2) {
            // Normals of this test run from the box (here the query) to the capsule.
            count = geomCapsuleBox(&q.centre, &q.half, &q.frame, &sc, &sd, &id, pts, &n, depths, OB_BOX_POLY_CONTACTS, 4);
            flip = true;
        }
        break;
    case Shape::Capsule:
        if (s.kind == 0) {
            // Normals run from the capsule (here the query) to the sphere.
            if (geomSphereCapsule(&sc, s.size[0], &q.centre, &q.dims, &q.frame, &p, &n, &d))
                addContact(run, p, neg(n), d, -1, false);
            return;
        }
        if (s.kind == 1) {
            count = geomCapsuleBox(&sc, &sh, &id, &q.centre, &q.dims, &q.frame, pts, &n, depths,
                                   OB_CAPSULE_POLY_CONTACTS, 4);
        } else if (s.kind == 2 && geomCapsuleCapsule(&sc, &sd, &id, &q.centre, &q.dims, &q.frame, &p, &n, &d)) {
            // This test gives a single point, added at once; count stays 0 and the loop below has
            // nothing to do.
            addContact(run, p, n, d, -1, false);
        }
        break;
    }
    // Runs for the tests that return several points, which share one normal but have their own
    // depths. It stops when the contact pool is empty.
    for (i32 i = 0; i < count; ++i)
        if (!addContact(run, Vector3{pts[4 * i], pts[4 * i + 1], pts[4 * i + 2]}, flip ? neg(n) : n, depths[i], -1,
                        false))
            return;
}

// The polygon material rule of a query.
bool materialAllows(const ObPoly& p, Shape shape, u32 excluded) {
    const ModelMaterial* m = p.material;
    // Without a material the pass decides alone: passes other than 1 can be touched.
    if (!m) return p.pass != 1;
    if (shape == Shape::Sphere) {
        // Spheres are filtered by the caller's bits; boxes and capsules ignore those and refuse
        // type 19, marked by flag or by type.
        if (m->flags & excluded) return false;
    } else if ((m->flags & OB_MAT_TYPE19) || m->type == 19) {
        return false;
    }
    // For a filtered material the default bit decides and the pass no longer matters. A pass-1
    // polygon with both bits set is accepted, while one with neither is refused.
    if (m->flags & OB_MAT_RAY_FILTERED) return (m->flags & OB_MAT_RAY_DEFAULT) != 0;
    return p.pass != 1;
}

// What stays the same while one part's tree is walked, kept together so that the recursion passes
// just the node, its box and the depth.
struct PolyWalk {
    ContactRun* run;
    const Query* q;
    const QueryRecords* rec;
    const ModelHeader* h;
    const ModelPart* part;
    const ModelCollision* c;
    ObPassBatches batches;
    Vector3 origin;
    u32 packed;
    // Shared by the whole walk of a part, so nodes and polygons draw on the same allowance.
    ObTreeSteps steps;
};

void polyContacts(PolyWalk& w, i32 index) {
    ObPoly p;
    if (!obPolyOpen(&p, w.h, w.part, w.c, w.batches, index)) return;
    if (!materialAllows(p, w.q->shape, w.run->excluded)) return;
    const u32 oneSided = obPolyOneSided(w.run->owner, p.pass);
    const i32 material = p.batch->material;
    ContactRun& run = *w.run;
    if (w.q->shape == Shape::Sphere) {
        Vector3 pt, n;
        f32 depth = 0.0f, t = 0.0f;
        if (!geomSphereSweepQueryModelPoly(&w.rec->sphere, p.vertices, w.c, &w.origin, w.packed, w.c->polygons,
                                           p.poly, oneSided, &pt, &n, &depth, &t, 0))
            return;
        // A moving sphere must touch before the end of its delta, so t = 1 is already too late. A
        // static sphere has no time to test.
        if (!w.rec->sphere.isStatic && !(t < 1.0f)) return;
        // Sphere hits on polygons are linked in by rising depth, unlike box and capsule points,
        // which are simply pushed.
        addContact(run, pt, n, depth, material, true);
        return;
    }
    f32 pts[4 * OB_BOX_POLY_CONTACTS], depths[OB_BOX_POLY_CONTACTS];
    Vector3 n;
    i32 count;
    if (w.q->shape == Shape::Box)
        count = geomBoxQueryModelPoly(&w.rec->box, pts, depths, &n, oneSided, OB_BOX_POLY_CONTACTS, 4, p.vertices, w.c,
                                      &w.origin, w.packed, p.poly);
    else
        count = geomCapsuleQueryModelPoly(&w.rec->capsule, pts, depths, &n, oneSided, OB_CAPSULE_POLY_CONTACTS, 4,
                                          p.vertices, w.c, &w.origin, w.packed, p.poly);
    // The points of one polygon share its normal and material. An empty contact pool ends the loop
    // early.
    for (i32 i = 0; i < count; ++i)
        if (!addContact(run, Vector3{pts[4 * i], pts[4 * i + 1], pts[4 * i + 2]}, n, depths[i], material, false))
            return;
}

// Without node boxes an inner node's children are visited without box tests, as the ray
// test does: the bind-pose conversion clears the flag of every skinned model.
void polyWalk(PolyWalk& w, i32 node, const f32 box[6], i32 depth) {
    // Limits the recursion, so child links that lead back up the tree cannot exhaust the stack.
    if (depth >= OB_TREE_DEPTH_MAX) {
        obTreeTooDeep();
        return;
    }
    if (!obTreeStep(&w.steps, 1)) return;
    const ModelCollisionNode* n = &w.c->nodes.get()[node];
    if (n->leaf) {
        i32 first, count;
        obLeafRange(w.c, n, &first, &count);
        // The whole leaf is charged before its first polygon is tested; if the allowance is
        // refused, the leaf is skipped entirely.
        if (!obTreeStep(&w.steps, static_cast<u32>(count))) return;
        for (i32 i = first; i < first + count; ++i) polyContacts(w, i);
        return;
    }
    for (u16 child : {n->first, n->second}) {
        if (w.h->flags & OB_FLAG_NODE_BOXES) {
            f32 cb[6];
            // A child's box is worked out from its parent's, which is why the box travels down
            // with the recursion and why the walk starts from the part's own box.
            obNodeBox(cb, &w.c->nodes.get()[child], box);
            if (recordsOverlap(*w.rec, w.q->shape, cb)) polyWalk(w, child, cb, depth + 1);
        } else {
            polyWalk(w, child, box, depth + 1);
        }
    }
}

void glassStep(ContactRun& run, const Query& world) {
    QueryRecords rec;
    // Opens its own records from the world query, because modelContacts has by then refilled its
    // set in the space of the last part it tested.
    recordsOpen(&rec, world);
    FxGlassHit hits[FX_GLASS_HITS_MAX];
    i32 n = 0;
    switch (world.shape) {
    case Shape::Sphere: n = fxGlassFindSphere(run.owner, &rec.sphere, hits, FX_GLASS_HITS_MAX, run.list); break;
    case Shape::Box: n = fxGlassFindBox(run.owner, &rec.box, hits, FX_GLASS_HITS_MAX, run.list); break;
    case Shape::Capsule: n = fxGlassFindCapsule(run.owner, &rec.capsule, hits, FX_GLASS_HITS_MAX, run.list); break;
    }
    // With this flag set on the list, the panes found are left whole; the search itself has
    // already been given the list.
    if (run.list->flags[0]) return;
    // Without a current player the notification gets a null breaker.
    PropRecord* breaker = currentPlayer ? currentPlayer->chrProp.get() : nullptr;
    for (i32 i = 0; i < n && i < FX_GLASS_HITS_MAX; ++i) {
        FxGlassPane* pane = hits[i].pane;
        // Skips panes with a negative state and those marked unbreakable, so neither shattering
        // nor the notification happens for them.
        if (!pane || pane->state < 0.0f || (pane->flags & FX_GLASS_UNBREAKABLE)) continue;
        fxGlassShatter(pane, &hits[i].point, 0);
        propNotifyPaneBroken(run.owner, pane, &hits[i].point, breaker);
    }
}

i32 modelContacts(ModelInstance* instance, const Query& world, i32 kind, PropRecord* other, MotionContactList* list,
                  i32 glass, u32 excluded) {
    const ModelHeader* h = instance ? instance->model.get() : nullptr;
    PropRecord* owner = instance ? instance->owner.get() : nullptr;
    // The owner is needed for the world box and for the contacts, so an instance without one gives
    // no contacts.
    if (!h || !owner || !list) return 0;
    QueryRecords rec;
    recordsOpen(&rec, world);
    f32 worldBox[6];
    obOwnerWorldBox(owner, worldBox);
    // A cheap test in world space before matrices are set up. Failing it ends the query, the glass
    // step included.
    if (!recordsOverlap(rec, world.shape, worldBox)) return 0;
    ObSpaces spaces;
    obSpacesOpen(&spaces, instance);
    const Query object = spaces.hasMatrix ? queryIn(world, &spaces.object) : world;
    ContactRun run{instance, owner, other, list, kind, excluded, nullptr, &spaces, 0};
    for (i32 i = 0; i < h->partCount; ++i) {
        const ModelPart* p = obPart(h, i);
        const ModelCollision* c = p->collision;
        if (!obPartSelected(instance, p) || !c || !c->nodes) continue;
        // Starts again from the object-space query for each part. Carrying on from the last part's
        // q would stack one bone on another.
        Query q = object;
        run.bone = nullptr;
        if (spaces.skinned) {
            run.bone = obPartBoneMatrix(instance, p);
            if (!run.bone) continue;
            q = queryIn(object, run.bone);
        }
        // The records must be opened again after the change of space, as the part's box is
        // compared in the space of the part.
        recordsOpen(&rec, q);
        if (!recordsOverlap(rec, q.shape, c->box)) continue;
        // Simple shapes replace the polygons of the part, so the tree below is not walked for it
        // even when no shape is hit.
        if (p->shapeCount > 0 && p->shapes) {
            for (i32 s = 0; s < p->shapeCount; ++s) shapeContacts(run, q, p->shapes.get()[s]);
            continue;
        }
        PolyWalk w{&run, &q, &rec, h, p, c, {}, {h->origin[0], h->origin[1], h->origin[2]},
                   (h->flags & OB_FLAG_PACKED_POS) ? 1u : 0u, {}};
        obPassBatchesOpen(&w.batches, p);
        polyWalk(w, 0, c->box, 0);
    }
    // Runs once after the parts, with the world-space query. Panes hit here do not raise the
    // returned count.
    if (glass) glassStep(run, world);
    return run.added;
}

Query sphereQuery(const Vector3* centre, const Vector3* delta, f32 radius) {
    Query q{};
    q.shape = Shape::Sphere;
    q.centre = *centre;
    // No delta means a sphere at rest. The identity frame gives queryIn valid rows to rotate,
    // though a sphere does not use them.
    q.delta = delta ? *delta : Vector3{0.0f, 0.0f, 0.0f};
    q.radius = radius;
    mtxIdentity(&q.frame);
    return q;
}

// One batch of a leaf polygon into its pass's list.
void boxBatchAdd(ObBoxBatches* out, i32 pass, i32 batch) {
    if (batch >= OB_BOX_BATCHES_MASK) return;
    // One bit per pass, so batch 5 of pass 0 and batch 5 of pass 2 are separate entries with bits
    // 1 and 4.
    const u8 bit = static_cast<u8>(1u << pass);
    if (out->mask[batch] & bit) return;
    // A full list drops the batch without a message and without setting its bit, so a set bit
    // means the batch is in the list.
    if (out->count[pass] >= OB_BOX_BATCHES_MAX) return;
    out->mask[batch] |= bit;
    out->batch[pass][out->count[pass]++] = static_cast<u16>(batch);
}

void boxBatchWalk(ObBoxBatches* out, const ModelHeader* h, const ModelCollision* c, const ObPassBatches& batches,
                  ObTreeSteps* steps, i32 node, const f32 box[6], const f32 query[6], i32 depth) {
    if (depth >= OB_TREE_DEPTH_MAX) {
        obTreeTooDeep();
        return;
    }
    if (!obTreeStep(steps, 1)) return;
    const ModelCollisionNode* n = &c->nodes.get()[node];
    if (n->leaf) {
        i32 first, count;
        obLeafRange(c, n, &first, &count);
        if (!obTreeStep(steps, static_cast<u32>(count))) return;
        for (i32 i = first; i < first + count; ++i) {
            const ModelPolygon& poly = c->polygons.get()[i];
            const i32 pass = poly.axes >> 6;
            // The polygon itself is not compared with the query box. The batches of a reached leaf
            // are taken whole, so the lists may hold more than the box touches.
            if (pass > 2 || poly.batch >= batches.count[pass]) continue;
            boxBatchAdd(out, pass, poly.batch);
        }
        return;
    }
    for (u16 child : {n->first, n->second}) {
        // Without node boxes both children are followed, so the walk reaches every leaf its limits
        // allow.
        if (h->flags & OB_FLAG_NODE_BOXES) {
            f32 cb[6];
            obNodeBox(cb, &c->nodes.get()[child], box);
            const Vector3 amin{cb[0], cb[1], cb[2]}, amax{cb[3], cb[4], cb[5]};
            const Vector3 bmin{query[0], query[1], query[2]}, bmax{query[3], query[4], query[5]};
            if (geomAabbOverlap(&amin, &amax, &bmin, &bmax)) boxBatchWalk(out, h, c, batches, steps, child, cb, query, depth + 1);
        } else {
            boxBatchWalk(out, h, c, batches, steps, child, box, query, depth + 1);
        }
    }
}

}  // namespace

i32 obSweepSphereModel(ModelInstance* instance, const Vector3* start, const Vector3* delta, f32 radius, i32 kind,
                       PropRecord* other, MotionContactList* list, i32 glass, u32 excludedFlags) {
    // A hit can lie anywhere along delta, since the records are set up as a sweep.
    return modelContacts(instance, sphereQuery(start, delta, radius), kind, other, list, glass, excludedFlags);
}

i32 obOverlapSphereModel(ModelInstance* instance, const Vector3* centre, f32 radius, i32 kind, PropRecord* other,
                         MotionContactList* list, i32 glass, u32 excludedFlags) {
    return modelContacts(instance, sphereQuery(centre, nullptr, radius), kind, other, list, glass, excludedFlags);
}

i32 obBoxModel(ModelInstance* instance, const Vector3* centre, const Vector3* half, const Matrix4* frame, i32 kind,
               PropRecord* other, MotionContactList* list, i32 glass) {
    // Zeroes the delta and the fields of the other shapes, which queryIn copies or transforms
    // whatever the shape is.
    Query q{};
    q.shape = Shape::Box;
    q.centre = *centre;
    q.half = *half;
    q.frame = *frame;
    // The excluded bits are 0 because materialAllows looks at them for spheres alone.
    return modelContacts(instance, q, kind, other, list, glass, 0);
}

i32 obCapsuleModel(ModelInstance* instance, const Vector3* centre, const CapsuleDims* dims, const Matrix4* frame,
                   i32 kind, PropRecord* other, MotionContactList* list, i32 glass) {
    Query q{};
    q.shape = Shape::Capsule;
    q.centre = *centre;
    q.dims = *dims;
    q.frame = *frame;
    return modelContacts(instance, q, kind, other, list, glass, 0);
}

// The box must already be in the space of the part's collision box, as no instance matrix is
// applied here. The return value is 0 on each path; the result is in out.
i32 obBoxBatches(ModelInstance* instance, ObBoxBatches* out, i32 part, const f32 box[6]) {
    // Cleared before the early returns, so a missing model or part leaves empty lists. Entries of
    // batch beyond count are not cleared and must not be read.
    std::memset(out->count, 0, sizeof out->count);
    std::memset(out->mask, 0, sizeof out->mask);
    const ModelHeader* h = instance ? instance->model.get() : nullptr;
    if (!h || part < 0 || part >= h->partCount) return 0;
    const ModelPart* p = obPart(h, part);
    const ModelCollision* c = p->collision;
    if (!c || !c->nodes) return 0;
    const Vector3 amin{c->box[0], c->box[1], c->box[2]}, amax{c->box[3], c->box[4], c->box[5]};
    const Vector3 bmin{box[0], box[1], box[2]}, bmax{box[3], box[4], box[5]};
    // The root's box is tested here because boxBatchWalk tests children but not the node it is
    // given.
    if (!geomAabbOverlap(&amin, &amax, &bmin, &bmax)) return 0;
    ObPassBatches batches;
    obPassBatchesOpen(&batches, p);
    ObTreeSteps steps;
    boxBatchWalk(out, h, c, batches, &steps, 0, c->box, box, 0);
    return 0;
}
