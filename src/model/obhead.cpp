#include "model/obhead.h"

// Stand-in until the skeletons mark their head bone: no head bone.
f32 obHeadBoneY(const ModelInstance*) { return 0.0f; }
