// The sample data set's textures, by id and by name, through the texture table: on the
// null backend they load with their formats and texels, on the sdl backend they reach the
// window through the drawing API.
#include "e2e/sample_folder.h"
#include "platform/dl_fixture.h"
#include "platform/dl_screen_helper.h"
#include "platform/sdl_device_helper.h"

#include "core/packfile.h"
#include "datakit/dds.h"
#include "host/win.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const char* const BLANK = "host0:textures/misc/blank.raw";  // the name every level registers

class SampleTextures : public SampleDataFolder {
protected:
    void startIn(const char* name) { enterSampleFolder(name); }
    void finish() { leaveSampleFolder(); }
    static i32 loadById(u32 id) {
        i32 out = -7;
        emLoadTextureDds(static_cast<i32>(id), nullptr, &out);
        return out;
    }
    static i32 loadByName(const char* name) {
        i32 out = -7;
        emLoadTextureFile(name, nullptr, &out);
        return out;
    }
};

// ---- null backend ------------------------------------------------------------------------

class SampleTexturesOnNull : public SampleTextures {
protected:
    void SetUp() override {
        null_.enter();
        startIn("orvane_sample_textures_null_");
    }
    void TearDown() override {
        finish();
        null_.leave();
    }
    // Texel (x, y) of level 0 as stored: `bytes` 4 or 2.
    static u32 texelAt(const GfxTexture* t, u32 x, u32 y, u32 bytes) {
        u32 v = 0;
        std::memcpy(&v, t->levelBytes(0) + y * t->levelPitch(0) + x * bytes, bytes);
        return v;
    }
    NullTestBackend null_;
};

TEST_F(SampleTexturesOnNull, ByIdAndByNameLoadWithTheirFormatsAndTexels) {
    struct Case {
        u32 id;
        GfxFormat format;
        u32 levels;
    };
    const Case cases[] = {
        {datakit::SAMPLE_TEXTURE_QUARTERS, GFXFMT_A8R8G8B8, 1},
        {datakit::SAMPLE_TEXTURE_CHECKER, GFXFMT_DXT1, 5},
        {datakit::SAMPLE_TEXTURE_STRIPES, GFXFMT_R5G6B5, 1},
    };
    std::vector<i32> loaded;
    for (const Case& c : cases) {
        i32 index = loadById(c.id);
        ASSERT_GE(index, 0) << std::hex << c.id;
        const TextureEntry* e = emGetEntry(index);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->id, static_cast<i32>(c.id));
        ASSERT_TRUE(e->texture) << std::hex << c.id;
        EXPECT_EQ(e->texture->format(), c.format) << std::hex << c.id;
        EXPECT_EQ(e->texture->GetLevelCount(), c.levels) << std::hex << c.id;
        EXPECT_EQ(e->usedWidth, 16);
        EXPECT_EQ(e->usedHeight, 16);
        for (i32 other : loaded) EXPECT_NE(index, other);
        loaded.push_back(index);
    }
    // The stored texels are in place: rows from the top, colours in their channels.
    const GfxTexture* quarters = emGetEntry(loaded[0])->texture.get();
    EXPECT_EQ(texelAt(quarters, 3, 3, 4), 0xFFFF0000u);
    EXPECT_EQ(texelAt(quarters, 12, 3, 4), 0xFF00FF00u);
    EXPECT_EQ(texelAt(quarters, 3, 12, 4), 0xFF0000FFu);
    EXPECT_EQ(texelAt(quarters, 15, 15, 4), 0xFFFFFFFFu);
    const GfxTexture* stripes = emGetEntry(loaded[2])->texture.get();
    EXPECT_EQ(texelAt(stripes, 0, 0, 2), 0x07FFu);
    EXPECT_EQ(texelAt(stripes, 9, 5, 2), 0u);
    EXPECT_EQ(texelAt(stripes, 15, 11, 2), 0x07FFu);

    i32 blank = loadByName(BLANK);
    ASSERT_GE(blank, 0);
    const TextureEntry* b = emGetEntry(blank);
    ASSERT_TRUE(b && b->texture);
    EXPECT_EQ(b->id, -1);
    EXPECT_EQ(b->texture->format(), GFXFMT_A8R8G8B8);
    EXPECT_EQ(texelAt(b->texture.get(), 0, 0, 4), 0xFFFFFFFFu);

    // Nothing else lives in the by-id store's sample: a neighbouring id is not there.
    EXPECT_EQ(loadById(0x000004), -1);
}

