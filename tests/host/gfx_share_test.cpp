// What the device keeps between draws (the declarations made for vertex formats, the shared
// words of the draw record) against what it holds at each draw: a kept answer that has gone
// stale would show as a draw carrying an old layout, texture, rectangle or constant block.
#include <cstring>
#include <vector>

#include "gfx_draw_fixture.h"
#include "host/gfxx.h"

namespace {

// Both tests follow one pattern: change device state, draw, then compare the record left in the
// null output with what that draw should carry. Expected layouts are rebuilt by layoutOf straight
// from the format bits, not taken from the device's current declaration, and compared byte for
// byte by sameLayout. The first test draws through drawPoint, the second from vertex buffers
// through DrawPrimitive. The list behind nullDraws is shared, so it is cleared before each draw,
// and a record has to be read before the next clear.
class GfxShareTest : public GfxDrawTest {
protected:
    // One point from the caller's memory in the current format.
    const NullDraw* drawPoint() {
        // The contents don't matter, since callers compare only format, layout and stride. The
        // size does: the draw reads one vertex of the declaration's span, so a layout wider than
        // 256 bytes would read past the array.
        static u8 vertex[256] = {};
        nullOutputClearCalls();
        // The stride is the current declaration's own span, so a format or declaration must be set
        // before the call; with none there is no object to ask.
        if (device->DrawPrimitiveUP(GFXPT_POINTLIST, 1, vertex, device->vertexDeclaration()->span()) != HR_OK)
            return nullptr;
        return nullDraws().empty() ? nullptr : &nullDraws().back();
    }
    static std::vector<GfxVertexElement> layoutOf(u32 fvf) {
        GfxVertexElement e[GFX_MAX_DECL_LENGTH];
        if (hrFailed(gfxxDeclaratorFromFvf(fvf, e))) return {};
        // Counts up to the end marker, whose stream is 0xFF, and leaves the marker out, because
        // the recorded elements are compared without one.
        u32 n = 0;
        while (e[n].stream != 0xFF) ++n;
        return std::vector<GfxVertexElement>(e, e + n);
    }
    static bool sameLayout(const std::vector<GfxVertexElement>& a, const std::vector<GfxVertexElement>& b) {
        // The empty case is settled before memcmp, as an empty vector's data pointer may be null.
        return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof a[0]) == 0);
    }
};

