// Drawing through the game's effects in the sdl backend (Xvfb, or SDL's offscreen
// driver without an X server), checked pixel by pixel: positions and pixel centres,
// colours, blending, scissor, depth, culling, alpha test, render textures drawn back,
// the row order, X8 alpha, destination alpha and the gamma ramp.
#include "gfx_fx_files.h"
#include "host/app.h"
#include "host/common/host_internal.h"
#include "host/gfxx.h"
#include "host/win.h"
#include "platform/sdl_device_helper.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

// Draws small scenes with the effects that the game loads from files and compares chosen pixels
// with expected colours. SetUp creates the device, loads the effects into one shared pool, runs
// the startup effect and clears to black, so each test starts from the same states. A test sets
// its render states, draws inside passes(), usually through rect() or texturedRect(), and then
// reads pixels back. present() returns the frame as shown, while backBuffer() reads the target
// itself with its stored alpha. TearDown releases the effects and the pool before the backend is
// left.
constexpr u32 W = 640, H = 480;
// Expected pixels, packed as alpha, red, green, blue from the top byte down. Vertex colours use
// another scale in which 0x7F is full, so a rectangle drawn with 0xFF7F0000 is compared with RED.
constexpr u32 RED = 0xFFFF0000u, GREEN = 0xFF00FF00u, BLUE = 0xFF0000FFu, BLACK = 0xFF000000u;

// These structs are handed to DrawPrimitiveUP as raw bytes with sizeof as the stride, so the field
// order has to match the flags given to SetFVF: position, then rhw for screen vertices, then
// colour, then texture coordinates.
struct ScreenVertex { f32 x, y, z, rhw; u32 colour; };
struct TexturedVertex { f32 x, y, z, rhw; u32 colour; f32 u, v; };
struct WorldVertex { f32 x, y, z; u32 colour; };

// Compares the four channels one by one, so an error in one cannot carry into another. The
// tolerance is inclusive: with the default 2, a channel of 0x7F matches 0x81 but not 0x82.
bool near(u32 a, u32 b, u32 tolerance = 2) {
    for (u32 shift = 0; shift < 32; shift += 8) {
        // Both bytes become signed before the subtraction, so 0x00 against 0x02 gives -2 and the
        // lower bound can be tested.
        i32 d = static_cast<i32>((a >> shift) & 0xFF) - static_cast<i32>((b >> shift) & 0xFF);
        if (d > static_cast<i32>(tolerance) || d < -static_cast<i32>(tolerance)) return false;
    }
    return true;
}

