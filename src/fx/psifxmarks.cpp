// The target markers' shown flags, the armed state and the focus point of an object.
#include "fx/psifxmarks.h"

#include "character/chrrecord.h"
#include "core/maths.h"
#include "model/obinstance.h"
#include "model/obbindpose.h"
#include "model/obskeleton.h"
#include "player/player.h"
#include "props/prop.h"
#include "props/propmirror.h"
#include "props/propmodel.h"

namespace {
constexpr u32 TYPE_BODY = 0x1000;
constexpr u32 FLAG_SKELETON = 0x200000, FLAG_NO_SKELETON = 0x100;
constexpr i32 FOCUS_BONE = 5 - 3;  // the skeleton's named head bone (record word 5)
constexpr i32 POINT_FOCUS = 2;     // the point-query code of the focus point

// One flag per place in the prop array, so a flag belongs to the place and holds until it is
// marked anew or all are cleared.
u8 s_marked[PROP_MAX];

i32 indexOf(const PropRecord* o) {
    PropRecord* base = propGetArray();
    // Pointers outside the prop array give -1; marking then does nothing and the query answers 0.
    if (!o || !base) return -1;
    const i32 i = static_cast<i32>(o - base);
    return i >= 0 && i < PROP_MAX ? i : -1;
}

}  // namespace

// The focus bone of a posed model in the world: its point and its first axis.
bool fxPsiFocusBone(const PropRecord* o, Vector3* point, Vector3* axis) {
    const ModelInstance* in = o->model.get();
    const SkeletonRecord* sk = in ? in->skeleton.get() : nullptr;
    // A false return here or below leaves both outputs untouched.
    if (!sk || !in->boneMatrices) return false;
    const u32 slot = sk->namedBones[FOCUS_BONE];
    // The slot is unsigned, so a negative bone number also fails this range test.
    if (slot >= static_cast<u32>(OB_BIND_MAX_BONES)) return false;
    const Matrix4& b = reinterpret_cast<const Matrix4*>(in->boneMatrices.get())[slot];
    Matrix4 world;
    propBuildMatrix(&world, o, 1, 0);
    *point = {b.m[12], b.m[13], b.m[14]};
    // The bone matrix is relative to the model, so the point takes the full world transform, while
    // the axis is only rotated and must not pick up the translation.
    mtxTransformPoint(&world, point);
    *axis = {b.m[0], b.m[1], b.m[2]};
    mtxRotateVector(&world, axis);
    return true;
}

void fxPsiClearMarkers() {
    for (u8& m : s_marked) m = 0;
}

void fxPsiMarkProp(const PropRecord* object, u32 shown) {
    const i32 i = indexOf(object);
    if (i >= 0) s_marked[i] = shown ? 1 : 0;
}

u32 fxPsiPropMarked(const PropRecord* object) {
    const i32 i = indexOf(object);
    return i >= 0 ? s_marked[i] : 0;
}

i32 fxPsiArmedState() {
    const PlayerRecord* r = playerGetActive();
    const ChrRecord* c = r && r->chrProp ? chrRecordOf(r->chrProp) : nullptr;
    // No active player, or one without a character, counts as unarmed and gives 1.
    return c && c->weapon != 0 ? 0 : 1;
}

void fxPsiGetPropFocus(PropRecord* o, Vector3* out) {
    if (!o || !out) return;
    if (o->type == PROP_TYPE_CHR || o->type == TYPE_BODY) {
        Vector3 axis;
        // The bone is used only if the object was in a view by its current or previous mask;
        // otherwise the centre serves.
        if ((o->flags & FLAG_SKELETON) && !(o->flags & FLAG_NO_SKELETON) && ((o->viewMask | o->prevViewMask) & PROP_VIEW_BITS) &&
            fxPsiFocusBone(o, out, &axis)) {
            if (fxPsiArmedState() == 0) *out = {out->x - 0.25f * axis.x, out->y - 0.25f * axis.y, out->z - 0.25f * axis.z};
            return;
        }
        propGetCentre(out, o);
        return;
    }
    f32 p[3];
    // Only a return of -1 means that p was filled in; any other result falls through to the part
    // point and then the centre.
    if (o->pointFn && o->pointFn(o, POINT_FOCUS, 0, p) == -1) {
        *out = {p[0], p[1], p[2]};
        return;
    }
    if (o->defaultPoint > 0 && propGetPartPoint(o, o->defaultPoint, 0, out)) return;
    propGetCentre(out, o);
}
