// Fixture of the playback and update tests: the kit figure's animations registered through
// the main list (with its flags and classes) and its markers, objects with model instances
// made in game memory, a character double behind the character accessors, and a tick
// length the test sets.
#pragma once
#include "anim/animobj.h"
#include "anim/animtest.h"
#include "core/time.h"
#include "datakit/figure.h"
#include "model/obinstance.h"
#include "props/prop.h"

#include <cstring>

constexpr i32 ID_STAND = 54, ID_WALK = 78, ID_RUN = 73, ID_TURN = 572, ID_GETUP = 411, ID_ROOTMOVE = 900;
constexpr i32 ID_MOVE = 950;  // one channel: root (0.1k, 0.05k, 0.2k) at key k, frames 0, 4, .. 16

inline datakit::AnimFileIn kitMove() {
    datakit::AnimFileIn in;
    datakit::AnimChannelIn ch;
    for (int k = 0; k < 5; ++k) {
        in.keyFrames.push_back(4 * k);
        datakit::AnimKeyIn key;
        key.pos[0] = 0.1f * k, key.pos[1] = 0.05f * k, key.pos[2] = 0.2f * k;
        ch.keys.push_back(key);
    }
    in.channels.push_back(ch);
    return in;
}

struct ChrDouble {
    u32 flags1 = 0, flags2 = 0, moveMode = 0;
    u64 behaviour = 1;
    f32 modelScale = 1.0f, carryScale = 1.0f;
    i32 player = -1;
};
inline ChrDouble g_chrDouble;

inline const AnimChrAccess CHR_DOUBLE = {
    [](const PropRecord*) { return g_chrDouble.flags1; },   [](const PropRecord*) { return g_chrDouble.flags2; },
    [](const PropRecord*) { return g_chrDouble.moveMode; }, [](const PropRecord*) { return g_chrDouble.behaviour; },
    [](const PropRecord*) { return g_chrDouble.modelScale; },
    [](const PropRecord*) { return g_chrDouble.carryScale; }, [](const PropRecord*) { return g_chrDouble.player; },
};

class AnimPlayFixture : public AnimFixture {
protected:
    void SetUp() override {
        AnimFixture::SetUp();
        g_chrDouble = ChrDouble{};
        animSetChrAccess(&CHR_DOUBLE);
        animMatrixStackReset();
        gameTicks = 1;
        gameTicksF = 1.0f;
        animMarkerPoolAlloc();
        datakit::PakWriter pak;
        for (const auto& [name, in] : datakit::figureAnims()) pak.add(datakit::animMemberName(name), datakit::writeAnim(in));
        pak.add(datakit::animMemberName("kitmove"), datakit::writeAnim(kitMove()));
        std::vector<datakit::AnimMarkerBlock> markers = datakit::figureMarkers();
        markers.push_back({"kitmove.raw", {{8, 256}}});
        pak.addText(datakit::ANIM_MARKER_MEMBER, datakit::animMarkerText(markers));
        ASSERT_GE(openPak("pak/anim/animq7.pak", pak), 0);
        const AnimPackList* list = animFindPackList("pak/anim/animq7.pak");
        ASSERT_NE(list, nullptr);
        animListLoad(ANIM_LIST_DIRECTORY, list->rows, list->count);
        ASSERT_EQ(animFileRegister(datakit::animMemberName("kitrootmove").c_str(), ID_ROOTMOVE, 0), 1);
        animSetFlags(ID_ROOTMOVE, 0x82, 0x40000);  // root-driven
        ASSERT_EQ(animFileRegister(datakit::animMemberName("kitmove").c_str(), ID_MOVE, 0), 1);
        for (i32 id : {ID_STAND, ID_WALK, ID_RUN, ID_TURN, ID_GETUP}) ASSERT_NE(animGetData(id), nullptr) << id;
    }
    void TearDown() override {
        animSetChrAccess(nullptr);
        AnimFixture::TearDown();
    }

    // An object of a type with a model instance whose model has `slots` bone slots and no
    // parts (no hierarchy), and room for one matrix more to catch a write past the slots.
    PropRecord* makeObject(u32 type = 1, i32 slots = datakit::FIGURE_BONES) {
        auto* object = static_cast<PropRecord*>(memAlloc(sizeof(PropRecord), MEM_LEVEL));
        std::memset(object, 0, sizeof *object);
        auto* in = static_cast<ModelInstance*>(memAlloc(sizeof(ModelInstance), MEM_LEVEL));
        std::memset(in, 0, sizeof *in);
        auto* h = static_cast<ModelHeader*>(memAlloc(sizeof(ModelHeader), MEM_LEVEL));
        std::memset(h, 0, sizeof *h);
        h->skin = slots;
        auto* m = static_cast<Matrix4*>(memAlloc(static_cast<u32>(slots + 1) * sizeof(Matrix4), MEM_LEVEL));
        for (i32 i = 0; i <= slots; ++i) std::memset(&m[i], 0x7f, sizeof(Matrix4));
        in->model = h;
        in->owner = object;
        in->boneMatrices = reinterpret_cast<f32*>(m);
        in->overlay.state = 1;
        in->gunPose.masterFlags = 1;
        object->model = in;
        object->type = type;
        object->flags = ANIM_OBJ_ACTIVE;
        object->viewMask = 1;
        return object;
    }
    static ModelInstance* inst(PropRecord* o) { return o->model.get(); }
    static Matrix4* bones(PropRecord* o) { return reinterpret_cast<Matrix4*>(inst(o)->boneMatrices.get()); }
    static void ticks(PropRecord* o, i32 n) {
        for (i32 i = 0; i < n; ++i) animUpdateHook(o);
    }
};