// Twenty formats through a table of sixteen: formats taking turns, a format set again after
// its slot went to another, and a reset between, each drawn with its own layout.
TEST_F(GfxShareTest, FormatsSetAgainDrawWithTheirOwnLayout) {
    std::vector<u32> formats;
    // The four low bits of extra each switch one component, giving 16 distinct formats. For
    // example, extra 12 is 4 + 8, so specular and one texture set.
    for (u32 extra = 0; extra < 16; ++extra) {
        u32 f = FVF_XYZ;
        if (extra & 1) f |= FVF_NORMAL;
        if (extra & 2) f |= FVF_DIFFUSE;
        if (extra & 4) f |= FVF_SPECULAR;
        if (extra & 8) f |= FVF_TEX1;
        formats.push_back(f);
    }
    for (u32 f : {FVF_XYZRHW | FVF_DIFFUSE, FVF_XYZRHW | FVF_TEX1, FVF_XYZRHW | FVF_DIFFUSE | FVF_TEX1, FVF_XYZRHW})
        formats.push_back(f);
    // Index 3 is position, normal and diffuse; index 12 is position, specular and one texture set.
    // The two differ in every optional component, so a layout mixed up between them can't pass.
    const u32 a = formats[3], b = formats[12];
    std::vector<u32> order = {a, b, a, b, b, a};
    for (u32 f : formats) order.insert(order.end(), {f, a, f, b});       // every slot used, then replaced
    // Since 7 and 20 share no factor, (i * 7) % 20 visits all twenty formats once, as 0, 7, 14, 1
    // and so on, while 19 - i walks them backwards.
    for (u32 i = 0; i < 20; ++i) order.insert(order.end(), {formats[(i * 7) % 20], formats[19 - i], a});
    order.insert(order.end(), {formats[16], formats[0], formats[17], formats[16], formats[0]});
    for (size_t i = 0; i < order.size(); ++i) {
        // The order holds 6 + 80 + 60 + 5 = 151 entries, so the reset comes at step 75, after
        // formats[17] was drawn and just before a is set again.
        if (i == order.size() / 2) device->resetBackBuffer(pp);
        const u32 f = order[i];
        ASSERT_EQ(device->SetFVF(f), HR_OK) << i;
        ASSERT_EQ(device->GetFVF(), f);
        const NullDraw* d = drawPoint();
        ASSERT_NE(d, nullptr) << i;
        EXPECT_EQ(d->fvf, f) << "step " << i;
        EXPECT_TRUE(sameLayout(d->elements, layoutOf(f))) << "step " << i << " format " << std::hex << f;
        EXPECT_EQ(d->stride, gfxxFvfVertexSize(f)) << i;
    }
    // A declaration set between two formats: the format set after it is set in full.
    GfxVertexDeclaration* decl = nullptr;
    const std::vector<GfxVertexElement> own = layoutOf(FVF_XYZ | FVF_DIFFUSE | FVF_TEX1);
    std::vector<GfxVertexElement> ended = own;
    // The create call gets a pointer and no count, so the list needs its end marker. The unmarked
    // copy stays in own for the comparison.
    ended.push_back(GFXDECL_END);
    ASSERT_EQ(device->CreateVertexDeclaration(ended.data(), &decl), HR_OK);
    ASSERT_EQ(device->SetFVF(a), HR_OK);
    ASSERT_EQ(device->SetVertexDeclaration(decl), HR_OK);
    const NullDraw* d = drawPoint();
    ASSERT_NE(d, nullptr);
    // A declaration set directly has no format code, so the record shows 0 even though this layout
    // could be written as one.
    EXPECT_EQ(d->fvf, 0u);
    EXPECT_TRUE(sameLayout(d->elements, own));
    // This is the same format as before the declaration. A device that skipped the call because
    // the format looked unchanged would still draw with the declaration's elements.
    ASSERT_EQ(device->SetFVF(a), HR_OK);
    d = drawPoint();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->fvf, a);
    EXPECT_TRUE(sameLayout(d->elements, layoutOf(a)));
    device->SetVertexDeclaration(nullptr);
    decl->Release();
}