class SdlDraw : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        // A skip ends SetUp here and the test body does not run, but TearDown still does. It
        // therefore has to cope with a null pool and an empty effect map.
        if (!sdl_.enter(&why)) GTEST_SKIP() << why;
        sdl_.keepPresentedFrames("sdl_draw");
        sdlTestCreateDevice(false);
        // A fatal failure inside a called function returns from that function only, so it has to
        // be asked for here before the device is used.
        if (HasFatalFailure()) return;
        dev = appGetDevice();
        ASSERT_NE(dev, nullptr);
        // The pool must exist before the effects, as each is loaded into it. Sharing it lets a
        // test set a matrix through one effect and draw with another.
        ASSERT_EQ(gfxxCreateEffectPool(&pool), HR_OK);
        for (const std::string& name : fxGameEffects()) {
            std::string error;
            GfxxEffect* e = fxLoadFile(dev, name, pool, &error);
            ASSERT_NE(e, nullptr) << name << ": " << error;
            // Stored only after the null check, so when a later file fails to load, the map holds
            // just the effects that TearDown has to release.
            fx[name] = e;
        }
        u32 passes = 0;
        // The pass draws nothing and is run for the states it sets. Without the flag, End would
        // put the earlier states back and the pass would have no lasting effect.
        ASSERT_EQ(fx["_startup"]->Begin(&passes, GFXXFX_DONOTSAVESTATE), HR_OK);
        fx["_startup"]->BeginPass(0);
        fx["_startup"]->EndPass();
        fx["_startup"]->End();
        // The states the game's drawing layer starts from.
        dev->SetRenderState(GFXRS_CULLMODE, GFXCULL_NONE);
        dev->SetRenderState(GFXRS_ZENABLE, 0);
        // The tests count on this clear: probes outside a shape expect black, and a first draw
        // with a less-or-equal depth test passes against 1.0.
        ASSERT_EQ(dev->Clear(0, nullptr, GFXCLEAR_TARGET | GFXCLEAR_ZBUFFER | GFXCLEAR_STENCIL, BLACK, 1.0f, 0), HR_OK);
    }

    // Runs after a skipped or failed SetUp too. The effects go first, then the pool they were
    // loaded into, and the backend last, because the releases need the device still there.
    void TearDown() override {
        for (auto& e : fx) e.second->Release();
        fx.clear();
        if (pool) pool->Release();
        sdl_.leave();
    }

    // Runs the draw callback once for each pass that Begin reports, between BeginPass and EndPass.
    // The caller sets the vertex format and render states beforehand. Flags of 0 let the effect
    // restore at End what its passes changed. A failed ASSERT here or in the callback leaves only
    // that function, so the test itself goes on.
    void passes(GfxxEffect* e, const std::function<void()>& draw) {
        u32 n = 0;
        ASSERT_EQ(e->Begin(&n, 0), HR_OK);
        for (u32 p = 0; p < n; ++p) {
            e->BeginPass(p);
            draw();
            e->EndPass();
        }
        e->End();
    }

    // A filled screen rectangle, corners as the 2D writers give them (right and bottom
    // edges exclusive), colour in the console scale of the vertex colours.
    void rect(f32 x0, f32 y0, f32 x1, f32 y1, u32 colour, f32 z = 0.001f) {
        // The corners run top left, top right, bottom left, bottom right, the order a strip needs
        // for its two triangles to fill the rectangle.
        const ScreenVertex v[4] = {{x0, y0, z, 1, colour}, {x1, y0, z, 1, colour}, {x0, y1, z, 1, colour},
                                   {x1, y1, z, 1, colour}};
        dev->SetFVF(FVF_XYZRHW | FVF_DIFFUSE);
        passes(fx["_default_notex"], [&] { ASSERT_EQ(dev->DrawPrimitiveUP(GFXPT_TRIANGLESTRIP, 2, v, sizeof v[0]), HR_OK); });
    }

    // Draws whatever texture the caller has bound to stage 0, with u0, v0 at the top left corner.
    // The default colour is full white on the 0x7F scale, so texels come out unchanged.
    void texturedRect(f32 x0, f32 y0, f32 x1, f32 y1, f32 u0, f32 v0, f32 u1, f32 v1, u32 colour = 0xFF7F7F7Fu) {
        const TexturedVertex v[4] = {{x0, y0, 0.001f, 1, colour, u0, v0}, {x1, y0, 0.001f, 1, colour, u1, v0},
                                     {x0, y1, 0.001f, 1, colour, u0, v1}, {x1, y1, 0.001f, 1, colour, u1, v1}};
        dev->SetFVF(FVF_XYZRHW | FVF_DIFFUSE | FVF_TEX1);
        passes(fx["_default"], [&] { ASSERT_EQ(dev->DrawPrimitiveUP(GFXPT_TRIANGLESTRIP, 2, v, sizeof v[0]), HR_OK); });
    }

    // Presents and then reads the frame as it was shown, gamma ramp included. The buffer is filled
    // with a marker first, so a read that writes nothing cannot pass for a black frame.
    std::vector<u32> present() {
        EXPECT_EQ(dev->Present(), HR_OK);
        std::vector<u32> px(static_cast<size_t>(W) * H, 0xDEADBEEFu);
        EXPECT_TRUE(dev->readBackBuffer(px.data(), W, H));
        return px;
    }
    // Reads the render target without presenting, so the gamma ramp plays no part. The reference
    // that GetBackBuffer hands out is released here.
    std::vector<u32> backBuffer() {
        GfxSurface* back = nullptr;
        dev->GetBackBuffer(0, 0, GFXBACKBUFFER_TYPE_MONO, &back);
        std::vector<u32> px(static_cast<size_t>(W) * H, 0xDEADBEEFu);
        EXPECT_TRUE(dev->readRenderTarget(back, px.data(), W, H));
        back->Release();
        return px;
    }
    // Pixels lie row by row from the top. The width must be that of the image read, or every row
    // after the first is looked up in the wrong place.
    static u32 at(const std::vector<u32>& px, u32 x, u32 y, u32 w = W) { return px[static_cast<size_t>(y) * w + x]; }

    struct Probe { u32 x, y, colour; };
    // Uses EXPECT rather than ASSERT, so one run reports every wrong probe with its position and
    // both colours. Images that are not 640 wide, such as a 64 x 64 texture, need their own width
    // passed.
    void expectAll(const std::vector<u32>& px, std::initializer_list<Probe> probes, u32 w = W) {
        for (const Probe& p : probes)
            EXPECT_TRUE(near(at(px, p.x, p.y, w), p.colour))
                << p.x << "," << p.y << ": " << std::hex << at(px, p.x, p.y, w) << " want " << p.colour;
    }

    SdlTestBackend sdl_;
    // Borrowed from the app, so TearDown does not release it.
    GfxDevice* dev = nullptr;
    GfxxEffectPool* pool = nullptr;
    // Keyed by the name from fxGameEffects, and holding one reference to each effect until
    // TearDown.
    std::map<std::string, GfxxEffect*> fx;
};

