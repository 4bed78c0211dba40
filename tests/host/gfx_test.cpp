/*
 * Checks the device, its buffers and surfaces, the vertex format helpers and the adapter against a
 * null output that logs the calls it gets and keeps a readable back buffer. The device tests share
 * a fixture that builds a 64 x 32 device and empties the log before each test. They judge a call
 * by its result code, by reference and live-resource counts, and by what reached the output. The
 * vertex format and format size tests call free functions and need no device.
 */
#include <cstring>
#include <memory>
#include <vector>

#include "host/common/backend.h"
#include "host/gfxx.h"
#include "host_fixture.h"
#include "null_device_helper.h"

namespace {

// A device straight over a null output, without the framework.
class GfxDeviceTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        // The helper fills output and device and returns the present parameters, which tests reuse
        // for a resize or a second device.
        pp = hostTestNullDevice(64, 32, GfxCaps{}, GFX_CREATE_MIXED_VERTEXPROCESSING, &output, &device);
        nullOutputClearCalls();
    }
    void TearDown() override {
        // The device works on a raw pointer to the output, so it has to go first.
        device.reset();
        output.reset();
        HostTest::TearDown();
    }
    // Rows of the back buffer follow each other without padding: at width 64, pixel (10, 4) is
    // entry 4 * 64 + 10 = 266. Nothing checks the range, so x and y must lie inside the current
    // size.
    u32 pixel(u32 x, u32 y) {
        u32 w = 0, h = 0;
        const u32* px = nullOutputBackBuffer(&w, &h);
        return px[y * w + x];
    }
    GfxPresentParameters pp;
    std::unique_ptr<GfxOutput> output;
    std::unique_ptr<GfxDevice> device;
};

// A lock is valid when the offset is below the length and the range ends no later than the buffer
// does. Size 0 is accepted at offset 50 but not at 100, which is already the end.
TEST_F(GfxDeviceTest, VertexBufferLockRanges) {
    GfxVertexBuffer* vb = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(100, GFXUSAGE_WRITEONLY | GFXUSAGE_DYNAMIC, 0, GFXPOOL_DEFAULT, &vb), HR_OK);
    EXPECT_EQ(device->liveResources(), 1u);
    struct Case { u32 offset, size; bool ok; };
    // In the last case the wrapped sum is 0x10, which would look like a range inside the buffer.
    const Case cases[] = {
        {0, 0, true},      {10, 20, true},  {90, 10, true},  {50, 0, true},  {99, 1, true},
        {90, 11, false},   {100, 0, false}, {100, 1, false}, {0, 101, false},
        {0xFFFFFFF0u, 0x20, false},  // would wrap in 32 bits
    };
    for (const Case& c : cases) {
        // A non-null start value shows that a refused lock really writes null.
        void* p = reinterpret_cast<void*>(1);
        HResult hr = vb->Lock(c.offset, c.size, &p, GFXLOCK_NOOVERWRITE);
        if (c.ok) {
            ASSERT_EQ(hr, HR_OK) << c.offset << "+" << c.size;
            EXPECT_EQ(p, vb->bytes() + c.offset);
            EXPECT_EQ(vb->Unlock(), HR_OK);
        } else {
            EXPECT_EQ(hr, HR_GFX_INVALIDCALL) << c.offset << "+" << c.size;
            EXPECT_EQ(p, nullptr);
        }
    }
    EXPECT_EQ(vb->Unlock(), HR_GFX_INVALIDCALL);  // not locked

    void* p = nullptr;
    ASSERT_EQ(vb->Lock(0, 4, &p, GFXLOCK_DISCARD), HR_OK);
    void* q = nullptr;
    EXPECT_EQ(vb->Lock(0, 4, &q, 0), HR_GFX_INVALIDCALL);  // already locked
    std::memcpy(p, "abcd", 4);
    EXPECT_EQ(vb->Unlock(), HR_OK);
    EXPECT_EQ(std::memcmp(vb->bytes(), "abcd", 4), 0);
    EXPECT_EQ(vb->lastLockFlags(), GFXLOCK_DISCARD);
    EXPECT_EQ(vb->Lock(0, 4, &p, GFXLOCK_DISCARD | GFXLOCK_NOOVERWRITE), HR_GFX_INVALIDCALL);
    // Only successful locks count: five accepted table cases and the discard lock make 6, while
    // the seven refused ones add nothing.
    EXPECT_EQ(vb->lockCount(), 6u);

    EXPECT_EQ(vb->Release(), 0u);
    EXPECT_EQ(device->liveResources(), 0u);
}

