// The device's textures, render targets, states and draw calls over the null output:
// what it accepts, what it refuses, and what each draw hands over.
#include <cstring>
#include <memory>
#include <vector>

#include "host/common/backend.h"
#include "host/gfxx.h"
#include "gfx_draw_fixture.h"

namespace {

// Runs CreateTexture over a table of accepted and refused requests, then checks the level chain of
// each texture made and that nothing stays alive.
TEST_F(GfxDrawTest, TextureCreationRules) {
    struct Case { u32 w, h, levels, usage; GfxFormat f; GfxPool pool; HResult hr; u32 gotLevels; };
    // Asking for 0 levels gives the full chain: 64 halves to 1 in six steps, so 7 levels. Targets
    // need the default pool and an uncompressed colour format. Depth formats need the depth usage,
    // and the two usages exclude each other. Index formats, zero sizes and oversized textures are
    // refused.
    const Case cases[] = {
        {64, 16, 0, 0, GFXFMT_A8R8G8B8, GFXPOOL_MANAGED, HR_OK, 7},   // 64x16 .. 1x1
        {64, 16, 3, 0, GFXFMT_DXT1, GFXPOOL_MANAGED, HR_OK, 3},
        {1, 1, 5, 0, GFXFMT_L8, GFXPOOL_MANAGED, HR_OK, 1},           // more levels than the chain
        {640, 480, 1, GFXUSAGE_RENDERTARGET, GFXFMT_X8R8G8B8, GFXPOOL_DEFAULT, HR_OK, 1},
        {16, 16, 1, GFXUSAGE_DEPTHSTENCIL, GFXFMT_D24S8, GFXPOOL_DEFAULT, HR_OK, 1},
        {16, 16, 1, GFXUSAGE_RENDERTARGET, GFXFMT_A8R8G8B8, GFXPOOL_MANAGED, HR_GFX_INVALIDCALL, 0},
        {16, 16, 1, GFXUSAGE_RENDERTARGET, GFXFMT_DXT5, GFXPOOL_DEFAULT, HR_GFX_INVALIDCALL, 0},
        {16, 16, 1, GFXUSAGE_RENDERTARGET | GFXUSAGE_DEPTHSTENCIL, GFXFMT_D16, GFXPOOL_DEFAULT, HR_GFX_INVALIDCALL, 0},
        {16, 16, 1, GFXUSAGE_DEPTHSTENCIL, GFXFMT_A8R8G8B8, GFXPOOL_DEFAULT, HR_GFX_INVALIDCALL, 0},
        {16, 16, 1, 0, GFXFMT_D16, GFXPOOL_MANAGED, HR_GFX_INVALIDCALL, 0},
        {16, 16, 1, 0, GFXFMT_INDEX16, GFXPOOL_MANAGED, HR_GFX_INVALIDCALL, 0},
        {0, 16, 1, 0, GFXFMT_A8R8G8B8, GFXPOOL_MANAGED, HR_GFX_INVALIDCALL, 0},
        {100000, 16, 1, 0, GFXFMT_A8R8G8B8, GFXPOOL_MANAGED, HR_GFX_INVALIDCALL, 0},
    };
    for (const Case& c : cases) {
        // Starts as a non-null value that is not dereferenced, so the null check below proves that
        // a refused call writes the pointer.
        GfxTexture* t = reinterpret_cast<GfxTexture*>(1);
        EXPECT_EQ(device->CreateTexture(c.w, c.h, c.levels, c.usage, c.f, c.pool, &t), c.hr) << c.w << "x" << c.h;
        if (hrFailed(c.hr)) {
            EXPECT_EQ(t, nullptr);
            continue;
        }
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->GetLevelCount(), c.gotLevels);
        GfxSurfaceDesc d;
        ASSERT_EQ(t->GetLevelDesc(c.gotLevels - 1, &d), HR_OK);
        // Level sizes halve and stop at 1. For 64 wide with 3 levels, the last is 64 >> 2 = 16.
        EXPECT_EQ(d.width, std::max(c.w >> (c.gotLevels - 1), 1u));
        EXPECT_EQ(d.format, c.f);
        // Levels count from 0, so the level count itself is one past the last valid index.
        EXPECT_EQ(t->GetLevelDesc(c.gotLevels, &d), HR_GFX_INVALIDCALL);
        EXPECT_EQ(t->Release(), 0u);
    }
    EXPECT_EQ(device->liveResources(), 0u);
    // Makes the output refuse the next texture. The device must report that as out of video memory
    // and hand back null.
    nullFailNextTexture();
    GfxTexture* t = nullptr;
    EXPECT_EQ(device->CreateTexture(8, 8, 1, 0, GFXFMT_A8R8G8B8, GFXPOOL_MANAGED, &t), HR_GFX_OUTOFVIDMEM);
    EXPECT_EQ(t, nullptr);
}