TEST_F(SdlDraw, ScreenRectanglesCoverTheirPixelsTopDown) {
    rect(10, 20, 30, 40, 0xFF7F0000u);        // console red: 0x7F is full
    rect(100.5f, 50, 101.5f, 51, 0xFF007F00u);  // half-pixel edges: one pixel, the one at 101
    std::vector<u32> px = present();
    // Pixel centres sit on whole coordinates, and a pixel is covered when x0 <= x < x1. From 10 to
    // 30 that gives 10 to 29; from 100.5 to 101.5 only 101 fits. The probes take covered corner
    // pixels and their neighbours just outside.
    expectAll(px, {{10, 20, RED}, {29, 39, RED}, {30, 39, BLACK}, {29, 40, BLACK}, {9, 20, BLACK}, {10, 19, BLACK},
                   {101, 50, GREEN}, {100, 50, BLACK}, {102, 50, BLACK}, {101, 51, BLACK}});
}

TEST_F(SdlDraw, WorldSpaceFollowsTheMatricesWithYUp) {
    // Row vectors: the translation sits in elements 12..14 and moves the quad right.
    f32 mv[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.5f, 0, 0, 1};
    // Set through one effect and used by another: the draw below goes through "_default_notex",
    // which sees the matrix because both effects share the pool.
    ASSERT_EQ(fx["_default"]->SetMatrix("modelview", mv), HR_OK);
    // Clip-space quad x -0.5..0, y 0..1: after the move x 0..0.5, the upper half.
    const WorldVertex v[4] = {{-0.5f, 1, 0.5f, 0xFF00007Fu}, {0, 1, 0.5f, 0xFF00007Fu}, {-0.5f, 0, 0.5f, 0xFF00007Fu},
                              {0, 0, 0.5f, 0xFF00007Fu}};
    dev->SetFVF(FVF_XYZ | FVF_DIFFUSE);
    passes(fx["_default_notex"], [&] { dev->DrawPrimitiveUP(GFXPT_TRIANGLESTRIP, 2, v, sizeof v[0]); });
    std::vector<u32> px = present();
    // Clip x maps to (x + 1) x 320 and clip y to (1 - y) x 240, so the moved quad covers columns
    // 320 to 480 and rows 0 to 240. Column 310 would be blue if the translation were lost, and row
    // 250 if y pointed down.
    expectAll(px, {{330, 10, BLUE}, {470, 230, BLUE}, {310, 10, BLACK}, {330, 250, BLACK}, {490, 10, BLACK}});
}

TEST_F(SdlDraw, LinesAndPoints) {
    const ScreenVertex line[2] = {{20, 100, 0, 1, 0xFF7F7F7Fu}, {60, 100, 0, 1, 0xFF7F7F7Fu}};
    const ScreenVertex points[2] = {{200, 200, 0, 1, 0xFF7F0000u}, {205, 210, 0, 1, 0xFF7F0000u}};
    dev->SetFVF(FVF_XYZRHW | FVF_DIFFUSE);
    passes(fx["_default_notex"], [&] {
        dev->DrawPrimitiveUP(GFXPT_LINELIST, 1, line, sizeof line[0]);
        dev->DrawPrimitiveUP(GFXPT_POINTLIST, 2, points, sizeof points[0]);
    });
    std::vector<u32> px = present();
    // The line probes stay inside both ends and so do not settle whether the end pixels are lit.
    // Rows 99 and 101 show that the line is one pixel thick, and the black neighbours show the
    // same of each point.
    expectAll(px, {{21, 100, 0xFFFFFFFFu}, {40, 100, 0xFFFFFFFFu}, {58, 100, 0xFFFFFFFFu}, {40, 99, BLACK},
                   {40, 101, BLACK}, {200, 200, RED}, {205, 210, RED}, {201, 200, BLACK}, {200, 201, BLACK}});
}