// With a vertex format given, the length must hold one whole vertex: a three-float position needs
// 12 bytes, so 11 is refused. Length 0 is refused even without a format.
TEST_F(GfxDeviceTest, VertexBufferHoldsAtLeastOneVertex) {
    GfxVertexBuffer* vb = nullptr;
    EXPECT_EQ(device->CreateVertexBuffer(11, 0, FVF_XYZ, GFXPOOL_DEFAULT, &vb), HR_GFX_INVALIDCALL);
    EXPECT_EQ(vb, nullptr);
    EXPECT_EQ(device->CreateVertexBuffer(0, 0, 0, GFXPOOL_DEFAULT, &vb), HR_GFX_INVALIDCALL);
    ASSERT_EQ(device->CreateVertexBuffer(20000 * 24, 0x208, 0x142, GFXPOOL_DEFAULT, &vb), HR_OK);
    EXPECT_EQ(vb->length(), 480000u);
    EXPECT_EQ(vb->usage(), 0x208u);
    EXPECT_EQ(vb->fvf(), 0x142u);
    vb->Release();
}

// Follows the reference counts while the current depth surface changes. Setting a surface takes a
// reference on the new one and drops the one on the old; getting it adds a reference that the
// caller must release.
TEST_F(GfxDeviceTest, DepthSurfaceReferenceCounts) {
    GfxSurface* backDepth = nullptr;
    ASSERT_EQ(device->GetDepthStencilSurface(&backDepth), HR_OK);
    ASSERT_NE(backDepth, nullptr);
    EXPECT_EQ(backDepth->desc().format, GFXFMT_D24S8);
    EXPECT_EQ(backDepth->desc().width, 64u);
    EXPECT_EQ(backDepth->desc().height, 32u);
    // Id 0 stands for the back buffer's own depth surface; one created separately gets another id,
    // which is passed to the output when it is set.
    EXPECT_EQ(backDepth->backendId(), 0u);
    const u32 backRefs = backDepth->refCount();  // the device's own, the current slot's, ours
    EXPECT_EQ(backRefs, 3u);
    EXPECT_EQ(device->liveResources(), 0u);  // the back buffer's own surface is not a leak

    GfxSurface* pow2 = nullptr;
    ASSERT_EQ(device->CreateDepthStencilSurface(64, 64, GFXFMT_D24S8, 0, 0, true, &pow2), HR_OK);
    EXPECT_EQ(pow2->refCount(), 1u);
    EXPECT_NE(pow2->backendId(), 0u);
    EXPECT_EQ(device->liveResources(), 1u);

    ASSERT_EQ(device->SetDepthStencilSurface(pow2), HR_OK);
    EXPECT_EQ(pow2->refCount(), 2u);
    EXPECT_EQ(backDepth->refCount(), backRefs - 1);
    EXPECT_EQ(nullOutputCalls().back().kind, NULLCALL_SET_DEPTH);
    EXPECT_EQ(nullOutputCalls().back().a, static_cast<i32>(pow2->backendId()));

    GfxSurface* cur = nullptr;
    ASSERT_EQ(device->GetDepthStencilSurface(&cur), HR_OK);
    EXPECT_EQ(cur, pow2);
    EXPECT_EQ(pow2->refCount(), 3u);
    cur->Release();
    // Releasing cur left 2 references, and giving up our own leaves 1.
    EXPECT_EQ(pow2->Release(), 1u);  // the device still holds it
    EXPECT_EQ(device->liveResources(), 1u);

    nullOutputClearCalls();
    ASSERT_EQ(device->SetDepthStencilSurface(backDepth), HR_OK);  // drops the last reference
    EXPECT_EQ(device->liveResources(), 0u);
    EXPECT_EQ(nullOutputCount(NULLCALL_DESTROY_DEPTH), 1u);
    EXPECT_EQ(backDepth->refCount(), backRefs);
    backDepth->Release();

    EXPECT_EQ(device->CreateDepthStencilSurface(16, 16, GFXFMT_A8R8G8B8, 0, 0, true, &pow2), HR_GFX_INVALIDCALL);
    EXPECT_EQ(device->CreateDepthStencilSurface(0, 16, GFXFMT_D16, 0, 0, true, &pow2), HR_GFX_INVALIDCALL);
}

