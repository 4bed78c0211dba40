// Model instances: the pool's reuse, append and full cases, creation defaults, release and
// the bone matrices that outlive the creation work block.
#include "model/obinstance_fixture.h"

#include "anim/anim.h"
#include "boss/boss.h"
#include "model/obinstance.h"
#include "props/prop.h"

#include <cstring>

namespace {

class ObInstances : public ObInstanceFixture {
protected:
    // Writes into the shared definition table that SetUp clears, so an index used twice in one
    // test changes what the earlier pointer describes. The default animation marks the definition
    // as static, which yields no bone matrices; the bone tests pass 0 to get them.
    PropDef* def(i32 index, ModelHeader* model, u16 animation = PROPDEF_STATIC) {
        PropDef* d = propGetDef(index);
        d->model = model;
        d->animation = animation;
        return d;
    }
};

TEST_F(ObInstances, FreedSlotIsReusedThenCreationAppends) {
    PropDef* d = def(10, makeModel(1, 0, 0));
    ModelInstance* made[5];
    for (ModelInstance*& m : made) m = obCreateInstance(nullptr, d);
    EXPECT_EQ(obInstanceUsedCount(), 5);
    obFreeInstance(made[3]);
    EXPECT_EQ(obInstanceFreeCount(), 1);
    EXPECT_FALSE(made[3]->model);
    // The freed slot is taken before the pool grows: the used count stays at 5, where an append
    // would have made it 6.
    EXPECT_EQ(obCreateInstance(nullptr, d), made[3]);
    EXPECT_EQ(obInstanceUsedCount(), 5);
    EXPECT_EQ(obInstanceFreeCount(), 0);
    // With the free count back at 0 the pool has to append, so the new instance follows slots 0 to
    // 4 at index 5.
    ModelInstance* next = obCreateInstance(nullptr, d);
    EXPECT_EQ(obInstanceIndex(next), 5);
    EXPECT_EQ(obInstanceUsedCount(), 6);
}

TEST_F(ObInstances, FullPoolAndMissingModelGiveNull) {
    EXPECT_EQ(obInstanceCapacity(), OB_INSTANCE_MAX);
    PropDef* d = def(11, makeModel(0, 0, 0));
    for (i32 i = 0; i < OB_INSTANCE_MAX; ++i) ASSERT_TRUE(obCreateInstance(nullptr, d));
    // A full pool refuses the request and leaves the used count at its maximum.
    EXPECT_EQ(obCreateInstance(nullptr, d), nullptr);
    EXPECT_EQ(obInstanceUsedCount(), OB_INSTANCE_MAX);
    EXPECT_EQ(obCreateInstance(nullptr, def(12, nullptr)), nullptr);
    EXPECT_EQ(obCreateInstance(nullptr, nullptr), nullptr);
    // the restart empties the pool
    obInstancesReset();
    EXPECT_EQ(obInstanceUsedCount(), 0);
    // The restart leaves the definition usable, and numbering begins again at slot 0.
    EXPECT_EQ(obInstanceIndex(obCreateInstance(nullptr, d)), 0);
}

TEST_F(ObInstances, CreationDefaults) {
    struct Case {
        u32 flags;
        u32 partMask;
    } cases[] = {{OB_FLAG_PARTS_ON, 0xFFFFFFFFu}, {0, 0}};
    // The model's flag word decides the starting part mask: all 32 bits set with OB_FLAG_PARTS_ON,
    // none without it.
    for (const Case& c : cases) {
        ModelHeader* h = makeModel(2, c.flags, 0);
        ModelInstance* in = obCreateInstance(nullptr, def(13, h));
        ASSERT_TRUE(in);
        EXPECT_EQ(in->partMask, c.partMask);
        EXPECT_EQ(in->model.get(), h);
        EXPECT_EQ(in->baseModel.get(), h);
        EXPECT_EQ(in->ambient[0], 102);
        EXPECT_EQ(in->ambient[3], 255);
        EXPECT_EQ(in->gunPose.smoothedYaw, -999.0f);
        EXPECT_EQ(in->gunPose.smoothedPitch, -999.0f);
        EXPECT_EQ(in->gunPose.poseState, 1u);
        EXPECT_EQ(in->gunPose.masterFlags, 1u);
        EXPECT_EQ(in->lightKinds[0], -1);
        EXPECT_EQ(in->lightKinds[1], -1);
        EXPECT_EQ(in->afterOverlay0, -1);
        EXPECT_EQ(in->overlay.state, 1u);
        EXPECT_EQ(in->blendMode, 255);
        EXPECT_EQ(in->depthMode, 255);
        EXPECT_FALSE(in->boneMatrices);
        // makeModel set both overrides to 7, so reading 255 shows that creation also writes to the
        // parts of the model, which its instances share.
        for (i32 i = 0; i < 2; ++i) {
            EXPECT_EQ(obPart(h, i)->blendOverride, 255);
            EXPECT_EQ(obPart(h, i)->depthOverride, 255);
        }
        EXPECT_TRUE(h->flags & OB_FLAG_TEXTURES_RESOLVED);
    }
}

TEST_F(ObInstances, OnlyTheBlendedLightColoursAreCleared) {
    PropDef* d = def(14, makeModel(0, 0, 0));
    ModelInstance* in = obCreateInstance(nullptr, d);
    // Marks all the values so that whatever creation leaves alone can be told from what it zeroes.
    for (f32& v : in->blendedLights) v = 5.0f;
    obFreeInstance(in);
    ModelInstance* again = obCreateInstance(nullptr, d);
    // The check needs the same slot back, since only there do the old values remain. Entries 0 to
    // 5 still hold 5 and entries 6 to 11 become 0, so a new instance can't be assumed to be zeroed
    // throughout.
    ASSERT_EQ(again, in);
    for (i32 k = 0; k < 6; ++k) EXPECT_EQ(in->blendedLights[k], 5.0f);
    for (i32 k = 6; k < 12; ++k) EXPECT_EQ(in->blendedLights[k], 0.0f);
}

// The skeleton set-up writes the matrices into the creation work block, which goes back to
// the scratch area when the call ends: the instance keeps a copy in frame memory.
TEST_F(ObInstances, BoneMatricesOutliveTheWorkBlock) {
    ModelInstance* in = obCreateInstance(nullptr, def(15, makeModel(0, 0, 4), 0));
    ASSERT_TRUE(in && in->boneMatrices);
    const u8* p = reinterpret_cast<const u8*>(in->boneMatrices.get());
    const u8* area = bossScratchArea();
    // The matrices must lie wholly outside the scratch range, before its start or from its end on.
    EXPECT_TRUE(p < area || p >= area + BOSS_SCRATCH_BLOCKS * BOSS_SCRATCH_BLOCK_SIZE);
    // the scratch blocks are all free again
    void* all = bossScratchAlloc(BOSS_SCRATCH_BLOCKS);
    // One request for every block succeeds only if creation has given all of its own back.
    EXPECT_TRUE(all);
    // Returned at once, because the creations below need scratch blocks of their own.
    bossScratchFree(all);

    // a static definition or a skin word too large for the block has no matrices
    EXPECT_FALSE(obCreateInstance(nullptr, def(16, makeModel(0, 0, 4)))->boneMatrices);
    // A skin word of 86 is the first to go without matrices and 85 the last to get them. The
    // instance itself is still made, as the pointer is followed here.
    EXPECT_FALSE(obCreateInstance(nullptr, def(17, makeModel(0, 0, 86), 0))->boneMatrices);
    EXPECT_TRUE(obCreateInstance(nullptr, def(18, makeModel(0, 0, 85), 0))->boneMatrices);
}

}  // namespace