TEST_F(SdlDraw, BlendingAndDestinationAlpha) {
    ASSERT_EQ(dev->Clear(0, nullptr, GFXCLEAR_TARGET, 0x400000FFu, 1.0f, 0), HR_OK);  // blue, alpha 0x40
    dev->SetRenderState(GFXRS_ALPHABLENDENABLE, 1);
    dev->SetRenderState(GFXRS_SRCBLEND, GFXBLEND_SRCALPHA);
    dev->SetRenderState(GFXRS_DESTBLEND, GFXBLEND_INVSRCALPHA);
    rect(0, 0, 100, 100, 0x3F7F0000u);  // red at alpha 63 of 127: about half
    dev->SetRenderState(GFXRS_SRCBLEND, GFXBLEND_DESTALPHA);
    // With these factors the result is source times target alpha, with nothing kept of the old
    // colour: 255 x 0x40 / 255 = 0x40 for both green and alpha.
    dev->SetRenderState(GFXRS_DESTBLEND, GFXBLEND_ZERO);
    rect(200, 0, 300, 100, 0xFF007F00u);  // green times the target's alpha 0x40
    dev->SetRenderState(GFXRS_ALPHABLENDENABLE, 0);
    // Blending is off by now, so without this mask the rectangle's own alpha of 0 would replace
    // the 0x40 in the target.
    dev->SetRenderState(GFXRS_COLORWRITEENABLE, GFXCOLORWRITE_RED | GFXCOLORWRITE_GREEN | GFXCOLORWRITE_BLUE);
    rect(400, 0, 500, 100, 0x007F7F7Fu);  // colour only: the alpha 0x40 stays
    // The checks need the alpha stored in the target, so they read it directly. For the first
    // rectangle the alpha sum is about 0.373, and 0.373 x 255 = 95, or 0x5F.
    std::vector<u32> back = backBuffer();
    // Source alpha 63 x 255 / 127 (0.496): red 0.496, blue 0.504, alpha 0.496^2 + 0.251 x 0.504.
    EXPECT_TRUE(near(at(back, 50, 50), 0x5F7E0081u, 3)) << std::hex << at(back, 50, 50);
    // Green and alpha scaled by the target's alpha 0x40.
    EXPECT_TRUE(near(at(back, 250, 50), 0x40004000u, 3)) << std::hex << at(back, 250, 50);
    EXPECT_TRUE(near(at(back, 450, 50), 0x40FFFFFFu)) << std::hex << at(back, 450, 50);
    // This point lies between the rectangles and still has to hold the clear colour with its
    // alpha.
    EXPECT_TRUE(near(at(back, 150, 50), 0x400000FFu)) << std::hex << at(back, 150, 50);
}

TEST_F(SdlDraw, ScissorDepthAndCulling) {
    dev->SetRenderState(GFXRS_SCISSORTESTENABLE, 1);
    GfxRect sc = {100, 100, 200, 150};
    dev->SetScissorRect(&sc);
    // The rectangle spans the whole screen, so the scissor alone bounds the red. Its right and
    // bottom edges are exclusive: 199, 149 is red, while column 200 and row 150 stay black.
    rect(0, 0, W, H, 0xFF7F0000u);
    dev->SetRenderState(GFXRS_SCISSORTESTENABLE, 0);

    // Depth: a near rectangle first, then a far one over it.
    dev->SetRenderState(GFXRS_ZENABLE, 1);
    dev->SetRenderState(GFXRS_ZFUNC, GFXCMP_LESSEQUAL);
    dev->SetRenderState(GFXRS_ZWRITEENABLE, 1);
    rect(300, 300, 400, 400, 0xFF007F00u, 0.2f);
    // The two overlap from 350 to 400. There 0.8 fails against the stored 0.2, so 380, 380 stays
    // green, while 420, 420 lies outside the first rectangle and turns blue.
    rect(350, 350, 450, 450, 0xFF00007Fu, 0.8f);
    // World depth goes into the viewport's range: clip z 0 lands at minZ 0.5, behind 0.4.
    GfxViewport vp = {0, 0, W, H, 0.5f, 1.0f};
    ASSERT_EQ(dev->SetViewport(&vp), HR_OK);
    // If the viewport range were applied here too, 0.4 would become 0.5 + 0.4 x 0.5 = 0.7, and the
    // red quad at 0.5 would cover the yellow.
    rect(500, 300, 600, 400, 0xFF7F7F00u, 0.4f);  // screen depth is taken as it is
    const WorldVertex v[4] = {{0.5f, -0.25f, 0, 0xFF7F0000u}, {1, -0.25f, 0, 0xFF7F0000u}, {0.5f, -0.75f, 0, 0xFF7F0000u},
                              {1, -0.75f, 0, 0xFF7F0000u}};  // covers x 480..640, y 300..420
    dev->SetFVF(FVF_XYZ | FVF_DIFFUSE);
    // The red quad is drawn last and overlaps the yellow rectangle. It shows only where the yellow
    // is not, at 620, 320 and 550, 410.
    passes(fx["_default_notex"], [&] { dev->DrawPrimitiveUP(GFXPT_TRIANGLESTRIP, 2, v, sizeof v[0]); });
    dev->SetRenderState(GFXRS_ZENABLE, 0);

    // Culling by the winding on the screen: clockwise drawn under CULL_CCW, not under CW.
    const ScreenVertex cw[3] = {{20, 300, 0, 1, 0xFF7F7F7Fu}, {120, 300, 0, 1, 0xFF7F7F7Fu}, {20, 400, 0, 1, 0xFF7F7F7Fu}};
    const ScreenVertex cw2[3] = {{20, 410, 0, 1, 0xFF7F7F7Fu}, {120, 410, 0, 1, 0xFF7F7F7Fu}, {20, 470, 0, 1, 0xFF7F7F7Fu}};
    dev->SetFVF(FVF_XYZRHW | FVF_DIFFUSE);
    dev->SetRenderState(GFXRS_CULLMODE, GFXCULL_CCW);
    passes(fx["_default_notex"], [&] { dev->DrawPrimitiveUP(GFXPT_TRIANGLELIST, 1, cw, sizeof cw[0]); });
    dev->SetRenderState(GFXRS_CULLMODE, GFXCULL_CW);
    passes(fx["_default_notex"], [&] { dev->DrawPrimitiveUP(GFXPT_TRIANGLELIST, 1, cw2, sizeof cw2[0]); });
    dev->SetRenderState(GFXRS_CULLMODE, GFXCULL_NONE);

    std::vector<u32> px = present();
    expectAll(px, {{100, 100, RED}, {199, 149, RED}, {99, 100, BLACK}, {200, 120, BLACK}, {150, 150, BLACK},
                   {320, 320, GREEN}, {380, 380, GREEN}, {420, 420, BLUE},
                   {520, 320, 0xFFFFFF00u}, {590, 390, 0xFFFFFF00u}, {620, 320, RED}, {550, 410, RED},
                   {30, 310, 0xFFFFFFFFu}, {30, 420, BLACK}});
}