TEST_F(GfxDeviceTest, NoDepthSurfaceAndReset) {
    // Null is a valid choice: the output is told there is no depth buffer, a later get reports not
    // found, and clearing depth becomes an error.
    ASSERT_EQ(device->SetDepthStencilSurface(nullptr), HR_OK);
    EXPECT_EQ(nullOutputCalls().back().a, static_cast<i32>(GFX_OUTPUT_NO_DEPTH));
    GfxSurface* s = reinterpret_cast<GfxSurface*>(1);
    EXPECT_EQ(device->GetDepthStencilSurface(&s), HR_GFX_NOTFOUND);
    EXPECT_EQ(s, nullptr);
    EXPECT_EQ(device->Clear(0, nullptr, GFXCLEAR_ZBUFFER, 0, 1.0f, 0), HR_GFX_INVALIDCALL);

    GfxPresentParameters bigger = pp;
    bigger.backBufferWidth = 128;
    bigger.backBufferHeight = 96;
    device->resetBackBuffer(bigger);  // the back buffer's depth surface is current again, resized
    ASSERT_EQ(device->GetDepthStencilSurface(&s), HR_OK);
    EXPECT_EQ(s->desc().width, 128u);
    EXPECT_EQ(s->desc().height, 96u);
    s->Release();
    GfxViewport vp;
    device->GetViewport(&vp);
    EXPECT_EQ(vp.width, 128u);
    EXPECT_EQ(vp.height, 96u);
    u32 w = 0, h = 0;
    nullOutputBackBuffer(&w, &h);
    EXPECT_EQ(w, 128u);
    EXPECT_EQ(h, 96u);
}

TEST_F(GfxDeviceTest, LeakedResourceOutlivesDevice) {
    GfxVertexBuffer* vb = nullptr;
    GfxSurface* s = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(64, 0, 0, GFXPOOL_DEFAULT, &vb), HR_OK);
    ASSERT_EQ(device->CreateDepthStencilSurface(8, 8, GFXFMT_D16, 0, 0, false, &s), HR_OK);
    EXPECT_EQ(device->liveResources(), 2u);
    device.reset();
    // Emptied after the device is gone, so that the count below covers just the two releases.
    nullOutputClearCalls();
    EXPECT_EQ(vb->Release(), 0u);  // must not reach the destroyed device
    EXPECT_EQ(s->Release(), 0u);
    EXPECT_EQ(nullOutputCount(NULLCALL_DESTROY_DEPTH), 0u);
}

TEST_F(GfxDeviceTest, TexturesHoldAReference) {
    GfxVertexBuffer* stand = nullptr;  // any reference-counted object can sit in a stage
    ASSERT_EQ(device->CreateVertexBuffer(16, 0, 0, GFXPOOL_DEFAULT, &stand), HR_OK);
    ASSERT_EQ(device->SetTexture(0, stand), HR_OK);
    EXPECT_EQ(stand->refCount(), 2u);
    // Stage 8 is out of range. The count of 1 after stage 0 is emptied also proves that this call
    // took no reference.
    EXPECT_EQ(device->SetTexture(8, stand), HR_GFX_INVALIDCALL);
    ASSERT_EQ(device->SetTexture(0, nullptr), HR_OK);
    EXPECT_EQ(stand->refCount(), 1u);
    stand->Release();
}