TEST_F(GfxDrawTest, LockPitchesAndRectangles) {
    struct Case { GfxFormat f; u32 w; i32 pitch; u32 levelPitch2; };  // pitch of level 0 and of level 2
    // Rows are packed without padding: L8 at width 3 has pitch 3. Block formats count blocks of 4
    // texels: DXT1 at width 20 has 5 blocks of 8 bytes, 40 in all, and its level 2 is 5 wide, so 2
    // blocks and 16 bytes. DXT3 and DXT5 use 16 bytes a block, and a width of 2 still takes a
    // whole one.
    const Case cases[] = {
        {GFXFMT_A8R8G8B8, 20, 80, 20}, {GFXFMT_X8R8G8B8, 8, 32, 8},  {GFXFMT_R5G6B5, 20, 40, 10},
        {GFXFMT_A1R5G5B5, 6, 12, 2},   {GFXFMT_A4R4G4B4, 8, 16, 4},  {GFXFMT_A8, 20, 20, 5},
        {GFXFMT_L8, 3, 3, 1},          {GFXFMT_DXT1, 20, 40, 16},    {GFXFMT_DXT3, 20, 80, 32},
        {GFXFMT_DXT5, 2, 16, 16},
    };
    for (const Case& c : cases) {
        GfxTexture* t = nullptr;
        ASSERT_EQ(device->CreateTexture(c.w, 8, 3, 0, c.f, GFXPOOL_MANAGED, &t), HR_OK);
        GfxLockedRect r;
        ASSERT_EQ(t->LockRect(0, &r, nullptr, 0), HR_OK);
        EXPECT_EQ(r.pitch, c.pitch) << c.f;
        // A level takes one lock at a time, and an unlock must match a lock.
        EXPECT_EQ(t->LockRect(0, &r, nullptr, 0), HR_GFX_INVALIDCALL) << "locked twice";
        EXPECT_EQ(t->UnlockRect(0), HR_OK);
        EXPECT_EQ(t->UnlockRect(0), HR_GFX_INVALIDCALL);
        EXPECT_EQ(t->levelPitch(2), c.levelPitch2) << c.f;
        t->Release();
    }
    GfxTexture* t = nullptr;
    ASSERT_EQ(device->CreateTexture(16, 8, 1, 0, GFXFMT_A8R8G8B8, GFXPOOL_MANAGED, &t), HR_OK);
    GfxLockedRect r;
    GfxRect inner = {2, 3, 6, 5};
    ASSERT_EQ(t->LockRect(0, &r, &inner, 0), HR_OK);
    // The pointer is moved to the rectangle's top left texel. The pitch is 16 * 4 = 64, so row 3,
    // column 2 lies at 192 + 8 = 200 bytes.
    EXPECT_EQ(static_cast<u8*>(r.bits) - t->levelBytes(0), 3 * 64 + 2 * 4);
    t->UnlockRect(0);
    // In turn: one texel past the right edge, a negative left, no width, and a right edge before
    // the left.
    const GfxRect bad[] = {{0, 0, 17, 8}, {-1, 0, 4, 4}, {4, 4, 4, 6}, {5, 0, 2, 2}};
    for (const GfxRect& b : bad) EXPECT_EQ(t->LockRect(0, &r, &b, 0), HR_GFX_INVALIDCALL);
    EXPECT_EQ(t->LockRect(1, &r, nullptr, 0), HR_GFX_INVALIDCALL);
    t->Release();

    // DXT rectangles lie on block edges or reach the level's edge.
    ASSERT_EQ(device->CreateTexture(10, 10, 1, 0, GFXFMT_DXT5, GFXPOOL_MANAGED, &t), HR_OK);
    // Ten texels need 3 blocks a row, 48 bytes. Starting at 4,4 skips one row of blocks and one
    // block, 48 + 16 bytes. The right and bottom of 10 are not multiples of 4 but are the level's
    // edges.
    GfxRect blocks = {4, 4, 10, 10};
    ASSERT_EQ(t->LockRect(0, &r, &blocks, 0), HR_OK);
    EXPECT_EQ(r.pitch, 48);
    EXPECT_EQ(static_cast<u8*>(r.bits) - t->levelBytes(0), 48 + 16);
    t->UnlockRect(0);
    // The left edge at 2 cuts through a block; the other three edges lie on block boundaries, so
    // it alone causes the refusal.
    GfxRect off = {2, 0, 8, 4};
    EXPECT_EQ(t->LockRect(0, &r, &off, 0), HR_GFX_INVALIDCALL);
    t->Release();
    // Render targets live in the output only.
    GfxTexture* rt = makeTarget(8, 8);
    EXPECT_EQ(rt->LockRect(0, &r, nullptr, 0), HR_GFX_INVALIDCALL);
    EXPECT_EQ(rt->levelBytes(0), nullptr);
    rt->Release();
}

// A level's bytes reach the output when it is unlocked, not while it is being written. The test
// looks at the output's copy on both sides of the unlock.
TEST_F(GfxDrawTest, UnlockSendsTheLevelToTheOutput) {
    GfxTexture* t = nullptr;
    ASSERT_EQ(device->CreateTexture(4, 2, 2, 0, GFXFMT_A8R8G8B8, GFXPOOL_MANAGED, &t), HR_OK);
    GfxLockedRect r;
    ASSERT_EQ(t->LockRect(1, &r, nullptr, 0), HR_OK);
    std::memcpy(r.bits, "\x11\x22\x33\x44\x55\x66\x77\x88", 8);
    // The output has no bytes for this level yet, although the memory has already been written.
    EXPECT_EQ(nullOutputTextureLevel(t->backendId(), 1), nullptr);
    ASSERT_EQ(t->UnlockRect(1), HR_OK);
    const std::vector<u8>* up = nullOutputTextureLevel(t->backendId(), 1);
    ASSERT_NE(up, nullptr);
    ASSERT_EQ(up->size(), 8u);  // 2 x 1 texels
    EXPECT_EQ(std::memcmp(up->data(), "\x11\x22\x33\x44\x55\x66\x77\x88", 8), 0);
    // A read-only lock sends nothing.
    nullOutputClearCalls();
    ASSERT_EQ(t->LockRect(0, &r, nullptr, GFXLOCK_READONLY), HR_OK);
    t->UnlockRect(0);
    EXPECT_EQ(nullOutputCount(NULLCALL_UPLOAD_TEXTURE), 0u);
    // Taken before the release, because t must not be used once its last reference is gone.
    u32 id = t->backendId();
    t->Release();
    EXPECT_EQ(nullOutputCount(NULLCALL_DESTROY_TEXTURE), 1u);
    EXPECT_EQ(nullOutputCalls().back().a, static_cast<i32>(id));
}

// A level surface has no count of its own: references taken or released through it change the
// texture's count. The test follows that count through the caller, the surface and the device.
TEST_F(GfxDrawTest, LevelSurfacesShareTheTexturesCount) {
    GfxTexture* t = makeTarget(16, 8);
    GfxSurface* s = nullptr;
    ASSERT_EQ(t->GetSurfaceLevel(0, &s), HR_OK);
    EXPECT_EQ(s->container(), t);
    // One reference from creation and one from GetSurfaceLevel.
    EXPECT_EQ(t->refCount(), 2u);
    EXPECT_EQ(s->refCount(), 2u);
    s->Release();
    EXPECT_EQ(t->GetSurfaceLevel(1, &s), HR_GFX_INVALIDCALL);
    EXPECT_EQ(s, nullptr);
    ASSERT_EQ(t->GetSurfaceLevel(0, &s), HR_OK);
    ASSERT_EQ(device->SetRenderTarget(0, s), HR_OK);  // the device holds one more
    // Three references exist here: the creation's, the surface's and the device's binding. This
    // release leaves two, and the next leaves the device's alone.
    EXPECT_EQ(t->Release(), 2u);
    s->Release();
    EXPECT_EQ(device->liveResources(), 1u);
    GfxSurface* back = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, 0, GFXBACKBUFFER_TYPE_MONO, &back), HR_OK);
    ASSERT_EQ(device->SetRenderTarget(0, back), HR_OK);  // the texture's last reference goes
    // Returns the reference GetBackBuffer gave; the device keeps its own through the binding.
    back->Release();
    EXPECT_EQ(device->liveResources(), 0u);
}