TEST_F(SdlDraw, AlphaTestAndTextureFactorReachShaders) {
    dev->SetRenderState(GFXRS_ALPHATESTENABLE, 1);
    dev->SetRenderState(GFXRS_ALPHAFUNC, GFXCMP_GREATEREQUAL);
    // The reference is on the 0 to 255 scale, while vertex alpha counts to 127. 0x20 becomes 32 x
    // 255 / 127 = 64 and fails; 0x30 becomes 96, equal to the reference, and so checks the equal
    // half of the comparison.
    dev->SetRenderState(GFXRS_ALPHAREF, 96);
    rect(0, 0, 50, 50, 0x207F0000u);    // alpha 0x20 of 127: 64 of 255, fails
    rect(100, 0, 150, 50, 0x307F0000u); // 96 of 255: passes
    dev->SetRenderState(GFXRS_ALPHATESTENABLE, 0);

    // A one-pass effect built from text. Its pixel shader outputs the texture factor and nothing
    // else, so the vertex colour of 0 given below cannot reach the screen.
    const std::string text =
        "effect tf\ntechnique t\npass p vs ps\nglsl\n"
        "#ifdef ORVANE_VERTEX\nvoid vs() { gl_Position = hostFromScreen(in_position); }\n#endif\n"
        "#ifdef ORVANE_PIXEL\nvoid ps() { hostOutput(hostTextureFactor()); }\n#endif\n";
    GfxxEffect* e = nullptr;
    GfxxBuffer* errors = nullptr;
    ASSERT_EQ(gfxxCreateEffect(dev, text.data(), static_cast<u32>(text.size()), nullptr, nullptr, 0, pool, &e, &errors),
              HR_OK)
        << (errors ? static_cast<const char*>(errors->GetBufferPointer()) : "");
    // The factor is expected on screen exactly as set: the 0x7F scale of the vertex colours does
    // not apply to it.
    dev->SetRenderState(GFXRS_TEXTUREFACTOR, 0xFF336699u);
    const ScreenVertex v[4] = {{200, 0, 0, 1, 0}, {250, 0, 0, 1, 0}, {200, 50, 0, 1, 0}, {250, 50, 0, 1, 0}};
    dev->SetFVF(FVF_XYZRHW | FVF_DIFFUSE);
    passes(e, [&] { dev->DrawPrimitiveUP(GFXPT_TRIANGLESTRIP, 2, v, sizeof v[0]); });
    // This effect is not in the fx map, so TearDown would not release it.
    e->Release();
    std::vector<u32> px = present();
    expectAll(px, {{25, 25, BLACK}, {125, 25, RED}, {225, 25, 0xFF336699u}});
}

