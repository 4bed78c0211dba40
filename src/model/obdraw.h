// Model drawing: an instance in one of a view's three passes (0 opaque, 1 translucent,
// 2 the set drawn between them), part by part through the device meshes.
#pragma once
#include "core/types.h"

struct ModelInstance;
struct ModelPart;
struct PropRecord;

// Object type whose draws skip the effects' after-draw pass.
constexpr u32 OB_DRAW_TYPE_NO_EXTRAS = 0x100000;

// `argument` is handed to the device drawer unread; `flag` is the draw slot (0 the object,
// 1-3 reflections) and picks the slot matrices. An attached object draws with its owner.
void obDrawInstance(ModelInstance* instance, i32 pass, i32 argument, i32 flag);
void obDrawInstancePass(ModelInstance* instance, i32 pass, i32 argument, i32 flag);
// The part, its children (not below a kind-3 part) and its later siblings.
void obDrawParts(ModelInstance* instance, ModelPart* part, i32 pass, i32 argument, i32 flag);

// Set and restored around special draws; does nothing.
i32 obSetDrawOptionStub(i32 flag);
void obPreDrawHook(PropRecord* object);
