// Vertex sizes and declarations of vertex format codes.
#include "host/gfxx.h"

namespace {

// Turns a vertex format code into a byte size or a list of vertex elements. Both public functions
// walk the code in one fixed order: position, blend data, normal, point size, colours, texture
// coordinates. For any code the declarator accepts, its final offset therefore equals the size
// function's total, and a field added to one must be added to the other at the same place.
constexpr u32 FVF_XYZW = 0x4002;
constexpr u32 FVF_PSIZE = 0x020;
constexpr u8 DECLUSAGE_PSIZE = 4;
constexpr u32 MAX_TEXCOORD_SETS = 8;

// Number of blend values ("betas") after the position, or -1 for an unknown position type.
int fvfBetaCount(u32 fvf) {
    switch (fvf & FVF_POSITION_MASK) {
    case 0: case FVF_XYZ: case FVF_XYZRHW: case FVF_XYZW: return 0;
    case 0x006: return 1;
    case 0x008: return 2;
    case 0x00A: return 3;
    case 0x00C: return 4;
    case 0x00E: return 5;
    default: return -1;
    }
}

// Floats in texture coordinate set n: size bits 0 = 2, 1 = 3, 2 = 4, 3 = 1.
u32 fvfTexCoordFloats(u32 fvf, u32 n) {
    static const u32 FLOATS[4] = {2, 3, 4, 1};
    // Two bits per set, from bit 16 up: set 1 reads bits 18 and 19, set 7 the top two.
    return FLOATS[(fvf >> (16 + n * 2)) & 3];
}

u32 fvfTexCount(u32 fvf) {
    u32 n = (fvf & FVF_TEXCOUNT_MASK) >> FVF_TEXCOUNT_SHIFT;
    // The cap keeps fvfTexCoordFloats in range, since a ninth set would shift a 32-bit code by 32.
    return n < MAX_TEXCOORD_SETS ? n : MAX_TEXCOORD_SETS;
}

}  // namespace

u32 gfxxFvfVertexSize(u32 fvf) {
    u32 size = 0;
    switch (fvf & FVF_POSITION_MASK) {
    case 0: break;
    case FVF_XYZ: size = 12; break;
    case FVF_XYZRHW: case FVF_XYZW: size = 16; break;
    default: {
        int betas = fvfBetaCount(fvf);
        // Size 0 marks an unknown position type.
        if (betas < 0) return 0;
        size = 12 + 4 * static_cast<u32>(betas);  // a packed index set takes one beta's place
    }
    }
    if (fvf & FVF_NORMAL) size += 12;
    if (fvf & FVF_PSIZE) size += 4;
    if (fvf & FVF_DIFFUSE) size += 4;
    if (fvf & FVF_SPECULAR) size += 4;
    for (u32 i = 0, n = fvfTexCount(fvf); i < n; ++i) size += 4 * fvfTexCoordFloats(fvf, i);
    return size;
}

HResult gfxxDeclaratorFromFvf(u32 fvf, GfxVertexElement* out) {
    if (!out) return HR_GFX_INVALIDCALL;
    // Written before the checks, so a refused code still leaves a valid empty list.
    out[0] = GFXDECL_END;
    int betas = fvfBetaCount(fvf);
    if (betas < 0) return HR_GFX_INVALIDCALL;
    // With packed indices the last beta holds them: 0x00E gives five betas, so four weights plus
    // one index element, while 0x006 gives no weight element.
    bool packedIndices = betas > 0 && (fvf & (FVF_LASTBETA_UBYTE4 | FVF_LASTBETA_D3DCOLOR)) != 0;
    int weights = packedIndices ? betas - 1 : betas;
    if (weights > 4) return HR_GFX_INVALIDCALL;  // five loose weights do not fit one element

    u32 n = 0;
    u16 offset = 0;
    auto add = [&](u8 type, u8 usage, u8 index, u16 bytes) {
        out[n++] = GfxVertexElement{0, offset, type, 0, usage, index};
        offset = static_cast<u16>(offset + bytes);
    };
    switch (fvf & FVF_POSITION_MASK) {
    case 0: break;
    case FVF_XYZRHW: add(GFXDECLTYPE_FLOAT4, GFXDECLUSAGE_POSITIONT, 0, 16); break;
    case FVF_XYZW: add(GFXDECLTYPE_FLOAT4, GFXDECLUSAGE_POSITION, 0, 16); break;
    default: add(GFXDECLTYPE_FLOAT3, GFXDECLUSAGE_POSITION, 0, 12); break;
    }
    // Counts on FLOAT1 to FLOAT4 having consecutive values: three weights give FLOAT1 + 2 and 12
    // bytes.
    if (weights > 0)
        add(static_cast<u8>(GFXDECLTYPE_FLOAT1 + weights - 1), GFXDECLUSAGE_BLENDWEIGHT, 0,
            static_cast<u16>(4 * weights));
    if (packedIndices)
        add((fvf & FVF_LASTBETA_D3DCOLOR) ? GFXDECLTYPE_COLOR : GFXDECLTYPE_UBYTE4,
            GFXDECLUSAGE_BLENDINDICES, 0, 4);
    if (fvf & FVF_NORMAL) add(GFXDECLTYPE_FLOAT3, GFXDECLUSAGE_NORMAL, 0, 12);
    if (fvf & FVF_PSIZE) add(GFXDECLTYPE_FLOAT1, DECLUSAGE_PSIZE, 0, 4);
    if (fvf & FVF_DIFFUSE) add(GFXDECLTYPE_COLOR, GFXDECLUSAGE_COLOR, 0, 4);
    if (fvf & FVF_SPECULAR) add(GFXDECLTYPE_COLOR, GFXDECLUSAGE_COLOR, 1, 4);
    for (u32 i = 0, t = fvfTexCount(fvf); i < t; ++i) {
        u32 floats = fvfTexCoordFloats(fvf, i);
        add(static_cast<u8>(GFXDECLTYPE_FLOAT1 + floats - 1), GFXDECLUSAGE_TEXCOORD,
            static_cast<u8>(i), static_cast<u16>(4 * floats));
    }
    out[n] = GFXDECL_END;
    return HR_OK;
}
