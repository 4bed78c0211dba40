// Bind poses: a loose model file as a character's model, its skeleton record and bind pose
// set up from the kit figure's bind animation as the first instance of a level sets them.
#include "fuzz/fuzz.h"

#include "anim/anim.h"
#include "anim/animobj.h"
#include "core/mem.h"
#include "core/packfile.h"
#include "datakit/anim.h"
#include "datakit/figure.h"
#include "datakit/pak.h"
#include "model/ob.h"
#include "model/obinstance.h"
#include "model/obskeleton.h"
#include "props/prop.h"

#include <cstring>
#include <vector>

namespace {
constexpr i32 BIND = 35;
}

void fuzzOne(const uint8_t* data, size_t size) {
    static const std::vector<uint8_t> pak = [] {
        datakit::PakWriter w;
        w.add("anim/data/q7/human_23_bindpose.raw", datakit::writeAnim(datakit::figureBindPose()));
        return w.build();
    }();
    memdbReset(0);  // the frame memory the instance's bone matrices move to
    obLevelReset2();
    if (packfileOpenImage(fuzzGameCopy(pak.data(), pak.size()), static_cast<u32>(pak.size()), MEM_LEVEL) < 0) return;
    animBindPoseRegister(datakit::FIGURE_SKELETON_TYPE, BIND, "human_23_bindpose.raw", datakit::FIGURE_BONES, 0);
    fuzzPut("models/fuzz.raw", data, size);
    ModelHeader* h = obLoad("models/fuzz.raw");
    if (!h) return;
    static PropDef def;
    def = PropDef{};
    def.type = ANIM_OBJ_CHARACTER;
    def.model = h;
    def.animation = datakit::FIGURE_SKELETON_TYPE;
    static PropRecord owner;
    owner = PropRecord{};
    owner.type = ANIM_OBJ_CHARACTER;
    if (ModelInstance* in = obCreateInstance(&owner, &def)) obFreeInstance(in);
}