// Scenes can't nest, can't be ended when none is open, and block Present while open. Refused and
// failed calls leave the counters alone, which is why the test ends at two scenes and one present.
TEST_F(GfxDeviceTest, SceneOrder) {
    EXPECT_EQ(device->EndScene(), HR_GFX_INVALIDCALL);
    ASSERT_EQ(device->BeginScene(), HR_OK);
    EXPECT_EQ(device->BeginScene(), HR_GFX_INVALIDCALL);
    EXPECT_EQ(device->Present(), HR_GFX_INVALIDCALL);  // not inside a scene
    EXPECT_EQ(device->EndScene(), HR_OK);
    EXPECT_EQ(device->Present(), HR_OK);
    device->failNextBeginScene();
    EXPECT_TRUE(hrFailed(device->BeginScene()));
    EXPECT_FALSE(device->inScene());
    EXPECT_EQ(device->BeginScene(), HR_OK);
    EXPECT_EQ(device->EndScene(), HR_OK);
    EXPECT_EQ(device->sceneCount(), 2u);
    EXPECT_EQ(device->presentCount(), 1u);
    EXPECT_EQ(nullOutputCount(NULLCALL_PRESENT), 1u);
}

// The area cleared is the intersection of the viewport, the scissor rectangle when its test is on,
// and the rectangle passed in. Right and bottom edges are exclusive.
TEST_F(GfxDeviceTest, ClearIsClippedToViewportAndScissor) {
    ASSERT_EQ(device->Clear(0, nullptr, GFXCLEAR_TARGET | GFXCLEAR_ZBUFFER, 0xFF102030, 1.0f, 0), HR_OK);
    EXPECT_FALSE(nullOutputCalls().back().hasRect);
    EXPECT_EQ(pixel(63, 31), 0xFF102030u);

    // Position and size, not edges: the right edge is 10 + 20 = 30 and the bottom edge 4 + 8 = 12,
    // so (29, 11) is the last pixel inside.
    GfxViewport vp = {10, 4, 20, 8, 0.0f, 1.0f};
    ASSERT_EQ(device->SetViewport(&vp), HR_OK);
    ASSERT_EQ(device->Clear(0, nullptr, GFXCLEAR_TARGET, 0xFFAA0000, 1.0f, 0), HR_OK);
    const NullCall& c = nullOutputCalls().back();
    EXPECT_TRUE(c.hasRect);
    EXPECT_EQ(c.a, 10);
    EXPECT_EQ(c.b, 4);
    EXPECT_EQ(c.c, 30);
    EXPECT_EQ(c.d, 12);
    EXPECT_EQ(pixel(10, 4), 0xFFAA0000u);
    EXPECT_EQ(pixel(29, 11), 0xFFAA0000u);
    EXPECT_EQ(pixel(30, 11), 0xFF102030u);
    EXPECT_EQ(pixel(9, 4), 0xFF102030u);

    // Given as edges; cut with the viewport it leaves 10, 4, 15, 12.
    GfxRect r = {0, 0, 15, 100};
    ASSERT_EQ(device->Clear(1, &r, GFXCLEAR_TARGET, 0xFF00BB00, 1.0f, 0), HR_OK);
    EXPECT_EQ(nullOutputCalls().back().c, 15);
    EXPECT_EQ(nullOutputCalls().back().d, 12);

    GfxRect sc = {12, 0, 13, 64};
    device->SetScissorRect(&sc);
    device->SetRenderState(174, 1);  // scissor test on
    nullOutputClearCalls();
    ASSERT_EQ(device->Clear(0, nullptr, GFXCLEAR_TARGET, 0xFF0000CC, 1.0f, 0), HR_OK);
    EXPECT_EQ(nullOutputCalls().back().a, 12);
    EXPECT_EQ(nullOutputCalls().back().c, 13);
    // Starts right of the viewport's edge at 30, so the clear succeeds without sending anything to
    // the output.
    GfxRect outside = {40, 0, 50, 10};
    ASSERT_EQ(device->Clear(1, &outside, GFXCLEAR_TARGET, 0, 1.0f, 0), HR_OK);
    EXPECT_EQ(nullOutputCount(NULLCALL_CLEAR), 1u);  // nothing left to clear

    EXPECT_EQ(device->Clear(1, nullptr, GFXCLEAR_TARGET, 0, 1.0f, 0), HR_GFX_INVALIDCALL);
    EXPECT_EQ(device->Clear(0, nullptr, 0, 0, 1.0f, 0), HR_GFX_INVALIDCALL);
}