TEST_F(SdlDraw, RenderTextureDrawnBackKeepsItsRows) {
    GfxTexture* tex = nullptr;
    ASSERT_EQ(dev->CreateTexture(64, 64, 1, GFXUSAGE_RENDERTARGET, GFXFMT_A8R8G8B8, GFXPOOL_DEFAULT, &tex), HR_OK);
    GfxSurface* surf = nullptr;
    tex->GetSurfaceLevel(0, &surf);
    GfxSurface* back = nullptr;
    // Keeps hold of the back buffer so that it can be made the target again, and later serve as
    // the source of the copy.
    dev->GetRenderTarget(0, &back);
    ASSERT_EQ(dev->SetRenderTarget(0, surf), HR_OK);
    ASSERT_EQ(dev->Clear(0, nullptr, GFXCLEAR_TARGET | GFXCLEAR_ZBUFFER, GREEN, 1.0f, 0), HR_OK);
    rect(0, 0, 32, 16, 0xFF7F0000u);  // red in the top-left corner
    // Reading the texture itself checks that row 0 is the top row before any drawing back could
    // hide a flip. Red must end at column 31 and row 15.
    std::vector<u32> texels(64 * 64);
    ASSERT_TRUE(dev->readRenderTarget(surf, texels.data(), 64, 64));
    expectAll(texels, {{0, 0, RED}, {31, 15, RED}, {32, 0, GREEN}, {0, 16, GREEN}, {63, 63, GREEN}}, 64);
    // The texture has to stop being the target before it is sampled, since drawing from a texture
    // into itself is undefined in OpenGL.
    ASSERT_EQ(dev->SetRenderTarget(0, back), HR_OK);

    // One texel per pixel: texture coordinates from texel centre to texel centre.
    dev->SetTexture(0, tex);
    dev->SetSamplerState(0, GFXSAMP_ADDRESSU, GFXTADDRESS_CLAMP);
    dev->SetSamplerState(0, GFXSAMP_ADDRESSV, GFXTADDRESS_CLAMP);
    // Half a texel. Pixel 100 samples at h, the centre of texel 0, and pixel 163 at 63/64 + h, the
    // centre of texel 63, so no two texels are mixed.
    const f32 h = 0.5f / 64;
    texturedRect(100, 100, 164, 164, h, h, 1 + h, 1 + h);
    // The back buffer into a second texture, drawn back too.
    GfxTexture* copy = nullptr;
    ASSERT_EQ(dev->CreateTexture(W, H, 1, GFXUSAGE_RENDERTARGET, GFXFMT_X8R8G8B8, GFXPOOL_DEFAULT, &copy), HR_OK);
    GfxSurface* copySurf = nullptr;
    copy->GetSurfaceLevel(0, &copySurf);
    GfxRect from = {100, 100, 164, 164};
    GfxRect to = {0, 0, 64, 64};
    // Both rectangles are 64 x 64, so this is a copy without scaling. It moves the picture from
    // 100, 100 to the top left of the second texture, and an upside-down copy would put the red in
    // the wrong corner.
    ASSERT_EQ(dev->StretchRect(back, &from, copySurf, &to, GFXTEXF_NONE), HR_OK);
    dev->SetTexture(0, copy);
    // Again texel centre to texel centre, but measured against the size of the full-screen
    // texture: pixel 300 samples texel 0 and pixel 363 texel 63.
    texturedRect(300, 300, 364, 364, 0.5f / W, 0.5f / H, 64.5f / W, 64.5f / H);
    dev->SetTexture(0, nullptr);
    std::vector<u32> px = present();
    expectAll(px, {{100, 100, RED}, {131, 115, RED}, {132, 100, GREEN}, {100, 116, GREEN}, {163, 163, GREEN},
                   {99, 100, BLACK}, {164, 164, BLACK},
                   {300, 300, RED}, {331, 315, RED}, {332, 300, GREEN}, {363, 363, GREEN}});
    copySurf->Release();
    copy->Release();
    surf->Release();
    back->Release();
    tex->Release();
}

