// The sample level's rooms as objects: through the level start's background steps each
// room object holds a prepared instance of its room model, whose materials show textures
// by id, the embedded image and a frame list that follows the game tick.
#include "e2e/sample_folder.h"
#include "platform/sdl_device_helper.h"

#include "bg/bg.h"
#include "core/preload.h"
#include "core/time.h"
#include "game/game.h"
#include "model/obinstance.h"
#include "model/obtexture.h"
#include "props/prop.h"
#include "platform/win32_em.h"

// The sample's description is the one mkdata writes; its one source file is built in here.
#include "mkdata/sample_bg.cpp"

#include <gtest/gtest.h>

namespace {

class SampleRoomObjects : public SampleDataFolder {
protected:
    void SetUp() override {
        null_.enter();
        enterSampleFolder("orvane_sample_rooms_");
        if (HasFatalFailure()) return;
        preloadReset();
        std::string error;
        ASSERT_TRUE(mkdata::writeSampleBackground(".", &error)) << error;
        savedLevel_ = g_gameRunningLevel;
        g_gameRunningLevel = mkdata::SAMPLE_BG_LEVEL;
        obLevelReset2();   // the instance pool of the new level
        propReset();
        bgPreloadLevelFile();
        preloadExec();
        bgPreloadTextures();
        preloadPass2Exec();
        bgLevelReset();
    }
    void TearDown() override {
        bgLevelEnd();
        stepTotal = 0;
        g_gameRunningLevel = savedLevel_;
        preloadReset();
        propReset();
        propDefsClear();
        leaveSampleFolder();
        null_.leave();
    }
    static const TextureEntry* textureOf(i32 index) {
        return index >= 0 && index < g_texturePool->count ? &g_texturePool->entries[index] : nullptr;
    }
    NullTestBackend null_;
    i32 savedLevel_ = 0;
};

TEST_F(SampleRoomObjects, RoomObjectsHoldInstancesWhoseTexturesFollowTheTick) {
    ASSERT_EQ(bgRoomCount(), 6);  // the four rooms along x, the corridor and the storehall
    for (i32 r = 1; r <= 6; ++r) {
        const PropRecord* p = bgRoomGetProp(r);
        ASSERT_NE(p, nullptr) << r;
        ASSERT_TRUE(p->model) << r;
        EXPECT_EQ(p->type, PROP_TYPE_ROOM);
        EXPECT_EQ(p->model->model.get(), bgRoomGet(r)->model.get());
        EXPECT_EQ(p->model->owner.get(), p);
        EXPECT_EQ(p->baseModel.get(), p->model.get());
    }
    const ModelHeader* h = bgRoomGetProp(3)->model->model.get();
    const ModelMaterial* m = h->materials.get();
    const ModelTextureRow* rows = h->textureRows.get();
    ASSERT_TRUE(m && rows);
    // the three sample textures by id, the embedded image uploaded from the level file
    for (i32 k = 0; k < 3; ++k) {
        const TextureEntry* e = textureOf(obMaterialTexture(k, m, rows));
        ASSERT_NE(e, nullptr) << k;
        EXPECT_EQ(e->id, static_cast<i32>(rows[k].id));
    }
    const TextureEntry* image = textureOf(obMaterialTexture(mkdata::MAT_ROOM_EMBEDDED, m, rows));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->usedWidth, 16);
    EXPECT_NE(m[mkdata::MAT_ROOM_SCROLL].flags & OB_MAT_EXPRESSIONS, 0u);
    // the animated material: three textures over 1.5 s
    const u32 ticks[] = {0, 29, 30, 60, 89, 90, 120};
    const i32 frames[] = {0, 0, 1, 2, 2, 0, 1};
    for (size_t i = 0; i < std::size(ticks); ++i) {
        stepTotal = ticks[i];
        EXPECT_EQ(obMaterialTexture(mkdata::MAT_ROOM_ANIMATED, m, rows), obMaterialTexture(frames[i], m, rows))
            << ticks[i];
    }
}

}  // namespace
