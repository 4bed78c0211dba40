// Models: the spaces a query on a model instance moves through, and which of its parts a
// query counts. For the model's own hit tests and for modules that walk an instance's parts.
#pragma once
#include "core/maths.h"
#include "model/ob.h"

struct ModelInstance;

// The spaces a query moves through: world -> object (when the owner has a model matrix)
// -> bone (per part, when the test is skinned).
struct ObSpaces {
    bool hasMatrix = false;
    bool skinned = false;
    Matrix4 object;
};
void obSpacesOpen(ObSpaces* s, const ModelInstance* instance);
// The bone matrix of a part, null when the part's bone has none.
const Matrix4* obPartBoneMatrix(const ModelInstance* instance, const ModelPart* part);
// p and v from a space back out through its matrix (rotation, then translation for points).
Vector3 obPointOut(const Matrix4* m, const Vector3& p);
Vector3 obVectorOut(const Matrix4* m, const Vector3& v);
// Into a space: (p - translation) rotated by the transpose.
Vector3 obPointIn(const Matrix4* m, const Vector3& p);
Vector3 obVectorIn(const Matrix4* m, const Vector3& v);

// The part counts for the instance's part mask: its mask is 0 or shares a bit.
bool obPartSelected(const ModelInstance* instance, const ModelPart* part);
