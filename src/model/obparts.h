// Models: parts and points of an object's model (point handles are part << 16 | point),
// rigid-part helpers, and whole-model utilities (index offsets, transforms, colour scaling,
// buffer sizes).
#pragma once
#include "core/types.h"

struct Matrix4;
struct ModelHeader;
struct ModelInstance;
struct ModelMaterial;
struct ModelPart;
struct ModelPoint;
struct ModelTextureRow;
struct PropRecord;
struct Vector3;

constexpr u32 OB_POINT_HANDLE(i32 part, i32 point) {
    return (static_cast<u32>(part) << 16) | (static_cast<u32>(point) & 0xffffu);
}

// Null when the object has no model or the handle names no part or point of it.
ModelPoint* obPartPoint(const PropRecord* object, u32 handle);
// The point's world position; 0 (out untouched) when it does not exist.
i32 obPartPointWorld(const PropRecord* object, u32 handle, Vector3* out);
i32 obPartPointCount(const PropRecord* object, i32 part);
ModelPart* obPartByIndex(const PropRecord* object, i32 index);
// Writes the point and the part; the part's address when a part was asked for, else the
// handle; 0 (outputs untouched) when the handle names nothing.
uptr obPartPointAndPart(const PropRecord* object, u32 handle, ModelPoint** outPoint, ModelPart** outPart);

// Adds the rigid (kind 0) parts of the walk from `part` (its child chain unless it is kind
// 3, then its siblings) to *count.
void obCountRigidParts(const ModelInstance* instance, i32 part, i32* count);
// Every part of the walk from `from` (its child chain unless it is kind 3, then its
// siblings), bounded by the part count.
typedef void (*ObPartVisitFn)(ModelPart* part, i32 index, void* user);
void obWalkParts(const ModelHeader* h, i32 from, ObPartVisitFn visit, void* user);
// The part with n rigid parts before it, -1 when there are not that many.
i32 obRigidPartIndex(const ModelInstance* instance, i32 n);
// Bytes of a double-buffered 4-byte-per-vertex array of every part and pass.
u32 obVertexBufferSize(const ModelInstance* instance);

void obOffsetModelIndices(ModelHeader* header, ModelTextureRow* textureRows, i32 textureOffset,
                          ModelMaterial* materialRows, i32 materialOffset);
// Float positions only: a model with packed positions is refused (logged), false.
bool obTransformModel(ModelHeader* header, const Matrix4* matrix);
// factor 0xRRGGBBAA: each channel x its factor byte / 256.
void obScaleVertexColours(ModelHeader* header, u32 factor);
i32 obHasExpressionBlocks(const ModelMaterial* materials, i32 index);