TEST_F(GfxDeviceTest, GammaRampReachesOutput) {
    GfxGammaRamp ramp;
    // Each channel gets its own curve, so swapped channels would show up.
    for (u32 i = 0; i < 256; ++i) {
        ramp.red[i] = static_cast<u16>(i * 100);
        ramp.green[i] = static_cast<u16>(i * 50);
        ramp.blue[i] = static_cast<u16>(65535 - i);
    }
    device->SetGammaRamp(0, GFXSGR_CALIBRATE, &ramp);
    EXPECT_EQ(device->gammaFlags(), GFXSGR_CALIBRATE);
    EXPECT_EQ(std::memcmp(&nullOutputGammaRamp(), &ramp, sizeof ramp), 0);
    GfxGammaRamp back;
    device->GetGammaRamp(0, &back);
    EXPECT_EQ(std::memcmp(&back, &ramp, sizeof ramp), 0);
}

TEST_F(GfxDeviceTest, SoftwareVertexProcessingOnlyOnMixedDevices) {
    EXPECT_EQ(device->SetSoftwareVertexProcessing(true), HR_OK);
    EXPECT_TRUE(device->GetSoftwareVertexProcessing());
    GfxCaps caps = {};
    // A second device on the same output, made without the mixed flag. As a local object it is
    // gone before TearDown destroys the output.
    GfxDevice hw(output.get(), caps, pp, GFX_CREATE_HARDWARE_VERTEXPROCESSING);
    EXPECT_EQ(hw.SetSoftwareVertexProcessing(true), HR_GFX_INVALIDCALL);
    EXPECT_EQ(hw.SetSoftwareVertexProcessing(false), HR_OK);
}

// The count leaves out the end marker, but the marker is copied too: the elements sit at 0 to 3
// and stream 0xFF at 4.
TEST_F(GfxDeviceTest, VertexDeclarationCopiesUpToEndMarker) {
    GfxVertexElement elems[GFX_MAX_DECL_LENGTH];
    ASSERT_EQ(gfxxDeclaratorFromFvf(0x8116, elems), HR_OK);
    GfxVertexDeclaration* decl = nullptr;
    ASSERT_EQ(device->CreateVertexDeclaration(elems, &decl), HR_OK);
    EXPECT_EQ(decl->count(), 4u);
    EXPECT_EQ(decl->elements()[4].stream, 0xFF);
    EXPECT_EQ(device->liveResources(), 1u);
    decl->Release();

    GfxVertexElement noEnd[GFX_MAX_DECL_LENGTH];
    for (GfxVertexElement& e : noEnd) e = GfxVertexElement{0, 0, GFXDECLTYPE_FLOAT3, 0, 0, 0};
    EXPECT_EQ(device->CreateVertexDeclaration(noEnd, &decl), HR_GFX_INVALIDCALL);
    EXPECT_EQ(device->liveResources(), 0u);
}

// ---- Vertex formats ----------------------------------------------------------------------

TEST(GfxxFvf, VertexSizes) {
    struct Case { u32 fvf; u32 size; };
    // Sizes add up field by field: 0x142 is a 12-byte position, a 4-byte colour and an 8-byte
    // texture pair, 24 in all. From bit 16 up, two bits per texture set change its size from the
    // usual two floats: 1 means three, 2 means four, 3 means one. In 0x90302 that part is 9,
    // binary 10 01, so set 0 has three floats, set 1 four and set 2 two.
    const Case cases[] = {
        {0x002, 12}, {0x004, 16}, {0x042, 16}, {0x044, 20}, {0x102, 20}, {0x104, 24},
        {0x142, 24}, {0x144, 28}, {0x10102, 24}, {0x10104, 28}, {0x10142, 28}, {0x10144, 32},
        {0x112, 32}, {0x152, 36},
        // XYZB1 with a packed last beta: the one beta is the index set, no loose weight.
        {0x8116, 36}, {0x1116, 36}, {0x8156, 40},
        {0x00C, 28}, {0x10E, 40}, {0x0D2, 32},
        {0x202, 28},                           // two pairs
        {0x90302, 12 + 12 + 16 + 8},           // sizes 3, 4, 2
        {0xC0202, 12 + 8 + 4},                 // set 1 has one component
        {0x802, 12 + 64},                      // eight pairs
    };
    for (const Case& c : cases) EXPECT_EQ(gfxxFvfVertexSize(c.fvf), c.size) << std::hex << c.fvf;
}

