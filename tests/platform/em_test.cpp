#include "platform/device_helper.h"
#include "emtest.h"

#include "datakit/consoletex.h"
#include "datakit/pak.h"
#include "camera/camera.h"
#include "host/app.h"
#include "platform/dl_fixture.h"
#include "platform/dl_screen_helper.h"
#include "platform/sdl_device_helper.h"

namespace {

using datakit::DdsFormat;

TEST_F(TextureTable, EntriesComeFromTheTopThenFromTheFreedInIndexOrder) {
    // The three screen textures took the first three.
    EXPECT_EQ(emScreenTexture(0), 2047);
    EXPECT_EQ(emScreenTexture(1), 2046);
    EXPECT_EQ(emScreenTexture(2), 2045);
    EXPECT_EQ(table().cursor, 2044);
    EXPECT_EQ(emAllocEntry(), 2044);
    EXPECT_EQ(emAllocEntry(), 2043);
    EXPECT_EQ(emGetEntry(2044), &entry(2044));
    EXPECT_EQ(emGetEntry(2042), nullptr);  // not handed out yet

    while (table().cursor >= 0) emAllocEntry();
    emFreeTexture(900);
    emFreeTexture(7);
    emFreeTexture(2000);
    EXPECT_EQ(emAllocEntry(), 7);
    EXPECT_EQ(emAllocEntry(), 900);
    EXPECT_EQ(emAllocEntry(), 2000);
    EXPECT_EQ(entry(7).flags & TEXFLAG_FREE, 0u);

    // A full table: -1 with a log line, and nothing written in front of the table.
    u8 before[32];
    std::memcpy(before, reinterpret_cast<u8*>(table().entries) - 32, 32);
    EXPECT_EQ(emAllocEntry(), -1);
    i32 out = 5;
    emCreateRenderTextureExFmt(64, 64, nullptr, &out, EM_FMT_A8R8G8B8);
    EXPECT_EQ(out, -1);
    emUploadConsoleTexture(nullptr, nullptr, &out);
    EXPECT_EQ(out, -1);
    EXPECT_EQ(std::memcmp(before, reinterpret_cast<u8*>(table().entries) - 32, 32), 0);
    EXPECT_NE(logText().find("texture table is full"), std::string::npos);
}

TEST_F(TextureTable, SizesRoundToPowersOfTwoOnlyWithoutTheCapability) {
    struct Case { i32 w, h; u16 pow2w, pow2h; };
    const Case cases[] = {{640, 480, 1024, 512}, {256, 256, 256, 256}, {1, 1, 1, 1}, {257, 3, 512, 4}, {100, 64, 128, 64}};
    for (bool nonPow2 : {false, true}) {
        g_caps.textureCaps = nonPow2 ? GFXPTEXTURECAPS_NONPOW2CONDITIONAL : GFXPTEXTURECAPS_POW2;
        for (const Case& c : cases) {
            i32 i = emNewEntry(c.w, c.h, nullptr);
            ASSERT_GE(i, 0);
            EXPECT_EQ(entry(i).usedWidth, c.w);
            EXPECT_EQ(entry(i).usedHeight, c.h);
            EXPECT_EQ(entry(i).allocWidth, nonPow2 ? c.w : c.pow2w) << c.w << " " << nonPow2;
            EXPECT_EQ(entry(i).allocHeight, nonPow2 ? c.h : c.pow2h) << c.h << " " << nonPow2;
        }
    }
    for (i32 bad : {0, -4, 40000}) EXPECT_EQ(emNewEntry(bad, 16, nullptr), -1) << bad;

    // The screen copy of a 640 x 480 screen on a device without the capability.
    const TextureEntry& screen = entry(emScreenTexture(0));
    EXPECT_EQ(screen.allocWidth, 1024);
    EXPECT_EQ(screen.allocHeight, 512);
    EXPECT_EQ(screen.usedWidth, 640);
    EXPECT_EQ(screen.usedHeight, 480);
    EXPECT_EQ(screen.texture->width(), 1024u);
    EXPECT_TRUE(screen.flags & TEXFLAG_SCREEN);
    EXPECT_FALSE(entry(emScreenTexture(2)).flags & TEXFLAG_SCREEN);
    EXPECT_EQ(screen.texture->format(), GFXFMT_X8R8G8B8);
    EXPECT_EQ(entry(emScreenTexture(2)).texture->format(), GFXFMT_A8R8G8B8);
}

TEST_F(TextureTable, DescriptionsGiveFlagsAndClampButNeverTheFreeBit) {
    Description d(3, 0x00400000u | TEXFLAG_FREE | 0x5A);
    i32 i = emNewEntry(16, 16, d.bytes);
    EXPECT_EQ(entry(i).flags, 0x00400000u | 0x5A);
    EXPECT_EQ(entry(i).clampU, 1);
    EXPECT_EQ(entry(i).clampV, 1);
    Description v(2, 0);
    i = emNewEntry(16, 16, v.bytes);
    EXPECT_EQ(entry(i).clampU, 0);
    EXPECT_EQ(entry(i).clampV, 1);
    i = emNewEntry(16, 16, nullptr);
    EXPECT_EQ(entry(i).flags, 0u);
    EXPECT_EQ(entry(i).clampU + entry(i).clampV, 0);

    // The entry stays handed out: a later allocation does not take it back.
    while (table().cursor >= 0) emAllocEntry();
    EXPECT_EQ(emAllocEntry(), -1);
}

TEST_F(TextureTable, TexturesById) {
    ASSERT_TRUE(datakit::ddsWriteTextureById(".", 0x123, datakit::ddsSolid(16, 8, 0xFF00FF00u), DdsFormat::DXT1));
    ASSERT_TRUE(std::filesystem::exists("textures/000123.dds"));
    Description d(1, 0x1234A7);
    i32 first = -7;
    emLoadTextureDds(0x123, d.bytes, &first);
    ASSERT_GE(first, 0);
    EXPECT_EQ(entry(first).id, 0x123);
    EXPECT_EQ(table().surfaceBytes[first], 0xA7);
    EXPECT_EQ(entry(first).clampU, 1);
    ASSERT_TRUE(entry(first).texture);
    EXPECT_EQ(entry(first).texture->format(), GFXFMT_DXT1);
    EXPECT_EQ(entry(first).allocWidth, 16);
    EXPECT_EQ(entry(first).usedHeight, 8);
    EXPECT_TRUE(entry(first).fileData);  // kept in level memory
    EXPECT_GT(entry(first).fileSize, 128u);

    // Found again by id: the file is not read again.
    std::filesystem::remove("textures/000123.dds");
    i32 again = -7;
    emLoadTextureDds(0x123, nullptr, &again);
    EXPECT_EQ(again, first);

    i32 missing = 9;
    emLoadTextureDds(0x456, nullptr, &missing);
    EXPECT_EQ(missing, -1);

    // A freed texture forgets its id: the next load by id makes a new entry.
    putText("textures/000123.dds", ddsFile());
    emFreeTexture(first);
    EXPECT_EQ(entry(first).id, -1);
    i32 reloaded = -7;
    emLoadTextureDds(0x123, nullptr, &reloaded);
    EXPECT_GE(reloaded, 0);
    EXPECT_NE(reloaded, first);
}

TEST_F(TextureTable, AFreedFileTextureGoesWhenItsEntryIsHandedOutAgain) {
    putDds("textures/000321.dds");
    i32 first = -1;
    emLoadTextureDds(0x321, nullptr, &first);
    ASSERT_GE(first, 0);
    u32 live = device->liveResources();
    emFreeTexture(first);
    while (table().cursor >= 0) emAllocEntry();
    EXPECT_EQ(device->liveResources(), live);  // kept until the entry is needed
    i32 again = emAllocEntry();
    EXPECT_EQ(again, first);
    EXPECT_EQ(device->liveResources(), live - 1);
    EXPECT_FALSE(entry(again).texture);
    EXPECT_EQ(entry(again).id, -1);
}

TEST_F(TextureTable, TableBitsFromADescriptionDoNotLeakTheTexture) {
    // A file texture whose description carries the level or the render bit is still the
    // entry's own texture: it goes when the entry is forgotten or handed out again.
    putDds("textures/000031.dds");
    putDds("textures/000032.dds");
    Description level(0, TEXFLAG_LEVEL), render(0, TEXFLAG_RENDER);
    i32 a = -1, b = -1;
    emLoadTextureDds(0x31, level.bytes, &a);
    emLoadTextureDds(0x32, render.bytes, &b);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    u32 live = device->liveResources();
    emRestart();  // forgets the level texture; the screen textures take their blocks again
    EXPECT_EQ(device->liveResources(), live - 1);
    EXPECT_FALSE(entry(a).texture);
    emFreeTexture(b);
    while (table().cursor >= 0) emAllocEntry();
    ASSERT_LT(b, a);
    EXPECT_EQ(emAllocEntry(), b);  // the lowest free index first
    EXPECT_EQ(device->liveResources(), live - 2);
    EXPECT_EQ(emAllocEntry(), a);
    EXPECT_EQ(device->liveResources(), live - 2);
}

TEST_F(TextureTable, TexturesByNameReadTheDdsOfARawName) {
    putDds("textures/misc/blank.dds", 4, 2);
    char name[] = "host0:textures/misc/blank.raw";
    u32 localBefore = memGetSharedFree();
    i32 out = -7;
    emLoadTextureFile(name, nullptr, &out);
    ASSERT_GE(out, 0);
    EXPECT_STREQ(name, "host0:textures/misc/blank.raw");  // the caller's name is left alone
    EXPECT_EQ(entry(out).usedWidth, 4);
    EXPECT_EQ(entry(out).id, -1);
    // The local block went back and the entry does not point at it.
    EXPECT_EQ(memGetSharedFree(), localBefore);
    EXPECT_FALSE(entry(out).fileData);

    out = -7;
    emLoadTextureFile("textures/misc/none.raw", nullptr, &out);
    EXPECT_EQ(out, -1);
    putDds("textures/misc/plain.dds");
    emLoadTextureFile("textures/misc/plain.dds", nullptr, &out);
    EXPECT_GE(out, 0);
}

TEST_F(TextureTable, TexturesInsideAPakInMemoryAreUsedInPlace) {
    datakit::PakWriter pak;
    std::string dds = ddsFile();
    ASSERT_TRUE(pak.add("textures/000042.dds", std::vector<u8>(dds.begin(), dds.end())));
    put("pak/tex.pak", pak.build());
    ASSERT_GE(packfileOpen("pak/tex.pak", 1, MEM_LEVEL), 0);
    i32 out = -1;
    emLoadTextureDds(0x42, nullptr, &out);
    ASSERT_GE(out, 0);
    EXPECT_EQ(entry(out).fileData.get(), packfileGetMemoryPtr("textures/000042.dds"));
}

TEST_F(TextureTable, BrokenImagesGiveNoEntry) {
    i32 cursor = table().cursor;
    u32 live = device->liveResources();
    std::string bad = ddsFile();
    bad[0] = 'X';
    u8* copy = gameCopy(Bytes(bad.begin(), bad.end()));
    i32 out = 3;
    emCreateTextureFromMemory(nullptr, copy, static_cast<u32>(bad.size()), &out);
    EXPECT_EQ(out, -1);
    EXPECT_EQ(table().cursor, cursor);  // the entry went back to the cursor
    EXPECT_EQ(device->liveResources(), live);

    putText("textures/000077.dds", ddsFile().substr(0, 140));  // header and a few texels
    emLoadTextureDds(0x77, nullptr, &out);
    EXPECT_EQ(out, -1);
    putText("textures/misc/short.dds", "DDS ");
    out = 3;
    emLoadTextureFile("textures/misc/short.raw", nullptr, &out);
    EXPECT_EQ(out, -1);
    EXPECT_EQ(table().cursor, cursor);
}

TEST_F(TextureTable, RestartsReuseRenderTexturesAndForgetLevelTextures) {
    i32 rt = -1;
    emCreateRenderTextureExFmt(128, 128, nullptr, &rt, EM_FMT_X8R8G8B8);
    ASSERT_GE(rt, 0);
    EXPECT_TRUE(entry(rt).flags & TEXFLAG_LEVEL);
    EXPECT_TRUE(entry(rt).flags & TEXFLAG_RENDER);
    EXPECT_EQ(entry(rt).clampU, 1);
    GfxTexture* rtTexture = entry(rt).texture;
    GfxTexture* screenTexture = entry(emScreenTexture(0)).texture;
    putDds("textures/000010.dds");
    i32 file = -1;
    emLoadTextureDds(0x10, nullptr, &file);
    ASSERT_GE(file, 0);
    const std::string before = logText();
    EXPECT_EQ(count(before, "AllocRenderTextureMem 1024 512"), 3u);
    EXPECT_EQ(g_renderTextureMemCount, 4);
    u32 live = device->liveResources();

    emRestart();
    const std::string after = logText().substr(before.size());
    EXPECT_EQ(count(after, "AllocRenderTextureMem"), 0u) << after;
    EXPECT_EQ(device->liveResources(), live);
    // Level textures were forgotten; the file texture stays.
    EXPECT_TRUE(entry(rt).flags & TEXFLAG_FREE);
    EXPECT_EQ(entry(file).id, 0x10);
    EXPECT_EQ(entry(emScreenTexture(0)).texture.get(), screenTexture);
    EXPECT_EQ(g_renderTextureMem[3].inUse, 0u);

    // The same format and size takes the free block again.
    i32 again = -1;
    emCreateRenderTextureExFmt(128, 128, nullptr, &again, EM_FMT_X8R8G8B8);
    EXPECT_EQ(entry(again).texture.get(), rtTexture);
    EXPECT_EQ(g_renderTextureMemCount, 4);
    // Another format is a new block.
    i32 other = -1;
    emCreateRenderTextureExFmt(128, 128, nullptr, &other, EM_FMT_R5G6B5);
    EXPECT_EQ(g_renderTextureMemCount, 5);
    EXPECT_EQ(entry(other).texture->format(), GFXFMT_R5G6B5);
}

TEST_F(TextureTable, SharedRenderTexturesKeepTheirUsersAcrossADeviceReset) {
    i32 a = -1, b = -1, c = -1, d = -1;
    emGetSharedRenderTexture(256, 128, nullptr, &a);
    emGetSharedRenderTexture(256, 128, nullptr, &b);
    emGetSharedRenderTexture(256, 128, nullptr, &c);
    emGetSharedRenderTexture(64, 64, nullptr, &d);
    ASSERT_GE(c, 0);
    EXPECT_NE(a, b);
    EXPECT_EQ(entry(a).texture.get(), entry(b).texture.get());
    EXPECT_EQ(entry(a).texture.get(), entry(c).texture.get());
    EXPECT_NE(entry(a).texture.get(), entry(d).texture.get());
    EXPECT_EQ(entry(a).texture->format(), GFXFMT_A8R8G8B8);
    EXPECT_TRUE(entry(b).flags & TEXFLAG_RENDER);
    EXPECT_EQ(g_sharedRenderTextureCount, 2);

    GfxTexture* oldShared = entry(a).texture;
    u32 liveBefore = device->liveResources();
    emReleaseRenderTextures();
    for (i32 i : {a, b, c, d, emScreenTexture(0), emScreenTexture(1), emScreenTexture(2)})
        EXPECT_FALSE(entry(i).texture) << i;
    EXPECT_EQ(device->liveResources(), liveBefore - 5);
    emRecreateRenderTextures();
    EXPECT_EQ(device->liveResources(), liveBefore);
    ASSERT_TRUE(entry(a).texture);
    EXPECT_EQ(entry(b).texture.get(), entry(a).texture.get());
    EXPECT_EQ(entry(c).texture.get(), entry(a).texture.get());
    EXPECT_TRUE(entry(d).texture);
    EXPECT_NE(entry(d).texture.get(), entry(a).texture.get());
    EXPECT_EQ(entry(a).texture->usage(), GFXUSAGE_RENDERTARGET);
    EXPECT_EQ(entry(a).texture->pool(), GFXPOOL_DEFAULT);
    EXPECT_EQ(entry(a).texture->width(), 256u);
    for (i32 s = 0; s < 3; ++s) EXPECT_TRUE(entry(emScreenTexture(s)).texture);
    (void)oldShared;
}

TEST_F(TextureTable, AFreedRenderEntryIsNotOverwrittenByALaterReset) {
    i32 rt = -1;
    emCreateRenderTextureExFmt(64, 64, nullptr, &rt, EM_FMT_A8R8G8B8);
    emRestart();  // rt is forgotten; its block is free
    while (table().cursor >= 0) emAllocEntry();
    // The forgotten entry is handed to a file texture.
    putDds("textures/000099.dds");
    i32 file = -1;
    emLoadTextureDds(0x99, nullptr, &file);
    ASSERT_GE(file, 0);
    GfxTexture* fileTexture = entry(file).texture;
    emReleaseRenderTextures();
    emRecreateRenderTextures();
    for (i32 i = 0; i < table().count; ++i)
        if (entry(i).texture.get() == fileTexture) {
            EXPECT_EQ(i, file);
        }
    EXPECT_EQ(entry(file).texture.get(), fileTexture);
}

TEST_F(TextureTable, LimitsOfBlocksUsersAndSharedSizesHold) {
    // Many render textures of one size (a large "fx_shadows_max"): 29 blocks remain.
    std::vector<i32> shadows;
    for (int i = 0; i < 40; ++i) {
        i32 out = 0;
        emCreateRenderTextureExFmt(128, 128, nullptr, &out, EM_FMT_X8R8G8B8);
        shadows.push_back(out);
    }
    for (int i = 0; i < 29; ++i) EXPECT_GE(shadows[i], 0) << i;
    for (int i = 29; i < 40; ++i) EXPECT_EQ(shadows[i], -1) << i;
    EXPECT_EQ(g_renderTextureMemCount, EM_MAX_RENDER_BLOCKS);
    EXPECT_NE(logText().find("AllocRenderTextureMem: all 32 blocks in use"), std::string::npos);
    EXPECT_EQ(table().cursor, 2047 - 3 - 29);  // refused requests kept no entry

    // One block with 40 users at most (on a new level: the pool is full of 128 x 128 blocks).
    emLevelEnd();
    memReset();
    emReset();
    std::vector<i32> users;
    for (int i = 0; i < 45; ++i) {
        i32 out = 0;
        emGetSharedRenderTexture(32, 32, nullptr, &out);
        users.push_back(out);
    }
    for (int i = 0; i < EM_MAX_BLOCK_USERS; ++i) EXPECT_GE(users[i], 0) << i;
    for (int i = EM_MAX_BLOCK_USERS; i < 45; ++i) EXPECT_EQ(users[i], -1) << i;
    for (i32 b = 0; b < g_renderTextureMemCount; ++b)
        EXPECT_LE(g_renderTextureMem[b].userCount, static_cast<u32>(EM_MAX_BLOCK_USERS));
    EXPECT_LE(g_sharedRenderTextureCount, EM_MAX_SHARED);
}

TEST_F(TextureTable, CameraTexturesTurnTheCameraToTheTexture) {
    auto cam = std::make_unique<CameraRecord>();
    std::memset(cam.get(), 0, sizeof(CameraRecord));
    cam->flags = CAM_FLAG_SCREEN | CAM_FLAG_ENABLED;
    cam->renderTexture = -1;
    i32 out = -1;
    emCreateCameraTexture(200, 100, &cam->flags, &cam->renderTexture, &cam->viewport, &out);
    ASSERT_GE(out, 0);
    EXPECT_EQ(cam->renderTexture, out);
    EXPECT_EQ(cam->flags, CAM_FLAG_TEXTURE | CAM_FLAG_ENABLED);
    EXPECT_EQ(cam->viewport.x0, 0);
    EXPECT_EQ(cam->viewport.x1, 256);  // the allocated size
    EXPECT_EQ(cam->viewport.y1, 128);
    EXPECT_EQ(entry(out).texture->format(), GFXFMT_A8R8G8B8);

    // No texture: the camera keeps drawing to the screen.
    auto other = std::make_unique<CameraRecord>();
    std::memset(other.get(), 0, sizeof(CameraRecord));
    other->flags = CAM_FLAG_SCREEN;
    other->renderTexture = -1;
    emCreateCameraTexture(0, 100, &other->flags, &other->renderTexture, &other->viewport, &out);
    EXPECT_EQ(out, -1);
    EXPECT_EQ(other->flags, CAM_FLAG_SCREEN);
    EXPECT_EQ(other->renderTexture, -1);
}

TEST_F(TextureTable, CaptureCopiesTheWholeScreen) {
    i32 target = emScreenTexture(0);
    GfxRect all = {0, 0, 640, 480};
    ASSERT_EQ(device->Clear(1, &all, GFXCLEAR_TARGET, 0xFF204080u, 1.0f, 0), HR_OK);
    emCaptureBackBuffer(target);
    GfxSurface* level = nullptr;
    ASSERT_EQ(entry(target).texture->GetSurfaceLevel(0, &level), HR_OK);
    std::vector<u32> px(1024 * 512);
    ASSERT_TRUE(device->readRenderTarget(level, px.data(), 1024, 512));
    level->Release();
    // The last column and row of the screen arrive too.
    EXPECT_EQ(px[0] & 0xFFFFFF, 0x204080u);
    EXPECT_EQ(px[639] & 0xFFFFFF, 0x204080u);
    EXPECT_EQ(px[479 * 1024 + 639] & 0xFFFFFF, 0x204080u);
    EXPECT_NE(px[479 * 1024 + 640] & 0xFFFFFF, 0x204080u);
    EXPECT_NE(px[480 * 1024] & 0xFFFFFF, 0x204080u);
    emCaptureBackBuffer(-3);  // no entry: nothing happens
    emCaptureBackBuffer(100);
}

TEST_F(TextureTable, LevelEndReleasesEverythingUnlessRestarting) {
    putDds("textures/000011.dds");
    i32 out = -1;
    emLoadTextureDds(0x11, nullptr, &out);
    emGetSharedRenderTexture(64, 64, nullptr, &out);
    emGetSharedRenderTexture(64, 64, nullptr, &out);
    ASSERT_GT(device->liveResources(), 0u);
    g_gameRestart = 1;
    emLevelEnd();
    EXPECT_EQ(g_renderTextureMemCount, 4);  // the screen textures and the shared one
    g_gameRestart = 0;
    emLevelEnd();
    EXPECT_EQ(device->liveResources(), 0u);
    EXPECT_EQ(g_renderTextureMemCount, 0);
    // The table went with the level's memory; loads find nothing to load into.
    EXPECT_EQ(g_texturePool->entries, nullptr);
    emLoadTextureDds(0x11, nullptr, &out);
    EXPECT_EQ(out, -1);
    memReset();
    emReset();  // the next level starts cleanly
    EXPECT_EQ(emScreenTexture(0), 2047);
}

TEST_F(TextureTable, ConfigurationAndPreloadHooks) {
    EXPECT_FLOAT_EQ(emGetSniperLum(), 0.5f);
    cfgSetInt("sniper_lum", 2);
    EXPECT_FLOAT_EQ(emGetSniperLum(), 2.0f);
    emPreloadBlank();
    PreloadRequest* r = preloadFindTexture("host0:textures/misc/blank.raw");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->kind, PRELOAD_TEXTURE);
    putDds("textures/misc/blank.dds");
    preloadExec();
    EXPECT_GE(r->result, 0);
    emSelectTable(0);
    EXPECT_EQ(g_texturePool, &g_texturePools[0]);
    emStubFlush();
}

