// Model drawing: an instance in one of a view's three passes (0 opaque, 1 translucent,
// 2 the set drawn between them), part by part through the device meshes.
#pragma once
#include "core/types.h"

struct ModelInstance;
struct ModelPart;

// `argument` is handed to the device drawer unread; `flag` is the draw slot (0 the object,
// 1-3 reflections) and picks the slot matrices.
void obDrawInstance(ModelInstance* instance, i32 pass, i32 argument, i32 flag);
void obDrawInstancePass(ModelInstance* instance, i32 pass, i32 argument, i32 flag);
void obDrawParts(ModelInstance* instance, ModelPart* part, i32 pass, i32 argument, i32 flag);