TEST_F(SdlDraw, TextureFormatsAndX8Alpha) {
    // X8: the alpha byte is ignored, so blending by source alpha shows the texture whole.
    GfxTexture* x8 = nullptr;
    ASSERT_EQ(dev->CreateTexture(2, 2, 1, 0, GFXFMT_X8R8G8B8, GFXPOOL_MANAGED, &x8), HR_OK);
    GfxLockedRect r;
    ASSERT_EQ(x8->LockRect(0, &r, nullptr, 0), HR_OK);
    // Red with an alpha byte of 0. If that byte were used, the blend below would leave the black
    // background and the probe at 10, 10 would fail.
    for (int i = 0; i < 4; ++i) static_cast<u32*>(r.bits)[i] = 0x00FF0000u;
    x8->UnlockRect(0);
    // DXT1: one block, colour 0 red, colour 1 blue; texel row 0 all 0, row 1 all 1.
    GfxTexture* dxt = nullptr;
    ASSERT_EQ(dev->CreateTexture(4, 4, 1, 0, GFXFMT_DXT1, GFXPOOL_MANAGED, &dxt), HR_OK);
    ASSERT_EQ(dxt->LockRect(0, &r, nullptr, 0), HR_OK);
    const u8 block[8] = {0x00, 0xF8, 0x1F, 0x00, 0x00, 0x55, 0x00, 0x00};
    std::memcpy(r.bits, block, 8);
    dxt->UnlockRect(0);
    // A4R4G4B4 with alpha 0 on the left texel.
    GfxTexture* a4 = nullptr;
    ASSERT_EQ(dev->CreateTexture(2, 1, 1, 0, GFXFMT_A4R4G4B4, GFXPOOL_MANAGED, &a4), HR_OK);
    ASSERT_EQ(a4->LockRect(0, &r, nullptr, 0), HR_OK);
    // The left texel is red but has alpha 0, so the blend must leave black there. The right one is
    // opaque green.
    const u16 a4texels[2] = {0x0F00, 0xF0F0};
    std::memcpy(r.bits, a4texels, 4);
    a4->UnlockRect(0);

    dev->SetRenderState(GFXRS_ALPHABLENDENABLE, 1);
    dev->SetRenderState(GFXRS_SRCBLEND, GFXBLEND_SRCALPHA);
    dev->SetRenderState(GFXRS_DESTBLEND, GFXBLEND_INVSRCALPHA);
    // The textures are drawn much larger than they are, and point sampling keeps neighbouring
    // texels from mixing at the probes.
    dev->SetSamplerState(0, GFXSAMP_MINFILTER, GFXTEXF_POINT);
    dev->SetSamplerState(0, GFXSAMP_MAGFILTER, GFXTEXF_POINT);
    dev->SetTexture(0, x8);
    texturedRect(0, 0, 20, 20, 0, 0, 1, 1);
    dev->SetTexture(0, dxt);
    // Four texel rows over 40 pixels make 10 pixels each, so y 5 shows row 0 and y 15 shows row 1.
    texturedRect(100, 0, 140, 40, 0, 0, 1, 1);
    dev->SetTexture(0, a4);
    texturedRect(200, 0, 240, 20, 0, 0, 1, 1);
    dev->SetTexture(0, nullptr);
    std::vector<u32> px = present();
    expectAll(px, {{10, 10, RED}, {110, 5, RED}, {110, 15, BLUE}, {210, 10, BLACK}, {230, 10, GREEN}}, W);
    x8->Release();
    dxt->Release();
    a4->Release();
}

TEST_F(SdlDraw, GammaRampAppliesWhenPresenting) {
    ASSERT_EQ(dev->Clear(0, nullptr, GFXCLEAR_TARGET, 0xFFFFFF80u, 1.0f, 0), HR_OK);
    GfxGammaRamp ramp;
    for (u32 i = 0; i < 256; ++i) {
        // A factor of 257 spreads 0..255 over the full 16 bits, as 255 x 257 = 65535. Red 0xFF
        // becomes 32767, about 0x7F. Blue 0x80 becomes 65535 - 128 x 257 = 32639, which is 0x7F.
        ramp.red[i] = static_cast<u16>(i * 257 / 2);  // half
        ramp.green[i] = static_cast<u16>(i * 257);
        ramp.blue[i] = static_cast<u16>(65535 - i * 257);  // inverted
    }
    dev->SetGammaRamp(0, GFXSGR_NO_CALIBRATION, &ramp);
    std::vector<u32> px = present();
    EXPECT_TRUE(near(at(px, 5, 5), 0xFF7FFF7Fu)) << std::hex << at(px, 5, 5);
    // The same pixel read from the target shows that the ramp acts on the way to the screen and
    // does not alter what was drawn.
    std::vector<u32> back = backBuffer();
    EXPECT_EQ(at(back, 5, 5), 0xFFFFFF80u) << "the back buffer itself is unchanged";
}

