#include "model/obskeleton.h"

#include "model/obinstance.h"
#include "props/prop.h"

// No skeleton record is made yet: instances keep no skeleton.
void obSetupSkeleton(ModelInstance* instance, PropDef* definition, i32) {
    instance->skeleton = definition->skeleton.get();
    instance->skeletonCopy = definition->skeleton.get();
}

void obSetupModelSkeleton(ModelInstance* instance, PropDef* definition) {
    instance->skeleton = definition->skeleton.get();
    instance->skeletonCopy = definition->skeleton.get();
}
