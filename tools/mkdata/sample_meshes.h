// The sample level's models drawn as device meshes: a crate of several materials and
// primitive kinds, a pillar with packed (welded) geometry and a skinned chain with more
// bones than one palette holds.
#pragma once
#include <string>

#include "datakit/model.h"

namespace mkdata {

datakit::ModelDesc sampleCrate();
datakit::ModelDesc sampleBreakable();
datakit::ModelDesc samplePillar();
datakit::ModelDesc sampleLamp();
datakit::ModelDesc sampleChain();
datakit::ModelDesc sampleHangingLamp();
bool writeSampleMeshes(const std::string& out, std::string* error);

}  // namespace mkdata