TEST_F(TextureTable, TheSampleDataSetTexturesLoad) {
    std::string error;
    ASSERT_TRUE(datakit::writeSampleTextures("", ".", &error)) << error;
    i32 out = -1;
    emLoadTextureFile("host0:textures/misc/blank.raw", nullptr, &out);
    ASSERT_GE(out, 0);
    ASSERT_TRUE(entry(out).texture);
    const u8* texel = entry(out).texture->levelBytes(0);
    u32 v;
    std::memcpy(&v, texel, 4);
    EXPECT_EQ(v, 0xFFFFFFFFu);
}

// The whole frame driver around the table: a mode change makes the framework lose and
// reset the device, and the render textures come back under the same indices.
class TextureTableOnTheFramework : public TextureTestBase {
protected:
    void SetUp() override {
        TextureTestBase::SetUp();
        cfgClear();
        winLoadSettings();
        winTestCreateDevice();
        if (HasFatalFailure()) return;
        g_currentMode = {640, 480, 60};
    }
    void TearDown() override {
        g_gameRestart = 0;
        appShutdown();  // the device goes: the table's level end releases everything
        g_dev = nullptr;
        cfgClear();
        TextureTestBase::TearDown();
    }
};

TEST_F(TextureTableOnTheFramework, RenderTexturesSurviveADeviceReset) {
    emReset();
    i32 a = -1, b = -1, own = -1;
    emGetSharedRenderTexture(128, 64, nullptr, &a);
    emGetSharedRenderTexture(128, 64, nullptr, &b);
    emCreateRenderTexture(256, 256, &own);
    putDds("textures/000005.dds");
    i32 file = -1;
    emLoadTextureDds(5, nullptr, &file);
    ASSERT_GE(file, 0);
    GfxTexture* fileTexture = g_texturePool->entries[file].texture;

    // Held here, so the released texture stays an object to compare with.
    GfxTexture* before = g_texturePool->entries[a].texture;
    before->AddRef();
    ASSERT_EQ(winChangeDisplayMode(800, 600, 60), 1);
    EXPECT_EQ(before->refCount(), 1u);  // the table let go of it at the loss
    const TextureEntry* e = g_texturePool->entries;
    EXPECT_NE(e[a].texture.get(), before);
    before->Release();
    ASSERT_TRUE(e[a].texture);
    EXPECT_EQ(e[b].texture.get(), e[a].texture.get());
    ASSERT_TRUE(e[own].texture);
    EXPECT_EQ(e[own].texture->width(), 256u);
    EXPECT_EQ(e[own].texture->usage(), GFXUSAGE_RENDERTARGET);
    for (int s = 0; s < 3; ++s) EXPECT_TRUE(e[emScreenTexture(s)].texture) << s;
    // The managed file texture lived through the reset untouched.
    EXPECT_EQ(e[file].texture.get(), fileTexture);
    // Nothing was made twice: one block per render texture size and format.
    EXPECT_EQ(g_renderTextureMemCount, 5);
    EXPECT_EQ(count(logText(), "AllocRenderTextureMem"), 5u);
}