// Switches between the back buffer and a 16 x 8 texture target, checking that clears reach the
// bound one, that the viewport follows it, and that copies between them obey the bounds.
TEST_F(GfxDrawTest, RenderTargetsTakeClearsViewportAndCopies) {
    GfxTexture* t = makeTarget(16, 8);
    GfxSurface* surf = nullptr;
    ASSERT_EQ(t->GetSurfaceLevel(0, &surf), HR_OK);
    GfxSurface* back = nullptr;
    // Held so that the original target can be put back and copied from later.
    ASSERT_EQ(device->GetRenderTarget(0, &back), HR_OK);
    EXPECT_TRUE(back->isBackBuffer());
    // Gives the back buffer a known colour. It must survive the clears of the texture, and it is
    // later the colour copied out.
    ASSERT_EQ(device->Clear(0, nullptr, GFXCLEAR_TARGET, 0xFF112233u, 1.0f, 0), HR_OK);

    ASSERT_EQ(device->SetRenderTarget(0, surf), HR_OK);
    GfxViewport vp;
    // Binding a target resets the viewport to that target's size, here from 64 x 32 to 16 x 8.
    device->GetViewport(&vp);
    EXPECT_EQ(vp.width, 16u);
    EXPECT_EQ(vp.height, 8u);
    GfxViewport wide = {0, 0, 17, 8, 0.0f, 1.0f};
    EXPECT_EQ(device->SetViewport(&wide), HR_GFX_INVALIDCALL);  // outside the target
    // Reaches far past the target and is cut to 4,2 .. 16,8. Clipping to the back buffer would
    // have given a right edge of 64.
    GfxRect r = {4, 2, 100, 100};
    ASSERT_EQ(device->Clear(1, &r, GFXCLEAR_TARGET, 0xFFAABBCCu, 1.0f, 0), HR_OK);
    EXPECT_EQ(nullOutputCalls().back().c, 16);  // clipped to the target, not the back buffer
    u32 w = 0, h = 0;
    const u32* px = nullOutputTarget(t->backendId(), 0, &w, &h);
    ASSERT_NE(px, nullptr);
    // Pixels are stored row by row, so this is column 4 of row 2, the first one inside the cleared
    // rectangle. Pixel 0 lies outside it and stays 0.
    EXPECT_EQ(px[2 * 16 + 4], 0xFFAABBCCu);
    EXPECT_EQ(px[0], 0u);
    std::vector<u32> read(16 * 8);
    ASSERT_TRUE(device->readRenderTarget(surf, read.data(), 16, 8));
    EXPECT_EQ(read[7 * 16 + 15], 0xFFAABBCCu);
    // The size passed in must match the surface; a smaller buffer is refused, not filled in part.
    EXPECT_FALSE(device->readRenderTarget(surf, read.data(), 8, 8));

    ASSERT_EQ(device->SetRenderTarget(0, back), HR_OK);
    u32 bw = 0, bh = 0;
    EXPECT_EQ(nullOutputBackBuffer(&bw, &bh)[0], 0xFF112233u);  // untouched
    // The back buffer into the texture, and the texture back, as screen copies do.
    GfxRect src = {0, 0, 16, 8};
    ASSERT_EQ(device->StretchRect(back, &src, surf, nullptr, GFXTEXF_NONE), HR_OK);
    EXPECT_EQ(nullOutputTarget(t->backendId(), 0, &w, &h)[2 * 16 + 4], 0xFF112233u);

    GfxSurface* depth = nullptr;
    device->GetDepthStencilSurface(&depth);
    // The first is one pixel wider than the 64-pixel back buffer, the second has no width.
    const GfxRect outside = {0, 0, 65, 8}, empty = {3, 3, 3, 4};
    EXPECT_EQ(device->StretchRect(back, &outside, surf, nullptr, GFXTEXF_NONE), HR_GFX_INVALIDCALL);
    EXPECT_EQ(device->StretchRect(back, &empty, surf, nullptr, GFXTEXF_NONE), HR_GFX_INVALIDCALL);
    // A whole surface cannot be copied onto itself, nor a depth surface into a colour one.
    EXPECT_EQ(device->StretchRect(back, nullptr, back, nullptr, GFXTEXF_NONE), HR_GFX_INVALIDCALL);
    EXPECT_EQ(device->StretchRect(depth, nullptr, surf, nullptr, GFXTEXF_NONE), HR_GFX_INVALIDCALL);
    EXPECT_EQ(device->SetRenderTarget(0, depth), HR_GFX_INVALIDCALL);
    // Slot 1 is refused, and slot 0 cannot be left without a target.
    EXPECT_EQ(device->SetRenderTarget(1, surf), HR_GFX_INVALIDCALL);
    EXPECT_EQ(device->SetRenderTarget(0, nullptr), HR_GFX_INVALIDCALL);
    EXPECT_EQ(device->SetDepthStencilSurface(surf), HR_GFX_INVALIDCALL);  // a colour surface
    depth->Release();
    back->Release();
    surf->Release();
    t->Release();
}

// A texture made with the depth usage can serve as the depth surface through its level 0, and it
// leaves the output by the depth call, not the texture one.
TEST_F(GfxDrawTest, DepthTexturesBindAsDepthSurfaces) {
    GfxTexture* d = nullptr;
    ASSERT_EQ(device->CreateTexture(32, 32, 1, GFXUSAGE_DEPTHSTENCIL, GFXFMT_D24S8, GFXPOOL_DEFAULT, &d), HR_OK);
    GfxSurface* s = nullptr;
    ASSERT_EQ(d->GetSurfaceLevel(0, &s), HR_OK);
    ASSERT_EQ(device->SetDepthStencilSurface(s), HR_OK);
    EXPECT_EQ(nullOutputCalls().back().kind, NULLCALL_SET_DEPTH);
    EXPECT_EQ(nullOutputCalls().back().a, static_cast<i32>(s->backendId()));
    s->Release();
    // Unbinding drops the device's reference. Without it the release below would not return 0.
    device->SetDepthStencilSurface(nullptr);
    nullOutputClearCalls();
    EXPECT_EQ(d->Release(), 0u);
    EXPECT_EQ(nullOutputCount(NULLCALL_DESTROY_DEPTH), 1u);
}