namespace {
// Does nothing; it gives the last case a hook that is neither of the animation updates.
void otherHook(PropRecord*, i32) {}

TEST(ObInitAnim, IdOneStopsAnObjectDrivenByTheAnimationUpdate) {
    struct Case {
        PropCallbackFn hook;
        i32 anim;
        bool cleared;
    };
    // The hook is cleared only when both conditions hold: the id is 1 and the hook is one of the
    // two animation updates. Id 7 keeps the update, and id 1 keeps an unrelated hook.
    const Case cases[] = {
        {reinterpret_cast<PropCallbackFn>(reinterpret_cast<void (*)()>(&animUpdate)), 1, true},
        {reinterpret_cast<PropCallbackFn>(reinterpret_cast<void (*)()>(&animUpdateHook)), 1, true},
        {reinterpret_cast<PropCallbackFn>(reinterpret_cast<void (*)()>(&animUpdate)), 7, false},
        {&otherHook, 1, false},
    };
    for (const Case& c : cases) {
        static PropRecord owner;
        static ModelInstance in;
        // Static storage lasts from case to case, so both records are zeroed each time; otherwise
        // the previous hook and track values would carry over.
        std::memset(&owner, 0, sizeof owner);
        std::memset(&in, 0, sizeof in);
        in.owner = &owner;
        // Nonzero starting values make the reset of track A's time, and the untouched id of track
        // B, visible afterwards.
        in.trackA.time = 3;
        in.trackB.animId = 9;
        propSetCallback(&owner, PROP_CALLBACK_MATRIX, c.hook);
        obInitAnim(&in, c.anim, 0.5f);
        EXPECT_EQ(propGetCallback(&owner, PROP_CALLBACK_MATRIX) == nullptr, c.cleared) << c.anim;
        EXPECT_EQ(in.trackA.animId, static_cast<u32>(c.anim));
        EXPECT_EQ(in.trackA.time, 0.0f);
        EXPECT_EQ(in.trackA.speed, 0.5f);
        EXPECT_EQ(in.trackB.animId, 9u);  // kept
    }
}
}  // namespace