// A long run of mixed changes, each followed by a draw or two: every draw carries exactly
// the states the device holds at that draw, whatever changed before it.
TEST_F(GfxShareTest, EveryDrawCarriesWhatTheDeviceHolds) {
    GfxTexture* tex[2] = {};
    for (GfxTexture*& t : tex) ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, GFXFMT_A8R8G8B8, GFXPOOL_MANAGED, &t), HR_OK);
    GfxTexture* target = nullptr;
    ASSERT_EQ(device->CreateTexture(16, 8, 1, GFXUSAGE_RENDERTARGET, GFXFMT_A8R8G8B8, GFXPOOL_DEFAULT, &target), HR_OK);
    GfxSurface* targetSurface = nullptr;
    ASSERT_EQ(target->GetSurfaceLevel(0, &targetSurface), HR_OK);
    GfxSurface* backBuffer = nullptr;
    ASSERT_EQ(device->GetRenderTarget(0, &backBuffer), HR_OK);
    const u32 formats[3] = {FVF_XYZRHW | FVF_DIFFUSE | FVF_TEX1, FVF_XYZRHW | FVF_DIFFUSE, FVF_XYZ | FVF_NORMAL};
    GfxVertexBuffer* vbs[3] = {};
    for (u32 i = 0; i < 3; ++i) {
        ASSERT_EQ(device->CreateVertexBuffer(8 * gfxxFvfVertexSize(formats[i]), 0, formats[i], GFXPOOL_DEFAULT, &vbs[i]),
                  HR_OK);
        void* p = nullptr;
        ASSERT_EQ(vbs[i]->Lock(0, 0, &p, 0), HR_OK);
        // Each buffer is filled with one repeated byte, 0x10, 0x11 or 0x12, so the first recorded
        // byte tells which buffer was read, whatever the start vertex.
        std::memset(p, static_cast<int>(0x10 + i), 8 * gfxxFvfVertexSize(formats[i]));
        vbs[i]->Unlock();
    }
    u8 block[64] = {};
    u32 blockBytes = 0;
    u32 seed = 12345u;
    auto next = [&seed](u32 n) {
        seed = seed * 1664525u + 1013904223u;
        // The low bits of a generator that wraps at a power of two repeat quickly, so they are
        // shifted out before the remainder is taken. The fixed seed keeps runs repeatable.
        return (seed >> 8) % n;
    };
    // These mirror what was last set on the device. Any step that changes the device behind them,
    // as the reset does, must bring them back in line.
    u32 fvf = 0, stream = 0;
    bool inScene = false, onTarget = false;
    u32 draws = 0;
    for (u32 step = 0; step < 3000; ++step) {
        switch (next(10)) {
        case 0:
        case 1:
            fvf = next(3);
            ASSERT_EQ(device->SetFVF(formats[fvf]), HR_OK);
            break;
        case 2: device->SetTexture(next(2), next(3) == 2 ? nullptr : tex[next(2)]); break;
        case 3: {
            const i32 l = static_cast<i32>(next(8)), t = static_cast<i32>(next(4));
            // The largest values are right 7 + 1 + 7 = 15 and bottom 3 + 1 + 3 = 7, inside the 16
            // by 8 target.
            const GfxRect r = {l, t, l + 1 + static_cast<i32>(next(8)), t + 1 + static_cast<i32>(next(4))};
            device->SetScissorRect(&r);
            break;
        }
        case 4: {
            const GfxViewport vp = {next(4), next(4), 1 + next(8), 1 + next(4), 0.0f, 0.25f * static_cast<f32>(1 + next(4))};
            ASSERT_EQ(device->SetViewport(&vp), HR_OK);
            break;
        }
        case 5:
            onTarget = !onTarget;
            ASSERT_EQ(device->SetRenderTarget(0, onTarget ? targetSurface : backBuffer), HR_OK);
            break;
        case 6:
            ASSERT_EQ(inScene ? device->EndScene() : device->BeginScene(), HR_OK);
            inScene = !inScene;
            break;
        case 7:
            if (next(2)) {
                blockBytes = 4 * next(16);
                for (u32 i = 0; i < blockBytes; ++i) block[i] = static_cast<u8>(next(256));
                ASSERT_EQ(device->SetProgramConstants(block, blockBytes), HR_OK);
            } else {  // one of a few stamped blocks, kept by the device and set again
                const u32 k = next(3);
                blockBytes = 16 + 16 * k;
                // The bytes depend on k alone, so one stamp always stands for the same contents.
                // Changing the pattern without changing the stamps would break that pairing.
                for (u32 i = 0; i < blockBytes; ++i) block[i] = static_cast<u8>(k * 50 + i);
                ASSERT_EQ(device->SetProgramConstantsStamped(block, blockBytes, 1000 + k), HR_OK);
            }
            break;
        case 8:
            device->SetRenderState(GFXRS_SRCBLEND, 1 + next(6));
            device->SetSamplerState(next(2), GFXSAMP_ADDRESSU, 1 + next(3));
            break;
        default:
            if (next(40) == 0) {
                device->resetBackBuffer(pp);
                // The mirrors are realigned here: the scene flag is read from the device, the
                // target counts as the back buffer, and format and constants are set afresh.
                inScene = device->inScene();
                onTarget = false;
                fvf = next(3);
                ASSERT_EQ(device->SetFVF(formats[fvf]), HR_OK);
                blockBytes = 0;
                device->SetProgramConstants(nullptr, 0);
            }
            break;
        }
        // No format is set before the loop, so the first steps may arrive without a declaration;
        // fvf then still names formats[0].
        if (!device->vertexDeclaration()) {
            ASSERT_EQ(device->SetFVF(formats[fvf]), HR_OK);
        }
        // The stream follows the format most of the time, as a dynamic buffer per format does.
        if (next(4)) stream = fvf;
        ASSERT_EQ(device->SetStreamSource(0, vbs[stream], 0, gfxxFvfVertexSize(formats[stream])), HR_OK);
        nullOutputClearCalls();
        // At most vertices 3 to 5 are read, within the 8 each buffer holds.
        const HResult hr = device->DrawPrimitive(GFXPT_POINTLIST, next(4), 1 + next(3));
        // A stream narrower than the layout is refused; nothing else is.
        if (gfxxFvfVertexSize(formats[stream]) < gfxxFvfVertexSize(formats[fvf])) {
            EXPECT_EQ(hr, HR_GFX_INVALIDCALL) << step;
            continue;
        }
        ASSERT_EQ(hr, HR_OK) << step;
        ASSERT_EQ(nullDraws().size(), 1u);
        const NullDraw& d = nullDraws()[0];
        ++draws;
        EXPECT_EQ(d.fvf, formats[fvf]) << step;
        EXPECT_TRUE(sameLayout(d.elements, layoutOf(formats[fvf]))) << step;
        EXPECT_EQ(d.stride, gfxxFvfVertexSize(formats[stream])) << step;
        EXPECT_EQ(d.vertices.empty() ? -1 : d.vertices[0], static_cast<int>(0x10 + stream)) << step;
        // Textures, rectangles and render states are compared with the device's own getters, so
        // changes it makes itself, for instance on a reset, need no mirror here.
        for (u32 s = 0; s < 2; ++s) EXPECT_EQ(d.textures[s], device->texture(s)) << step << " stage " << s;
        GfxRect sc = {};
        device->GetScissorRect(&sc);
        EXPECT_EQ(std::memcmp(&d.scissor, &sc, sizeof sc), 0) << step;
        GfxViewport vp = {};
        device->GetViewport(&vp);
        EXPECT_EQ(std::memcmp(&d.viewport, &vp, sizeof vp), 0) << step;
        EXPECT_EQ(d.inScene, device->inScene()) << step;
        EXPECT_EQ(d.target != 0, onTarget) << step;
        ASSERT_EQ(d.constants.size(), blockBytes) << step;
        EXPECT_EQ(blockBytes == 0 || std::memcmp(d.constants.data(), block, blockBytes) == 0, true) << step;
        EXPECT_EQ(d.renderStates[GFXRS_SRCBLEND], device->renderState(GFXRS_SRCBLEND)) << step;
        EXPECT_EQ(d.samplerStates[1][GFXSAMP_ADDRESSU], device->samplerState(1, GFXSAMP_ADDRESSU)) << step;
        // EXPECT failures don't stop the loop, so it ends after the first bad step instead of
        // repeating one stale state for the remaining steps.
        if (::testing::Test::HasFailure()) break;
    }
    // Guards against a run that passes by refusing most draws: over half of the 3000 steps must
    // reach the comparisons.
    EXPECT_GT(draws, 1500u);
    if (inScene) device->EndScene();
    // The device is put back on the back buffer, and stream and textures are unbound, before the
    // test gives up its own references.
    device->SetRenderTarget(0, backBuffer);
    backBuffer->Release();
    targetSurface->Release();
    device->SetStreamSource(0, nullptr, 0, 0);
    device->SetTexture(0, nullptr);
    device->SetTexture(1, nullptr);
    for (GfxVertexBuffer* vb : vbs) vb->Release();
    for (GfxTexture* t : tex) t->Release();
    target->Release();
}

}  // namespace