TEST_F(SdlDraw, FilletVerticesMoveWithTheBoneTheirIndexNames) {
    // The rigid mesh layout: position, a colour-packed bone selector, normal, colour, uv.
    struct MeshVertex { f32 x, y, z; u32 selector; f32 nx, ny, nz; u32 colour; f32 u, v; };
    // Position 12 bytes, selector 4, normal 12, colour 4, uv 8. The struct and the vertex format
    // must agree on 40, or the stride would walk through the vertices wrongly.
    static_assert(sizeof(MeshVertex) == 40);
    const u32 fvf = FVF_XYZB1 | FVF_LASTBETA_D3DCOLOR | FVF_NORMAL | FVF_DIFFUSE | FVF_TEX1;
    ASSERT_EQ(gfxxFvfVertexSize(fvf), 40u);
    // Bone 0 moves its vertices half a clip unit left and bone 1 half a unit right. All quads are
    // built around the origin, so the bone picked decides where one lands.
    f32 bones[2][16] = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -0.5f, 0, 0, 1},
                        {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.5f, 0, 0, 1}};
    const f32* palette[2] = {bones[0], bones[1]};
    ASSERT_EQ(fx["_default"]->SetMatrixPointerArray("modelview_fillet", palette, 2), HR_OK);
    auto quad = [](u32 bone, u32 colour, MeshVertex* v) {
        const f32 xy[4][2] = {{-0.1f, 0.1f}, {0.1f, 0.1f}, {-0.1f, -0.1f}, {0.1f, -0.1f}};
        for (int i = 0; i < 4; ++i) v[i] = {xy[i][0], xy[i][1], 0.5f, bone, 0, 0, 1, colour, 0, 0};
    };
    MeshVertex left[4], right[4];
    quad(0, 0xFF7F0000u, left);
    quad(1, 0xFF007F00u, right);
    dev->SetFVF(fvf);
    passes(fx["fillet"], [&] {
        dev->DrawPrimitiveUP(GFXPT_TRIANGLESTRIP, 2, left, sizeof left[0]);
        dev->DrawPrimitiveUP(GFXPT_TRIANGLESTRIP, 2, right, sizeof right[0]);
    });
    // The same through a declaration with the index as UBYTE4, as skinned meshes have it.
    GfxVertexElement decl[GFX_MAX_DECL_LENGTH];
    ASSERT_EQ(gfxxDeclaratorFromFvf(fvf, decl), HR_OK);
    // Makes sure that element 1 is the selector before its type is changed on the next line.
    ASSERT_EQ(decl[1].usage, GFXDECLUSAGE_BLENDINDICES);
    decl[1].type = GFXDECLTYPE_UBYTE4;
    GfxVertexDeclaration* d = nullptr;
    ASSERT_EQ(dev->CreateVertexDeclaration(decl, &d), HR_OK);
    dev->SetVertexDeclaration(d);
    MeshVertex up[4];
    quad(1, 0xFF00007Fu, up);
    // Raised by half a clip unit, so this quad does not cover the green one that the same bone
    // moved.
    for (MeshVertex& v : up) v.y += 0.5f;
    passes(fx["fillet"], [&] { dev->DrawPrimitiveUP(GFXPT_TRIANGLESTRIP, 2, up, sizeof up[0]); });
    d->Release();
    std::vector<u32> px = present();
    // Clip x -0.5 is pixel 160, 0.5 is 480; y 0 is row 240 and 0.5 row 120.
    expectAll(px, {{160, 240, RED}, {480, 240, GREEN}, {480, 120, BLUE}, {320, 240, BLACK}});
}

TEST_F(SdlDraw, ResourcesLiveOnThroughAModeChange) {
    GfxTexture* tex = nullptr;
    ASSERT_EQ(dev->CreateTexture(1, 1, 1, 0, GFXFMT_A8R8G8B8, GFXPOOL_MANAGED, &tex), HR_OK);
    GfxLockedRect r;
    ASSERT_EQ(tex->LockRect(0, &r, nullptr, 0), HR_OK);
    *static_cast<u32*>(r.bits) = 0xFF00FF00u;
    tex->UnlockRect(0);
    // The texture was filled before this change and is not written again, so the green below shows
    // that its contents came through.
    ASSERT_EQ(appChangeDisplayMode(800, 600, 60), HR_OK);
    // A reset starts every state over; the game sends its own again.
    dev->SetRenderState(GFXRS_CULLMODE, GFXCULL_NONE);
    dev->SetRenderState(GFXRS_ZENABLE, 0);
    dev->SetTexture(0, tex);
    // All four corners sample the centre of the single texel, so the result does not depend on the
    // sampler states after the reset.
    texturedRect(700, 500, 780, 580, 0.5f, 0.5f, 0.5f, 0.5f);
    dev->SetTexture(0, nullptr);
    EXPECT_EQ(dev->Present(), HR_OK);
    // present() reads 640 x 480, so the larger frame is read by hand, with 800 pixels to a row.
    std::vector<u32> px(800 * 600);
    ASSERT_TRUE(dev->readBackBuffer(px.data(), 800, 600));
    EXPECT_TRUE(near(px[550 * 800 + 750], GREEN)) << std::hex << px[550 * 800 + 750];
    EXPECT_TRUE(near(px[10 * 800 + 10], BLACK)) << std::hex << px[10 * 800 + 10];
    tex->Release();
}

TEST_F(SdlDraw, TheAdapterOffersEverySizeTheGameLists) {
    GfxSystem* sys = appGetGfxSystem();
    static const u32 SIZES[5][2] = {{640, 480}, {800, 600}, {1024, 768}, {1280, 1024}, {1600, 1200}};
    // Each size needs at least one mode with a refresh rate from 60 to 85. Enumeration stops at
    // the first call that does not return HR_OK.
    for (const auto& size : SIZES) {
        bool found = false;
        GfxDisplayMode m;
        for (u32 i = 0; sys->EnumAdapterModes(0, GFXFMT_X8R8G8B8, i, &m) == HR_OK; ++i)
            found |= m.width == size[0] && m.height == size[1] && m.refreshRate >= 60 && m.refreshRate <= 85;
        EXPECT_TRUE(found) << size[0] << " x " << size[1];
    }
}

}  // namespace
