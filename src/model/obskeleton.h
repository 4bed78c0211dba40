// Skeletons: the per-definition skeleton record and the set-up of an instance's skeleton.
#pragma once
#include "core/types.h"

struct ModelInstance;
struct PropDef;
struct SkeletonRecord;

// Makes the definition's skeleton record (once) and sets the instance's skeleton fields;
// `convert` asks for the one-time conversion of the model into bone space.
void obSetupSkeleton(ModelInstance* instance, PropDef* definition, i32 convert);
// Skeleton id 3: a record without matrices built from the model's own parts.
void obSetupModelSkeleton(ModelInstance* instance, PropDef* definition);
