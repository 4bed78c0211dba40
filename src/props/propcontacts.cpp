// Contacts of a moving body's primitive with an object's collision boxes.
#include "props/propcontacts.h"

#include "core/geom.h"
#include "core/maths.h"
#include "model/ob.h"
#include "model/obinstance.h"
#include "model/obspace.h"
#include "props/motioncontact.h"
#include "props/propint.h"
#include "props/propmodel.h"

namespace {

constexpr u32 SHAPE_BOX = 1;
// The point buffers in contacts() are sized by the box limit, so the capsule limit must not exceed
// it.
constexpr i32 BOX_CONTACTS_MAX = 8;
constexpr i32 CAPSULE_CONTACTS_MAX = 4;

enum class Primitive { Sphere, Box, Capsule };

// The moving primitive, with its pointers borrowed for the length of one call. Only the fields
// that belong to kind are set and the other pointers are null, so kind must be checked before they
// are read.
struct Query {
    Primitive kind;
    const Vector3* centre;
    f32 radius;
    const Vector3* half;
    const CapsuleDims* dims;
    const Matrix4* frame;
};

// Each point becomes a contact (a = the object, b = the mover); an empty pool drops the point.
void pushPoints(const f32* pts, const f32* depths, i32 n, const Vector3& normal, i32 primitive, PropRecord* prop,
                PropRecord* mover, MotionContactList* list) {
    // Points lie four floats apart with the fourth unread, so point 2 starts at pts[8]. All points
    // of one box share the normal, but each has its own depth.
    for (i32 k = 0; k < n; ++k) {
        MotionContact* c = motionContactAlloc();
        if (!c) continue;
        const Vector3 p = {pts[4 * k], pts[4 * k + 1], pts[4 * k + 2]};
        motionContactInit(c, &p, &normal, 0.0f, depths[k], primitive, prop, mover, -1);
        motionContactPush(list, c);
    }
}

// The object's boxes, each in its part's frame, against the query; the OR of the hits.
i32 contacts(PropRecord* prop, const Query& q, i32 primitive, PropRecord* mover, MotionContactList* list) {
    // A missing object, list, model instance or model gives 0 before anything is built.
    ModelInstance* in = prop && list ? prop->model.get() : nullptr;
    const ModelHeader* h = in ? in->model.get() : nullptr;
    if (!h) return 0;
    Matrix4 objectFrame;
    propBuildMatrix(&objectFrame, prop, 1, 0);
    // Bone matrices are used only for a skinned model that has them and whose pose isn't frozen.
    // Otherwise all parts share the object's frame.
    const bool posed = h->skin > 0 && in->boneMatrices && !(prop->flags & PROP_FLAG_POSE_FROZEN);
    i32 hit = 0;
    for (i32 i = 0; i < h->partCount; ++i) {
        const ModelPart* part = obPart(h, i);
        const ModelShape* shapes = part->shapes.get();
        if (!shapes || !obPartSelected(in, part)) continue;
        Matrix4 frame = objectFrame;
        // A part without a bone matrix keeps the plain object frame set above.
        if (posed)
            if (const Matrix4* bone = obPartBoneMatrix(in, part)) mtxMul(&frame, bone, &objectFrame);
        for (i32 k = 0; k < part->shapeCount; ++k) {
            const ModelShape& s = shapes[k];
            if (s.kind != SHAPE_BOX) continue;
            // Only the centre is moved into the world. The extents stay in the box's own axes,
            // because the frame goes along to the geometry tests. They serve as half extents: a
            // size of 2 reaches 2 to each side of the centre.
            const Vector3 c = obPointOut(&frame, {s.centre[0], s.centre[1], s.centre[2]});
            const Vector3 half = {s.size[0], s.size[1], s.size[2]};
            f32 pts[4 * BOX_CONTACTS_MAX], depths[BOX_CONTACTS_MAX];
            Vector3 n = {0, 0, 0};
            i32 got = 0;
            if (q.kind == Primitive::Sphere) {
                Vector3 p;
                if (geomSphereBox(q.centre, q.radius, &c, &half, &frame, &p, &n, depths)) {
                    // The single sphere point is padded to the four-float layout that pushPoints
                    // reads.
                    pts[0] = p.x, pts[1] = p.y, pts[2] = p.z, pts[3] = 0.0f;
                    got = 1;
                }
            } else if (q.kind == Primitive::Box) {
                got = geomBoxBox(&c, &half, &frame, q.centre, q.half, q.frame, pts, &n, depths, BOX_CONTACTS_MAX, 4);
            } else {
                got = geomCapsuleBox(&c, &half, &frame, q.centre, q.dims, q.frame, pts, &n, depths,
                                     CAPSULE_CONTACTS_MAX, 4);
            }
            if (got <= 0) continue;
            pushPoints(pts, depths, got, n, primitive, prop, mover, list);
            // Set even when the contact pool ran out, so a result of 1 doesn't promise that the
            // list grew.
            hit |= 1;
        }
    }
    return hit;
}

}  // namespace

// A sphere has no orientation, so it passes no frame; the box and capsule forms below must be
// given one.
i32 propContactsSphere(PropRecord* prop, const Vector3* centre, f32 radius, i32 primitive, PropRecord* mover,
                       MotionContactList* list) {
    return contacts(prop, {Primitive::Sphere, centre, radius, nullptr, nullptr, nullptr}, primitive, mover, list);
}

i32 propContactsBox(PropRecord* prop, const Vector3* centre, const Vector3* half, const Matrix4* frame,
                    i32 primitive, PropRecord* mover, MotionContactList* list) {
    return contacts(prop, {Primitive::Box, centre, 0.0f, half, nullptr, frame}, primitive, mover, list);
}

i32 propContactsCapsule(PropRecord* prop, const Vector3* centre, const CapsuleDims* dims, const Matrix4* frame,
                        i32 primitive, PropRecord* mover, MotionContactList* list) {
    return contacts(prop, {Primitive::Capsule, centre, 0.0f, nullptr, dims, frame}, primitive, mover, list);
}
