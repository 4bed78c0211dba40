// The bone that a model instance's skeleton marks as the head.
#pragma once
#include "core/types.h"

struct ModelInstance;

// The head bone's y translation in the instance's bone matrices; 0 without a head bone.
f32 obHeadBoneY(const ModelInstance* instance);