// ---- sdl backend -------------------------------------------------------------------------

class SampleTexturesOnSdl : public SampleTextures {
protected:
    void SetUp() override {
        std::string why;
        if (!sdl_.enter(&why)) GTEST_SKIP() << why;
        startIn("orvane_sample_textures_sdl_");
        if (HasFatalFailure()) return;
        dlTestBeginScreen(0xFF404040u);  // not black: the stripes' black rows must show as drawn
    }
    void TearDown() override {
        if (!sdl_.entered()) return;
        finish();
        sdl_.leave();
    }
    SdlTestBackend sdl_;
};

TEST_F(SampleTexturesOnSdl, ByIdAndByNameShowInTheWindow) {
    // Texels inside the patterns' cells (the neighbour a filter blends in is the same
    // colour), and the colour each must show.
    struct Point {
        u32 tx, ty, rgb;
    };
    struct Shown {
        const char* what;
        i32 index;
        std::vector<Point> points;
    };
    const u32 RED = 0xFF0000u, GREEN = 0x00FF00u, BLUE = 0x0000FFu, WHITE = 0xFFFFFFu, YELLOW = 0xFFFF00u,
              MAGENTA = 0xFF00FFu, CYAN = 0x00FFFFu, BLACK = 0;
    const std::vector<Shown> shown = {
        {"quarters by id", loadById(datakit::SAMPLE_TEXTURE_QUARTERS),
         {{4, 4, RED}, {12, 4, GREEN}, {4, 12, BLUE}, {12, 12, WHITE}}},
        {"checker by id", loadById(datakit::SAMPLE_TEXTURE_CHECKER),
         {{2, 2, YELLOW}, {6, 2, MAGENTA}, {2, 6, MAGENTA}, {6, 6, YELLOW}, {10, 14, MAGENTA}, {14, 14, YELLOW}}},
        {"stripes by id", loadById(datakit::SAMPLE_TEXTURE_STRIPES),
         {{8, 2, CYAN}, {8, 6, BLACK}, {2, 10, CYAN}, {12, 14, BLACK}}},
        {"blank by name", loadByName(BLANK), {{2, 2, WHITE}, {12, 12, WHITE}}},
    };
    for (size_t i = 0; i < shown.size(); ++i) {
        ASSERT_GE(shown[i].index, 0) << shown[i].what;
        dlTestDrawTextureAt(shown[i].index, 10 + static_cast<i32>(i) * 48, 10);
        if (HasFatalFailure()) return;
    }
    std::vector<u32> px = dlTestReadScreen();
    auto at = [&](i32 x, i32 y) { return px[static_cast<size_t>(y) * 640 + x] & 0xFFFFFFu; };
    for (size_t i = 0; i < shown.size(); ++i) {
        i32 x0 = 10 + static_cast<i32>(i) * 48, y0 = 10;
        for (const Point& p : shown[i].points)
            EXPECT_PRED2(dlTestNearRgb, at(x0 + 2 * static_cast<i32>(p.tx) + 1, y0 + 2 * static_cast<i32>(p.ty) + 1), p.rgb)
                << shown[i].what << " texel " << p.tx << "," << p.ty;
        EXPECT_PRED2(dlTestNearRgb, at(x0 + 40, y0 + 16), 0x404040u) << "beside " << shown[i].what;  // nothing drawn
    }
}

}  // namespace