// Sixteen bytes with the colour at offset 12, matching a position and diffuse layout. The checks
// that read a vertex word at 12 rely on this order.
struct Vtx { f32 x, y, z; u32 colour; };

// Draws from a ten-vertex buffer, checking that each accepted range lies inside it, then repeats
// the check with other strides, offsets and no stream at all.
TEST_F(GfxDrawTest, DrawsReadOnlyInsideTheirBuffers) {
    GfxVertexBuffer* vb = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(10 * sizeof(Vtx), 0, 0, GFXPOOL_DEFAULT, &vb), HR_OK);
    Vtx* v = nullptr;
    ASSERT_EQ(vb->Lock(0, 0, reinterpret_cast<void**>(&v), 0), HR_OK);
    // The low bits of the colour hold the vertex's index, so a recorded draw shows which vertices
    // it took.
    for (u32 i = 0; i < 10; ++i) v[i] = {static_cast<f32>(i), 0, 0, 0xFF000000u | i};
    EXPECT_EQ(device->SetFVF(FVF_XYZ | FVF_DIFFUSE), HR_OK);
    ASSERT_EQ(device->SetStreamSource(0, vb, 0, sizeof(Vtx)), HR_OK);
    // A buffer that is still locked cannot be drawn from, though the range itself would fit.
    EXPECT_EQ(device->DrawPrimitive(GFXPT_TRIANGLELIST, 0, 1), HR_GFX_INVALIDCALL) << "still locked";
    vb->Unlock();

    struct Case { u32 type, start, count; HResult hr; u32 vertices; };
    // Lists need 3 vertices a triangle or 2 a line, strips and fans of triangles need count + 2,
    // and line strips count + 1. From 1, three triangles end at 10 and fit; from 2 they end at 11.
    // A start of 0xFFFFFFFF plus 2 would wrap to 1 in 32 bits and must still be refused. A count
    // of 0 succeeds without a draw, and 9 is not a primitive type.
    const Case cases[] = {
        {GFXPT_TRIANGLELIST, 0, 3, HR_OK, 9},   {GFXPT_TRIANGLELIST, 1, 3, HR_OK, 9},
        {GFXPT_TRIANGLELIST, 2, 3, HR_GFX_INVALIDCALL, 0}, {GFXPT_TRIANGLESTRIP, 0, 8, HR_OK, 10},
        {GFXPT_TRIANGLESTRIP, 1, 8, HR_GFX_INVALIDCALL, 0}, {GFXPT_LINESTRIP, 5, 4, HR_OK, 5},
        {GFXPT_LINELIST, 0, 5, HR_OK, 10},      {GFXPT_POINTLIST, 9, 1, HR_OK, 1},
        {GFXPT_TRIANGLEFAN, 0, 8, HR_OK, 10},   {GFXPT_POINTLIST, 0xFFFFFFFFu, 2, HR_GFX_INVALIDCALL, 0},
        {GFXPT_TRIANGLELIST, 0, 0, HR_OK, 0},   {9, 0, 1, HR_GFX_INVALIDCALL, 0},
    };
    for (const Case& c : cases) {
        nullOutputClearCalls();
        EXPECT_EQ(device->DrawPrimitive(c.type, c.start, c.count), c.hr) << c.type << " " << c.start << " " << c.count;
        // Stops the test on a mismatch, since the lines below index the first recorded draw.
        ASSERT_EQ(nullDraws().size(), c.vertices ? 1u : 0u);
        if (!c.vertices) continue;
        const NullDraw& d = nullDraws()[0];
        EXPECT_EQ(d.vertexCount, c.vertices);
        EXPECT_EQ(d.firstVertex, c.start);
        // The word is looked up by the vertex's number in the stream, so the first vertex drawn is
        // start, not 0.
        EXPECT_EQ(d.vertexWord(c.start, 12), 0xFF000000u | c.start);
        EXPECT_EQ(d.program, "");
    }
    // A stride wider than the layout is fine; a layout wider than the stride is not.
    ASSERT_EQ(device->SetStreamSource(0, vb, 0, 12), HR_OK);
    // A stride of 12 was accepted when set; the 16-byte layout is checked against it at the draw.
    EXPECT_EQ(device->DrawPrimitive(GFXPT_POINTLIST, 0, 1), HR_GFX_INVALIDCALL);
    EXPECT_EQ(device->SetStreamSource(0, vb, 160, 16), HR_GFX_INVALIDCALL);  // offset past the end
    EXPECT_EQ(device->SetStreamSource(1, vb, 0, 16), HR_GFX_INVALIDCALL);
    // Skipping 16 bytes leaves nine vertices, and vertex 0 is now the one coloured 1. Nine points
    // fit and ten do not.
    ASSERT_EQ(device->SetStreamSource(0, vb, 16, 16), HR_OK);
    nullOutputClearCalls();
    ASSERT_EQ(device->DrawPrimitive(GFXPT_POINTLIST, 0, 9), HR_OK);
    EXPECT_EQ(nullDraws()[0].vertexWord(0, 12), 0xFF000001u);
    EXPECT_EQ(device->DrawPrimitive(GFXPT_POINTLIST, 0, 10), HR_GFX_INVALIDCALL);
    device->SetStreamSource(0, nullptr, 0, 0);
    EXPECT_EQ(device->DrawPrimitive(GFXPT_POINTLIST, 0, 1), HR_GFX_INVALIDCALL);
    vb->Release();
}