// The table's textures on the sdl backend: every DDS format by id, the sample data set's
// textures by name and a console texture reach the window with their texels in place.
class TextureTableOnSdl : public DlDevice {
protected:
    void SetUp() override {
        std::string why;
        if (!sdl_.enter(&why)) GTEST_SKIP() << why;
        DlDevice::SetUp();
        createDevice();
        if (HasFatalFailure()) return;
        // The effects are loaded: the textures come from a data folder of this test's own.
        folder_ = std::filesystem::temp_directory_path() / ("orvane_em_sdl_" + std::to_string(getpid()));
        std::filesystem::create_directories(folder_);
        std::filesystem::current_path(folder_);
        packfileInit();
        dlTestBeginScreen(0xFF000000u);
    }
    void TearDown() override {
        if (!sdl_.entered()) return;
        packfileInit();
        DlDevice::TearDown();  // back in the folder of before
        std::error_code ec;
        if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
        sdl_.leave();
    }
    SdlTestBackend sdl_;
    std::filesystem::path folder_;
};

// Red, green, blue and white quarters, top left to bottom right.
constexpr u32 QUARTERS[4] = {0xFF0000u, 0x00FF00u, 0x0000FFu, 0xFFFFFFu};

datakit::DdsImage quarters() {
    datakit::DdsImage img = datakit::ddsSolid(16, 16, 0);
    for (u32 y = 0; y < 16; ++y)
        for (u32 x = 0; x < 16; ++x) img.pixels[y * 16 + x] = 0xFF000000u | QUARTERS[(y / 8) * 2 + x / 8];
    return img;
}