struct DeclElem { u16 offset; u8 type, usage, index; };

// Returns the elements up to the end marker, without their stream, which must be 0. The checks are
// EXPECT because ASSERT can't be used in a function that returns a value.
std::vector<DeclElem> declOf(u32 fvf) {
    GfxVertexElement e[GFX_MAX_DECL_LENGTH];
    EXPECT_EQ(gfxxDeclaratorFromFvf(fvf, e), HR_OK);
    std::vector<DeclElem> out;
    for (u32 i = 0; e[i].stream != 0xFF; ++i) {
        EXPECT_EQ(e[i].stream, 0);
        out.push_back({e[i].offset, e[i].type, e[i].usage, e[i].usageIndex});
    }
    return out;
}

// Needed by the vector comparison inside EXPECT_EQ, which finds it through the element type's
// namespace.
bool operator==(const DeclElem& a, const DeclElem& b) {
    return a.offset == b.offset && a.type == b.type && a.usage == b.usage && a.index == b.index;
}

// Fields follow each other without gaps: in 0x1118 the position ends at 12, the loose weight at
// 16, the packed indices at 20 and the normal at 32, where the texture pair begins. A packed last
// beta is not a weight, so 0x8116, with a single beta, has indices only.
TEST(GfxxFvf, Declarators) {
    using V = std::vector<DeclElem>;
    EXPECT_EQ(declOf(0x8116), (V{{0, GFXDECLTYPE_FLOAT3, GFXDECLUSAGE_POSITION, 0},
                                 {12, GFXDECLTYPE_COLOR, GFXDECLUSAGE_BLENDINDICES, 0},
                                 {16, GFXDECLTYPE_FLOAT3, GFXDECLUSAGE_NORMAL, 0},
                                 {28, GFXDECLTYPE_FLOAT2, GFXDECLUSAGE_TEXCOORD, 0}}));
    EXPECT_EQ(declOf(0x1118), (V{{0, GFXDECLTYPE_FLOAT3, GFXDECLUSAGE_POSITION, 0},
                                 {12, GFXDECLTYPE_FLOAT1, GFXDECLUSAGE_BLENDWEIGHT, 0},
                                 {16, GFXDECLTYPE_UBYTE4, GFXDECLUSAGE_BLENDINDICES, 0},
                                 {20, GFXDECLTYPE_FLOAT3, GFXDECLUSAGE_NORMAL, 0},
                                 {32, GFXDECLTYPE_FLOAT2, GFXDECLUSAGE_TEXCOORD, 0}}));
    EXPECT_EQ(declOf(0x10144), (V{{0, GFXDECLTYPE_FLOAT4, GFXDECLUSAGE_POSITIONT, 0},
                                  {16, GFXDECLTYPE_COLOR, GFXDECLUSAGE_COLOR, 0},
                                  {20, GFXDECLTYPE_FLOAT3, GFXDECLUSAGE_TEXCOORD, 0}}));
    EXPECT_EQ(declOf(0x2C2), (V{{0, GFXDECLTYPE_FLOAT3, GFXDECLUSAGE_POSITION, 0},
                                {12, GFXDECLTYPE_COLOR, GFXDECLUSAGE_COLOR, 0},
                                {16, GFXDECLTYPE_COLOR, GFXDECLUSAGE_COLOR, 1},
                                {20, GFXDECLTYPE_FLOAT2, GFXDECLUSAGE_TEXCOORD, 0},
                                {28, GFXDECLTYPE_FLOAT2, GFXDECLUSAGE_TEXCOORD, 1}}));
    // The declaration spans exactly the vertex size for every format the game uses.
    for (u32 fvf : {0x002u, 0x004u, 0x042u, 0x044u, 0x102u, 0x104u, 0x142u, 0x144u, 0x10102u, 0x10104u,
                    0x10142u, 0x10144u, 0x112u, 0x152u, 0x8116u, 0x1116u, 0x8156u}) {
        V d = declOf(fvf);
        ASSERT_FALSE(d.empty());
        // Bytes per element, indexed by the type's value. For 0x8116 the last element starts at 28
        // and takes 8 bytes, which gives the vertex size of 36.
        static const u32 BYTES[] = {4, 8, 12, 16, 4, 4};
        EXPECT_EQ(d.back().offset + BYTES[d.back().type], gfxxFvfVertexSize(fvf)) << std::hex << fvf;
    }
    GfxVertexElement e[GFX_MAX_DECL_LENGTH];
    // The size function does accept five betas, as 0x10E in the table above shows, but one weight
    // element holds at most four floats.
    EXPECT_EQ(gfxxDeclaratorFromFvf(0x00E, e), HR_GFX_INVALIDCALL);  // five loose weights
    EXPECT_EQ(gfxxDeclaratorFromFvf(0x400A | 0x4, e), HR_GFX_INVALIDCALL);  // no such position type
}