// Draws and pixels are kept only when asked for: otherwise draws are counted, calls noted,
// and clears leave the back buffer alone.
TEST_F(GfxDrawTest, DrawsAndPixelsAreKeptOnlyWhenAsked) {
    GfxVertexBuffer* vb = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(3 * sizeof(Vtx), 0, 0, GFXPOOL_DEFAULT, &vb), HR_OK);
    EXPECT_EQ(device->SetFVF(FVF_XYZ | FVF_DIFFUSE), HR_OK);
    ASSERT_EQ(device->SetStreamSource(0, vb, 0, sizeof(Vtx)), HR_OK);
    // Sets the colour that each case starts from, so that an unchanged pixel can be told from a
    // cleared one.
    ASSERT_EQ(device->Clear(0, nullptr, GFXCLEAR_TARGET, 0xFF112233u, 1.0f, 0), HR_OK);
    struct Case {
        u32 recording;
        size_t draws;
        u32 pixel;
    };
    // The draws flag decides whether the draw is stored, the pixels flag whether the clear shows
    // in the back buffer.
    const Case cases[] = {
        {0, 0, 0xFF112233u},
        {NULL_RECORD_DRAWS, 1, 0xFF112233u},
        {NULL_RECORD_PIXELS, 0, 0xFF445566u},
        {NULL_RECORD_ALL, 1, 0xFF445566u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.recording);
        nullOutputRecord(c.recording);
        nullOutputClearCalls();
        ASSERT_EQ(device->Clear(0, nullptr, GFXCLEAR_TARGET, 0xFF445566u, 1.0f, 0), HR_OK);
        EXPECT_EQ(device->DrawPrimitive(GFXPT_TRIANGLELIST, 0, 1), HR_OK);
        EXPECT_EQ(nullDraws().size(), c.draws);
        // Both counts read 1 whatever the flags, because clearing the calls restarts them for each
        // case.
        EXPECT_EQ(nullOutputDrawsSeen(), 1u);
        EXPECT_EQ(nullOutputCount(NULLCALL_CLEAR), 1u);
        u32 w = 0, h = 0;
        EXPECT_EQ(nullOutputBackBuffer(&w, &h)[0], c.pixel);
        // Full recording has to return first, or this clear would not reach the pixels and the
        // next case would start from the wrong colour.
        nullOutputRecord(NULL_RECORD_ALL);
        ASSERT_EQ(device->Clear(0, nullptr, GFXCLEAR_TARGET, 0xFF112233u, 1.0f, 0), HR_OK);
    }
    vb->Release();
}

// Indexed draws are checked by the indices they really use plus the base vertex, not just by the
// range the caller states. The test also rewrites the index buffer between draws that use the same
// range.
TEST_F(GfxDrawTest, IndexedDrawsCheckEveryIndex) {
    GfxVertexBuffer* vb = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(8 * sizeof(Vtx), 0, 0, GFXPOOL_DEFAULT, &vb), HR_OK);
    GfxIndexBuffer* ib = nullptr;
    ASSERT_EQ(device->CreateIndexBuffer(12, 0, GFXFMT_INDEX16, GFXPOOL_DEFAULT, &ib), HR_OK);
    EXPECT_EQ(device->CreateIndexBuffer(12, 0, GFXFMT_A8, GFXPOOL_DEFAULT, &ib), HR_GFX_INVALIDCALL);
    ASSERT_EQ(device->CreateIndexBuffer(12, 0, GFXFMT_INDEX16, GFXPOOL_DEFAULT, &ib), HR_OK);
    u16* idx = nullptr;
    ASSERT_EQ(ib->Lock(0, 0, reinterpret_cast<void**>(&idx), 0), HR_OK);
    // Six 16-bit indices fill the 12-byte buffer: two triangles whose highest index is 3.
    const u16 values[6] = {0, 1, 2, 2, 1, 3};
    std::memcpy(idx, values, sizeof values);
    ib->Unlock();
    device->SetFVF(FVF_XYZ | FVF_DIFFUSE);
    device->SetStreamSource(0, vb, 0, sizeof(Vtx));
    EXPECT_EQ(device->DrawIndexedPrimitive(GFXPT_TRIANGLELIST, 0, 0, 4, 0, 2), HR_GFX_INVALIDCALL) << "no indices";
    device->SetIndices(ib);
    // The base of 4 is added to each index, so the highest vertex is 4 + 3 = 7, the last of the
    // eight.
    ASSERT_EQ(device->DrawIndexedPrimitive(GFXPT_TRIANGLELIST, 4, 0, 4, 0, 2), HR_OK);
    const NullDraw& d = nullDraws().back();
    // The record keeps the indices as written, widened to 32 bits and without the base.
    EXPECT_EQ(d.indices, (std::vector<u32>{0, 1, 2, 2, 1, 3}));
    EXPECT_EQ(d.baseVertex, 4);
    EXPECT_EQ(d.firstVertex, 4u);
    // Covers the lowest to the highest index used: 3 - 0 + 1 = 4.
    EXPECT_EQ(d.vertexCount, 4u);
    EXPECT_EQ(device->DrawIndexedPrimitive(GFXPT_TRIANGLELIST, 5, 0, 4, 0, 2), HR_GFX_INVALIDCALL);  // 5 + 3 = 8
    EXPECT_EQ(device->DrawIndexedPrimitive(GFXPT_TRIANGLELIST, 0, 0, 4, 1, 2), HR_GFX_INVALIDCALL);  // past the indices
    EXPECT_EQ(device->DrawIndexedPrimitive(GFXPT_TRIANGLELIST, -1, 0, 4, 0, 2), HR_GFX_INVALIDCALL);  // -1 + 0
    ASSERT_EQ(device->DrawIndexedPrimitive(GFXPT_TRIANGLELIST, -1, 0, 4, 3, 1), HR_OK);  // 2, 1, 3 less one
    // Indices 2, 1, 3 with a base of -1 give vertices 1, 0, 2, so the range starts at 0 and holds
    // three.
    EXPECT_EQ(nullDraws().back().firstVertex, 0u);
    EXPECT_EQ(nullDraws().back().vertexCount, 3u);
    // The same ranges drawn again after the indices were written anew see the new ones: an
    // index past the stream refuses the range that was fine, and a smaller one shrinks it.
    ASSERT_EQ(ib->Lock(0, 0, reinterpret_cast<void**>(&idx), 0), HR_OK);
    // The indices become 0, 1, 2, 2, 1, 7. With base 0 the highest is vertex 7, which fits and
    // makes the range eight long.
    idx[5] = 7;
    ib->Unlock();
    EXPECT_EQ(device->DrawIndexedPrimitive(GFXPT_TRIANGLELIST, 4, 0, 4, 0, 2), HR_GFX_INVALIDCALL) << "4 + 7";
    ASSERT_EQ(device->DrawIndexedPrimitive(GFXPT_TRIANGLELIST, 0, 0, 8, 0, 2), HR_OK);
    EXPECT_EQ(nullDraws().back().vertexCount, 8u);
    ASSERT_EQ(ib->Lock(0, 0, reinterpret_cast<void**>(&idx), 0), HR_OK);
    // Now they read 0, 1, 2, 1, 1, 0. The last triangle reaches index 0, which a base of -1 puts
    // before the stream, and the full range shrinks to three vertices.
    idx[5] = 0, idx[3] = 1;
    ib->Unlock();
    ASSERT_EQ(device->DrawIndexedPrimitive(GFXPT_TRIANGLELIST, -1, 0, 4, 3, 1), HR_GFX_INVALIDCALL) << "-1 + 0";
    ASSERT_EQ(device->DrawIndexedPrimitive(GFXPT_TRIANGLELIST, 4, 0, 4, 0, 2), HR_OK);
    EXPECT_EQ(nullDraws().back().firstVertex, 4u);
    EXPECT_EQ(nullDraws().back().vertexCount, 3u) << "indices 0 to 2";

    // From the caller's memory: indices below minIndex + numVertices only.
    Vtx mem[4] = {};
    // With minIndex 1 and three vertices the limit is 4, so index 3 is accepted. With two vertices
    // the limit is 3, and the same index is refused.
    const u32 wide[3] = {1, 2, 3};
    ASSERT_EQ(device->DrawIndexedPrimitiveUP(GFXPT_TRIANGLELIST, 1, 3, 1, wide, GFXFMT_INDEX32, mem, sizeof(Vtx)), HR_OK);
    EXPECT_EQ(nullDraws().back().indices, (std::vector<u32>{1, 2, 3}));
    EXPECT_EQ(device->streamSource(0), nullptr) << "drawing from memory unbinds the stream";
    EXPECT_EQ(device->indices(), nullptr);
    EXPECT_EQ(device->DrawIndexedPrimitiveUP(GFXPT_TRIANGLELIST, 1, 2, 1, wide, GFXFMT_INDEX32, mem, sizeof(Vtx)),
              HR_GFX_INVALIDCALL);
    ib->Release();
    vb->Release();
}

