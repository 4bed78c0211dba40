// The declarations the device makes for vertex formats: the cache of 16 keeps them, the
// current one stays usable while the cache replaces its slot, and every reference the device
// holds or lets go of is counted once.
#include <vector>

#include "host/gfxx.h"
#include "gfx_draw_fixture.h"
#include "host/null/null_output.h"

namespace {

// 24 formats the device can draw with: more than the cache keeps.
std::vector<u32> manyFormats() {
    std::vector<u32> out;
    for (u32 pos : {FVF_XYZ, FVF_XYZRHW})
        for (u32 diffuse : {0u, FVF_DIFFUSE})
            for (u32 specular : {0u, FVF_SPECULAR})
                for (u32 tex = 0; tex < 3; ++tex) out.push_back(pos | diffuse | specular | (tex << FVF_TEXCOUNT_SHIFT));
    return out;
}

// Draws one triangle with the format set, from a buffer wide enough for every format.
HResult drawWith(GfxDevice& device, GfxVertexBuffer* vb, u32 fvf) {
    if (hrFailed(device.SetFVF(fvf))) return HR_GFX_INVALIDCALL;
    if (hrFailed(device.SetStreamSource(0, vb, 0, gfxxFvfVertexSize(fvf)))) return HR_GFX_INVALIDCALL;
    return device.DrawPrimitive(GFXPT_TRIANGLELIST, 0, 1);
}

TEST_F(GfxDrawTest, FormatDeclarationsOutliveTheCacheTurningOverAndAreCountedOnce) {
    const std::vector<u32> formats = manyFormats();
    GfxVertexBuffer* vb = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(3 * 64, 0, 0, GFXPOOL_DEFAULT, &vb), HR_OK);
    nullOutputRecord(NULL_RECORD_DRAWS);

    // Every format draws with its own layout, through three turns of the cache.
    for (i32 round = 0; round < 3; ++round)
        for (u32 fvf : formats) {
            nullOutputClearCalls();
            ASSERT_EQ(drawWith(*device, vb, fvf), HR_OK) << std::hex << fvf;
            ASSERT_EQ(nullDraws().size(), 1u);
            EXPECT_EQ(nullDraws()[0].fvf, fvf);
            EXPECT_EQ(nullDraws()[0].elements.size(), device->vertexDeclaration()->count()) << std::hex << fvf;
        }

    // The current declaration's slot is replaced while it is current: it stays alive and
    // drawable until the next format, then only the caller's own reference is left.
    for (u32 i = 0; i < 16; ++i) ASSERT_EQ(device->SetFVF(formats[i]), HR_OK);
    ASSERT_EQ(device->SetFVF(formats[0]), HR_OK);  // the oldest slot, about to be replaced
    GfxVertexDeclaration* current = device->vertexDeclaration();
    current->AddRef();
    for (u32 i = 16; i < formats.size(); ++i) {
        ASSERT_EQ(device->SetFVF(formats[i]), HR_OK);
        ASSERT_EQ(drawWith(*device, vb, formats[i]), HR_OK);
    }
    EXPECT_EQ(current->refCount(), 1u);  // the cache's reference gone, the caller's kept
    EXPECT_EQ(current->Release(), 0u);

    // A cached declaration set as a declaration of its own is held by the device like any
    // other, and given back when another format comes: the cache's count is what it was.
    ASSERT_EQ(device->SetFVF(formats[3]), HR_OK);
    GfxVertexDeclaration* cached = device->vertexDeclaration();
    ASSERT_EQ(device->SetFVF(formats[4]), HR_OK);
    const u32 alone = cached->refCount();
    ASSERT_EQ(device->SetFVF(formats[3]), HR_OK);
    ASSERT_EQ(device->SetVertexDeclaration(device->vertexDeclaration()), HR_OK);
    ASSERT_EQ(drawWith(*device, vb, formats[4]), HR_OK);
    EXPECT_EQ(cached->refCount(), alone);

    // A device dropped while a cached declaration is current lets go of it once.
    ASSERT_EQ(device->SetFVF(formats[5]), HR_OK);
    GfxVertexDeclaration* last = device->vertexDeclaration();
    last->AddRef();
    vb->Release();
    device.reset();
    EXPECT_EQ(last->refCount(), 1u);
    EXPECT_EQ(last->Release(), 0u);
}

}  // namespace