// ---- Adapter -------------------------------------------------------------------------------

TEST_F(HostTest, NullAdapterOffersItsModes) {
    GfxSystem* sys = appGetGfxSystem();
    EXPECT_EQ(sys->GetAdapterModeCount(0, GFXFMT_X8R8G8B8), 12u);
    EXPECT_EQ(sys->GetAdapterModeCount(0, GFXFMT_A8R8G8B8), 0u);
    EXPECT_EQ(sys->GetAdapterModeCount(1, GFXFMT_X8R8G8B8), 0u);
    GfxDisplayMode m;
    ASSERT_EQ(sys->EnumAdapterModes(0, GFXFMT_X8R8G8B8, 11, &m), HR_OK);
    EXPECT_EQ(m.width, 1280u);
    EXPECT_EQ(m.height, 1024u);
    EXPECT_EQ(m.refreshRate, 85u);
    EXPECT_EQ(sys->EnumAdapterModes(0, GFXFMT_X8R8G8B8, 12, &m), HR_GFX_INVALIDCALL);
    GfxCaps caps;
    ASSERT_EQ(sys->GetDeviceCaps(0, GFX_DEVTYPE_HAL, &caps), HR_OK);
    EXPECT_NE(caps.textureCaps & GFXPTEXTURECAPS_NONPOW2CONDITIONAL, 0u);
    EXPECT_NE(caps.caps2 & GFXCAPS2_CANCALIBRATEGAMMA, 0u);
    EXPECT_EQ(caps.vertexShaderVersion & 0xFFFF, gfxShaderVersion(2, 0));
    EXPECT_EQ(caps.pixelShaderVersion & 0xFFFF, gfxShaderVersion(2, 0));
    GfxAdapterIdentifier id;
    ASSERT_EQ(sys->GetAdapterIdentifier(0, 0, &id), HR_OK);
    EXPECT_NE(std::strstr(id.description, "null"), nullptr);
}

// For block formats the block is spread over its 16 texels: 8 bytes in DXT1 give 64 / 16 = 4 bits
// and 16 bytes in DXT5 give 8. An unknown format gives 0.
TEST(GfxFormat, Bits) {
    EXPECT_EQ(gfxFormatBits(GFXFMT_A8R8G8B8), 32u);
    EXPECT_EQ(gfxFormatBits(GFXFMT_R5G6B5), 16u);
    EXPECT_EQ(gfxFormatBits(GFXFMT_L8), 8u);
    EXPECT_EQ(gfxFormatBits(GFXFMT_DXT1), 4u);
    EXPECT_EQ(gfxFormatBits(GFXFMT_DXT5), 8u);
    EXPECT_EQ(gfxFormatBits(GFXFMT_UNKNOWN), 0u);
}

}  // namespace