// Sets bindings and states, draws, and reads them back from the recorded draw. It then resets the
// device and checks what later draws sample.
TEST_F(GfxDrawTest, ADrawCarriesTheDevicesStates) {
    GfxTexture* tex = nullptr;
    ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, GFXFMT_DXT1, GFXPOOL_MANAGED, &tex), HR_OK);
    GfxVertexBuffer* notTexture = nullptr;
    // A resource that is not a texture, bound to a stage below: it must reach the draw as no
    // texture.
    ASSERT_EQ(device->CreateVertexBuffer(16, 0, 0, GFXPOOL_DEFAULT, &notTexture), HR_OK);
    device->SetTexture(0, tex);
    device->SetTexture(1, notTexture);
    device->SetRenderState(GFXRS_SRCBLEND, GFXBLEND_DESTALPHA);
    device->SetSamplerState(0, GFXSAMP_ADDRESSU, GFXTADDRESS_CLAMP);
    GfxRect sc = {1, 2, 3, 4};
    device->SetScissorRect(&sc);
    GfxViewport vp = {2, 2, 10, 10, 0.25f, 0.5f};
    device->SetViewport(&vp);
    // The fixture's device has eight stages, 0 to 7, so sampler 8 is one too many.
    // GFX_RENDER_STATES is likewise past the last render state.
    EXPECT_EQ(device->SetSamplerState(8, GFXSAMP_ADDRESSU, 1), HR_GFX_INVALIDCALL);
    EXPECT_EQ(device->SetRenderState(GFX_RENDER_STATES, 1), HR_GFX_INVALIDCALL);
    ASSERT_EQ(device->SetTextureStageState(0, 1, 2), HR_OK);  // kept and read back
    u32 v = 0;
    ASSERT_EQ(device->GetTextureStageState(0, 1, &v), HR_OK);
    EXPECT_EQ(v, 2u);
    ASSERT_EQ(device->SetFVF(FVF_XYZRHW | FVF_DIFFUSE | FVF_TEX1), HR_OK);
    // Four floats, a colour and two floats make 28 bytes, the stride expected below, in three
    // elements: position, colour and texture coordinates.
    struct V { f32 x, y, z, w; u32 c; f32 u, v; } pts[2] = {};
    ASSERT_EQ(device->DrawPrimitiveUP(GFXPT_LINELIST, 1, pts, sizeof(V)), HR_OK);
    const NullDraw& d = nullDraws().back();
    EXPECT_EQ(d.textures[0], tex);
    EXPECT_EQ(d.textures[1], nullptr) << "only textures are sampled";
    EXPECT_EQ(d.renderStates[GFXRS_SRCBLEND], static_cast<u32>(GFXBLEND_DESTALPHA));
    EXPECT_EQ(d.renderStates[GFXRS_CULLMODE], static_cast<u32>(GFXCULL_CCW));  // the device's defaults
    EXPECT_EQ(d.renderStates[GFXRS_TEXTUREFACTOR], 0xFFFFFFFFu);
    EXPECT_EQ(d.samplerStates[0][GFXSAMP_ADDRESSU], static_cast<u32>(GFXTADDRESS_CLAMP));
    // Stage 1 was not set, so it shows the default and proves that the clamp stayed on stage 0.
    EXPECT_EQ(d.samplerStates[1][GFXSAMP_ADDRESSU], static_cast<u32>(GFXTADDRESS_WRAP));
    EXPECT_EQ(d.scissor.right, 3);
    EXPECT_EQ(d.viewport.minZ, 0.25f);
    EXPECT_EQ(d.stride, 28u);
    ASSERT_EQ(d.elements.size(), 3u);
    EXPECT_EQ(d.elements[0].usage, GFXDECLUSAGE_POSITIONT);
    EXPECT_EQ(d.fvf, FVF_XYZRHW | FVF_DIFFUSE | FVF_TEX1);
    // No scene was begun; the draw is accepted and recorded as outside one.
    EXPECT_FALSE(d.inScene);

    // A reset puts every state back and unbinds everything.
    device->resetBackBuffer(pp);
    EXPECT_EQ(device->renderState(GFXRS_SRCBLEND), static_cast<u32>(GFXBLEND_ONE));
    EXPECT_EQ(device->samplerState(0, GFXSAMP_ADDRESSU), static_cast<u32>(GFXTADDRESS_WRAP));
    EXPECT_EQ(device->texture(0), nullptr);
    // The reset also drops the layout that SetFVF chose, so it has to be set again before the next
    // draw.
    EXPECT_EQ(device->vertexDeclaration(), nullptr);
    // What a draw samples follows the bindings after the reset and through rebinds of the
    // same objects to other stages.
    ASSERT_EQ(device->SetFVF(FVF_XYZRHW | FVF_DIFFUSE | FVF_TEX1), HR_OK);
    ASSERT_EQ(device->DrawPrimitiveUP(GFXPT_LINELIST, 1, pts, sizeof(V)), HR_OK);
    EXPECT_EQ(nullDraws().back().textures[0], nullptr) << "the reset unbound the texture";
    // The two objects change stages. Binding tex twice to the same stage must not keep an extra
    // reference, which the final release would reveal.
    device->SetTexture(0, notTexture);
    device->SetTexture(1, tex);
    device->SetTexture(1, tex);
    ASSERT_EQ(device->SetFVF(FVF_XYZRHW | FVF_DIFFUSE | FVF_TEX1), HR_OK);
    ASSERT_EQ(device->DrawPrimitiveUP(GFXPT_LINELIST, 1, pts, sizeof(V)), HR_OK);
    EXPECT_EQ(nullDraws().back().textures[0], nullptr);
    EXPECT_EQ(nullDraws().back().textures[1], tex);
    // The device holds a reference for each bound stage; both go here so that the releases below
    // reach 0.
    device->SetTexture(0, nullptr);
    device->SetTexture(1, nullptr);
    EXPECT_EQ(tex->Release(), 0u);
    EXPECT_EQ(notTexture->Release(), 0u);
}

}  // namespace