TEST_F(TextureTableOnSdl, TexturesByIdByNameAndFromConsoleRecordsShowInTheWindow) {
    const DdsFormat formats[] = {DdsFormat::A8R8G8B8, DdsFormat::X8R8G8B8, DdsFormat::R5G6B5,
                                 DdsFormat::X1R5G5B5, DdsFormat::A1R5G5B5, DdsFormat::A4R4G4B4,
                                 DdsFormat::DXT1,     DdsFormat::DXT3,     DdsFormat::DXT5};
    std::vector<i32> shown;
    for (u32 i = 0; i < std::size(formats); ++i) {
        ASSERT_TRUE(datakit::ddsWriteTextureById(".", 0x200 + i, quarters(), formats[i], 0));
        i32 out = -1;
        emLoadTextureDds(static_cast<i32>(0x200 + i), nullptr, &out);
        ASSERT_GE(out, 0) << i;
        shown.push_back(out);
    }
    datakit::ConsoleTexture console;
    console.width = console.height = 16;
    console.palette[0] = {255, 0, 0, 128};
    console.palette[1] = {0, 255, 0, 128};
    console.palette[2] = {0, 0, 255, 128};
    console.palette[3] = {255, 255, 255, 128};
    for (u32 y = 0; y < 16; ++y)
        for (u32 x = 0; x < 16; ++x) console.indices.push_back(static_cast<u8>((y / 8) * 2 + x / 8));
    std::vector<u8> record = datakit::consoleTexEncode(console);
    i32 fromConsole = -1;
    emUploadConsoleTexture(record.data(), nullptr, &fromConsole, static_cast<u32>(record.size()));
    ASSERT_GE(fromConsole, 0);
    shown.push_back(fromConsole);

    std::string error;
    ASSERT_TRUE(datakit::writeSampleTextures("", ".", &error)) << error;
    i32 blank = -1;
    emLoadTextureFile("host0:textures/misc/blank.raw", nullptr, &blank);
    ASSERT_GE(blank, 0);

    for (size_t i = 0; i < shown.size(); ++i) dlTestDrawTextureAt(shown[i], 10 + static_cast<i32>(i) * 48, 10);
    dlTestDrawTextureAt(blank, 10, 100);
    std::vector<u32> px = dlTestReadScreen();
    auto at = [&](i32 x, i32 y) { return px[static_cast<size_t>(y) * 640 + x] & 0xFFFFFFu; };
    for (size_t i = 0; i < shown.size(); ++i) {
        i32 x = 10 + static_cast<i32>(i) * 48;
        for (int q = 0; q < 4; ++q) {
            i32 qx = x + 8 + (q % 2) * 16, qy = 10 + 8 + (q / 2) * 16;
            EXPECT_PRED2(dlTestNearRgb, at(qx, qy), QUARTERS[q]) << "texture " << i << " quarter " << q;
        }
    }
    EXPECT_PRED2(dlTestNearRgb, at(26, 116), 0xFFFFFFu);
    EXPECT_PRED2(dlTestNearRgb, at(60, 116), 0x000000u);  // beside it: nothing drawn
}

}  // namespace