namespace {

// The null output's clears and copies, pixel for pixel against the plain loops.
class NullPixels : public GfxDrawTest {
protected:
    // Copies the pixels into a vector, so later clears do not change a snapshot. Id 0 stands for
    // the back buffer and other ids for texture targets.
    static std::vector<u32> pixelsOf(u32 id, u32 w, u32 h) {
        u32 gw = 0, gh = 0;
        const u32* p = id == 0 ? nullOutputBackBuffer(&gw, &gh) : nullOutputTarget(id, 0, &gw, &gh);
        EXPECT_TRUE(p && gw == w && gh == h);
        return p ? std::vector<u32>(p, p + static_cast<size_t>(w) * h) : std::vector<u32>();
    }
    // Tests each pixel of the image against the rectangle, with right and bottom excluded. Parts
    // outside the image are skipped without any clipping, and an empty rectangle fills nothing.
    static void slowFill(std::vector<u32>& c, u32 w, u32 h, const GfxRect& r, u32 argb) {
        for (i32 y = 0; y < static_cast<i32>(h); ++y)
            for (i32 x = 0; x < static_cast<i32>(w); ++x)
                if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) c[static_cast<size_t>(y) * w + x] = argb;
    }
    // Picks the nearest source pixel for each destination pixel by truncating division. Stretching
    // 5 columns to 16, column 15 reads 15 * 5 / 16 = 4. The images must be separate vectors, so
    // that writes do not alter what is still to be read.
    static void slowStretch(const std::vector<u32>& from, u32 sw, const GfxRect& s, std::vector<u32>& to, u32 dw,
                            const GfxRect& d) {
        const i32 w = d.right - d.left, h = d.bottom - d.top, srcW = s.right - s.left, srcH = s.bottom - s.top;
        for (i32 y = 0; y < h; ++y)
            for (i32 x = 0; x < w; ++x) {
                const i32 sx = s.left + static_cast<i32>(static_cast<i64>(x) * srcW / w);
                const i32 sy = s.top + static_cast<i32>(static_cast<i64>(y) * srcH / h);
                to[static_cast<size_t>(d.top + y) * dw + d.left + x] = from[static_cast<size_t>(sy) * sw + sx];
            }
    }
    // Every pixel of the back buffer a colour of its own, by clears of single pixels.
    std::vector<u32> paintBackBuffer() {
        // Selects the back buffer, since a caller may have left a texture bound.
        output->setRenderTarget(0, 0);
        std::vector<u32> expect(64 * 32);
        for (i32 y = 0; y < 32; ++y)
            for (i32 x = 0; x < 64; ++x) {
                const GfxRect r = {x, y, x + 1, y + 1};
                // The row goes in bits 8 and up, the column below. Columns stay under 64, so no
                // two pixels share a colour: column 5 of row 3 is 0xFF000305.
                const u32 argb = 0xFF000000u | static_cast<u32>(y) << 8 | static_cast<u32>(x);
                output->clear(&r, GFXCLEAR_TARGET, argb, 1.0f, 0);
                expect[static_cast<size_t>(y) * 64 + x] = argb;
            }
        return expect;
    }
};

// Applies the same rectangles to the output and to a plain loop over a copy, and compares all the
// pixels after each one.
TEST_F(NullPixels, ClearsMatchThePlainLoops) {
    std::vector<u32> expect = paintBackBuffer();
    EXPECT_EQ(pixelsOf(0, 64, 32), expect);
    // Full-width rows, an inner block, one hanging over three edges that covers row 0, one past
    // the corner that leaves four pixels, an empty one and a single pixel.
    const GfxRect rects[] = {{0, 0, 64, 5}, {3, 7, 20, 30}, {-4, -2, 70, 1}, {60, 31, 80, 40}, {10, 10, 10, 20}, {5, 4, 6, 5}};
    u32 argb = 0xFF102030u;
    for (const GfxRect& r : rects) {
        output->clear(&r, GFXCLEAR_TARGET | GFXCLEAR_ZBUFFER, argb, 0.5f, 0);
        slowFill(expect, 64, 32, r, argb);
        // Stops at the first difference: expect builds up from case to case, so one error would
        // repeat in those that follow.
        ASSERT_EQ(pixelsOf(0, 64, 32), expect) << r.left << "," << r.top << " " << r.right << "," << r.bottom;
        // A new colour for each rectangle, so a fill that was missed cannot hide behind an earlier
        // one.
        argb += 0x00010203u;
    }
    output->clear(nullptr, GFXCLEAR_TARGET, 0xFF0000FFu, 1.0f, 0);
    EXPECT_EQ(pixelsOf(0, 64, 32), std::vector<u32>(64 * 32, 0xFF0000FFu));
}

// Compares the output's copies with the plain nearest-pixel loop, both into a texture and within
// the back buffer, where source and destination overlap.
TEST_F(NullPixels, StretchesMatchThePlainLoops) {
    GfxTexture* t = makeTarget(16, 8);
    const u32 tex = t->backendId();
    struct Case {
        const char* what;
        bool intoTexture;
        GfxRect s, d;
    };
    const Case cases[] = {
        {"same size", true, {3, 2, 19, 10}, {0, 0, 16, 8}},
        {"up", true, {0, 0, 5, 3}, {0, 0, 16, 8}},
        {"down", true, {0, 0, 64, 32}, {1, 1, 15, 7}},
        {"odd ratios", true, {7, 3, 50, 30}, {2, 1, 13, 8}},
        {"overlapping, same size", false, {0, 0, 40, 20}, {10, 5, 50, 25}},
        {"overlapping, up", false, {0, 0, 32, 16}, {8, 4, 64, 32}},
        {"overlapping, down", false, {5, 5, 64, 32}, {0, 0, 21, 13}},
    };
    for (const Case& c : cases) {
        // Painted anew for each case, as a copy within the back buffer changes it.
        const std::vector<u32> source = paintBackBuffer();
        const u32 dw = c.intoTexture ? 16 : 64, dh = c.intoTexture ? 8 : 32;
        output->setRenderTarget(tex, 0);
        // A flat colour in the texture makes a write outside the destination rectangle visible.
        output->clear(nullptr, GFXCLEAR_TARGET, 0xFFEEEEEEu, 1.0f, 0);
        std::vector<u32> expect = c.intoTexture ? pixelsOf(tex, 16, 8) : source;
        // Reads from the snapshot taken before the copy, so overlapping copies must act as if the
        // source had been saved first.
        slowStretch(source, 64, c.s, expect, dw, c.d);
        output->stretchRect(0, 0, c.s, c.intoTexture ? tex : 0, 0, c.d, GFXTEXF_NONE);
        EXPECT_EQ(pixelsOf(c.intoTexture ? tex : 0, dw, dh), expect) << c.what;
    }
    t->Release();
}

// A present hands the frame over without a copy; the back buffer still reads as that frame,
// and a clear of part of it keeps the rest.
TEST_F(NullPixels, PresentKeepsTheFrameInTheBackBuffer) {
    std::vector<u32> frame = paintBackBuffer();
    output->present();
    std::vector<u32> shown(64 * 32);
    // Reads the frame last presented, whereas pixelsOf reads the one in progress. The test
    // compares the two views as they part and meet again.
    ASSERT_TRUE(output->readBackBuffer(shown.data(), 64, 32));
    EXPECT_EQ(shown, frame);
    const GfxRect r = {0, 0, 8, 8};
    output->clear(&r, GFXCLEAR_TARGET, 0xFFFFFFFFu, 1.0f, 0);
    slowFill(frame, 64, 32, r, 0xFFFFFFFFu);
    EXPECT_EQ(pixelsOf(0, 64, 32), frame);
    ASSERT_TRUE(output->readBackBuffer(shown.data(), 64, 32));
    EXPECT_NE(shown, frame);  // the presented frame is not touched by the clear
    output->present();
    ASSERT_TRUE(output->readBackBuffer(shown.data(), 64, 32));
    EXPECT_EQ(shown, frame);
    output->present();  // nothing drawn in between: the same frame again
    ASSERT_TRUE(output->readBackBuffer(shown.data(), 64, 32));
    EXPECT_EQ(shown, frame);
}

// The recording keeps the frame in progress and the one before it; a hook sees each frame
// as it ends.
TEST_F(NullPixels, RecordingKeepsTwoFrames) {
    struct Seen {
        std::vector<NullCallKind> kinds;
    } seen;
    nullOutputSetFrameHook(
        [](void* user) {
            // Copies the kinds from the start of the ending frame onward, because the recording
            // drops older frames later.
            auto* s = static_cast<Seen*>(user);
            const std::vector<NullCall>& calls = nullOutputCalls();
            for (size_t i = nullOutputFrameStart(); i < calls.size(); ++i) s->kinds.push_back(calls[i].kind);
        },
        &seen);
    // Each frame makes three calls, so a hundred frames give the hook 300 kinds, while the
    // recording itself stays at one finished frame.
    const size_t steady = [&] {
        for (int frame = 0; frame < 100; ++frame) {
            const GfxRect r = {0, 0, 1 + frame % 7, 1};
            output->clear(&r, GFXCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
            output->setScissor(r);
            output->present();
        }
        return nullOutputCalls().size();
    }();
    // The hook points at the local seen, so it is removed before that goes out of scope.
    nullOutputSetFrameHook(nullptr, nullptr);
    EXPECT_EQ(steady, 3u);  // the frame before: clear, scissor, present
    EXPECT_EQ(nullOutputPresents(), 100u);
    ASSERT_EQ(seen.kinds.size(), 300u);
    // Steps one frame at a time: the third call of each must be the present that ended it.
    for (size_t i = 0; i < seen.kinds.size(); i += 3)
        EXPECT_EQ(seen.kinds[i + 2], NULLCALL_PRESENT) << i;
    output->clear(nullptr, GFXCLEAR_TARGET, 0, 1.0f, 0);
    // The finished frame fills places 0 to 2, so the frame in progress starts at 3 and its one
    // clear makes four calls.
    EXPECT_EQ(nullOutputFrameStart(), 3u);
    EXPECT_EQ(nullOutputCalls().size(), 4u);
    nullOutputClearCalls();
    // Clearing the calls also restarts the present count and the frame start.
    EXPECT_EQ(nullOutputPresents(), 0u);
    EXPECT_EQ(nullOutputFrameStart(), 0u);
}

}  // namespace
