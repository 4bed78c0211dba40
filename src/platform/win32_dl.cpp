// The drawing state, opening, writing and closing primitives, the shared effect
// parameters and texture binding.
#include "platform/win32_dl.h"

#include <cstddef>
#include <cstring>
#include <utility>

#include "core/mem.h"
#include "host/gfxx.h"
#include "platform/win32_dl_internal.h"
#include "platform/win32_frame.h"
#include "platform/win32_fx.h"
#include "platform/win32_gfxstate.h"

// One primitive is open at a time, and all of it lives here: dlBegin sets the format and the room,
// the vertex calls move writePtr towards writeEnd, and dlEnd draws and clears both pointers.
DlState g_state;

namespace {

// Past the room of the primitive every later write is dropped too, so what was written
// stays whole vertices.
void dlDrop(u32 bytes) {
    // Closing the room matters when a smaller write follows: with 10 bytes left, a 12-byte normal
    // is dropped, and the 4-byte colour after it would otherwise land where the normal belongs.
    g_state.writeDropped += bytes;
    g_state.writeEnd = g_state.writePtr;
}

void dlWrite(const void* data, u32 bytes) {
    // After a failed reservation both pointers are null, the room is 0 and the write is dropped,
    // so callers need not check for a buffer.
    if (static_cast<size_t>(g_state.writeEnd - g_state.writePtr) < bytes) {
        dlDrop(bytes);
        return;
    }
    std::memcpy(g_state.writePtr, data, bytes);
    g_state.writePtr += bytes;
}

// The sizes whose scales g_state holds; s_stateScalesSet false after dlInit clears them.
u64 s_stateSizes = 0;
// A flag of its own, because dlInit zeroes the scales but leaves s_stateSizes as it was: a texture
// of those same sizes would otherwise seem to have its scales in place.
bool s_stateScalesSet = false;

// An invalid index leaves the scales of the texture bound before.
void dlComputeScales(i32 index) {
    if (!dlTextureValid(index)) return;
    const TextureEntry* e = dlTextureEntry(index);
    // The scales follow from the four sizes alone: those of the last few sizes bound are kept
    // (draws that take turns between a few textures find theirs), each as it was worked out.
    struct Kept {
        u64 sizes;
        f32 scales[4];
    };
    // A ring: the fifth set of sizes overwrites the one made first, even if that one was used a
    // moment ago.
    static Kept s_kept[4];
    static u32 s_keptCount = 0, s_keptNext = 0;
    static_assert(offsetof(TextureEntry, allocHeight) == offsetof(TextureEntry, allocWidth) + 2 &&
                      offsetof(TextureEntry, usedWidth) == offsetof(TextureEntry, allocWidth) + 4 &&
                      offsetof(TextureEntry, usedHeight) == offsetof(TextureEntry, allocWidth) + 6,
                  "the four sizes lie together");
    u64 sizes;
    // Reads four 16-bit fields as one 64-bit key, which is why the assertion above pins their
    // offsets.
    std::memcpy(&sizes, &e->allocWidth, 8);
    const Kept* k = nullptr;
    for (u32 i = 0; i < s_keptCount; ++i)
        if (s_kept[i].sizes == sizes) {
            k = &s_kept[i];
            break;
        }
    if (!k) {
        Kept& made = s_kept[s_keptNext];
        s_keptNext = (s_keptNext + 1) % 4;
        if (s_keptCount < 4) ++s_keptCount;
        const f32 aw = static_cast<f32>(e->allocWidth), ah = static_cast<f32>(e->allocHeight);
        made.sizes = sizes;
        // Texel coordinates come in sixteenths, so a width of 256 gives 1/4096. The used fraction
        // below is the share of the allocated size that holds the picture: 200 of 256 gives
        // 0.78125.
        made.scales[0] = 1.0f / (aw * 16.0f);
        made.scales[1] = 1.0f / (ah * 16.0f);
        made.scales[2] = static_cast<f32>(e->usedWidth) / aw;
        made.scales[3] = static_cast<f32>(e->usedHeight) / ah;
        k = &made;
    }
    g_state.texelScaleU = k->scales[0];
    g_state.texelScaleV = k->scales[1];
    g_state.usedFracU = k->scales[2];
    g_state.usedFracV = k->scales[3];
    s_stateSizes = sizes;
    s_stateScalesSet = true;
}

// The first stage's texture, as dlSetStageTexture sets it: asked at most begins.
[[gnu::always_inline]] inline void dlSetStage0(i32 index) {
    if (index == -1) {  // none, as dlSelectSpecialTexture has it: every untextured draw asks
        // The scales are left alone and still match s_stateSizes, so going back to a texture of
        // those sizes costs nothing.
        g_state.stageTextures[0] = -1;
    } else if (dlTextureValid(index)) {
        g_state.stageTextures[0] = index;
        u64 sizes;  // a texture of the sizes bound last has its scales in place already
        std::memcpy(&sizes, &dlTextureEntry(index)->allocWidth, 8);
        if (!s_stateScalesSet || sizes != s_stateSizes) dlComputeScales(index);
    } else {
        // Takes the negative special ids as well as indices that are not valid entries.
        dlSelectSpecialTexture(index);
    }
}

}  // namespace

// ---- State -------------------------------------------------------------------------------

void dlInit() {
    std::memset(&g_state, 0, sizeof g_state);
    s_stateScalesSet = false;
    // Zero would name the first texture, so the memset is not enough to say none.
    for (i32& t : g_state.stageTextures) t = -1;
    g_state.alphaWrite = 1;
    g_state.colourWrite = 1;
    g_state.targetWidth = static_cast<u32>(dlScreenWidth());
    g_state.targetHeight = static_cast<u32>(dlScreenHeight());
    g_state.renderTarget = -1;
    g_state.depthTarget = -1;
    g_state.screenW = 1.0f;
    g_state.particleSizeDivisor = 1.0f;
    g_state.recordBuffers = g_memDisplayLists;
    g_state.vbidx = -1;
    g_state.formatSlot = -1;
    dlKeptRelease();  // a new device keeps its vertices in a buffer of its own
    dlFlatRelease();
}


// ---- Buffers -----------------------------------------------------------------------------

namespace {
// Every begin reserves: inlined there.
[[gnu::always_inline]] inline void dlReserveAt(i32 b, i32 n) {
    // Cleared before any test, so that each early return leaves a primitive without room: its
    // writes are dropped, and dlEnd neither unlocks nor draws.
    g_state.writePtr = g_state.writeEnd = nullptr;
    if (b < 0 || b >= DYNVB_COUNT) return;
    DynamicVertexBuffer& vb = g_dynVb[b];
    if (!vb.vb || n < 0) return;
    // The request is cut to the buffer's size; vertices past it are dropped as they are written
    // and reported by dlEnd.
    if (static_cast<u32>(n) > vb.capacity) {
        logPrintf("dl: %d vertices asked of buffer %d, %u reserved\n", n, b, vb.capacity);
        n = static_cast<i32>(vb.capacity);
    }
    // No-overwrite promises the device that vertices handed out earlier stay untouched. At the end
    // of the buffer that promise cannot be kept, so the lock discards the old contents and starts
    // at 0. With a capacity of 1000 and the cursor at 900, a request for 99 still fits, while 100
    // starts over.
    u32 flags = GFXLOCK_NOOVERWRITE;
    if (vb.cursor + static_cast<u32>(n) >= vb.capacity || vb.fresh) {
        vb.cursor = 0;
        vb.fresh = 0;
        flags = GFXLOCK_DISCARD;
    }
    void* p = nullptr;
    if (hrFailed(DL_CHECK(vb.vb->Lock(vb.cursor * vb.stride, vb.stride * static_cast<u32>(n), &p, flags),
                          "g_vb[vbidx].Lock( vbstartidx, count, flags )")))
        return;
    // dlEnd draws from this start. The cursor moves on by the vertices reserved, not by those
    // written, so unused room is skipped.
    g_state.vbstartidx = vb.cursor;
    vb.cursor += static_cast<u32>(n);
    g_state.writePtr = static_cast<u8*>(p);
    g_state.writeEnd = g_state.writePtr + vb.stride * static_cast<u32>(n);
}
}  // namespace

void dlReserve(i32 b, i32 n) { dlReserveAt(b, n); }

u32 dlFvfSize(u32 fvf) {
    // Asked at each begin and end, nearly always of one of the two formats asked last (the
    // 2D draws take turns between textured and plain).
    static u32 s_fvf[2] = {0xFFFFFFFFu, 0xFFFFFFFFu}, s_size[2] = {0, 0};
    // Entry 0 is the format asked last. A hit in entry 1 swaps the two, and a miss first replaces
    // entry 1, so the older format is the one that goes.
    if (fvf == s_fvf[0]) return s_size[0];
    if (fvf != s_fvf[1]) {
        s_size[1] = gfxxFvfVertexSize(fvf);
        s_fvf[1] = fvf;
    }
    std::swap(s_fvf[0], s_fvf[1]);
    std::swap(s_size[0], s_size[1]);
    return s_size[0];
}

namespace {

// The four effects of the vertex formats and their "modelview" parameters, looked up by name
// once for each set of loaded effects: every draw asks.
struct FormatEffects {
    GfxxEffect* effect[4];
    GfxxHandle modelview[4];  // the parameter's own name: found without comparing names
    u32 generation = 0;
};
FormatEffects s_formatEffects;

// The slot indexes the effect names and the rows of s_layouts alike, so their orders must agree: 0
// is position only, 1 adds texture coordinates, 2 adds colour, 3 has both. An unknown format gives
// -1.
i32 dlEffectSlot(i32 format) {
    switch (format) {
    case 1: case 2: return 0;
    case 17: case 18: return 1;
    case 129: case 130: return 2;
    case 145: case 146: case 276: return 3;
    default: return -1;
    }
}

const FormatEffects& dlFormatEffects() {
    static const char* const NAMES[4] = {"_default_nocoltex", "_default_nocol", "_default_notex", "_default"};
    FormatEffects& f = s_formatEffects;
    // The pointers and handles belong to one set of loaded effects; when the generation moves on
    // they are all fetched again before use. An effect that is not found stays null.
    if (f.generation != fxfileGeneration()) {
        for (i32 i = 0; i < 4; ++i) {
            f.effect[i] = fxfileFind(NAMES[i]);
            f.modelview[i] = f.effect[i] ? f.effect[i]->GetParameterByName(nullptr, "modelview") : nullptr;
        }
        f.generation = fxfileGeneration();
    }
    return f;
}

}  // namespace

// Null for an unknown format and also for a known one whose effect is not loaded.
GfxxEffect* dlEffectForFormat(i32 format) {
    const i32 k = dlEffectSlot(format);
    return k < 0 ? nullptr : dlFormatEffects().effect[k];
}

// Draws the same vertices once for each pass. `start` is a vertex, `count` a number of primitives.
// The pass count starts at 0, so nothing is drawn if Begin does not set it.
void dlDrawPassesEach(GfxxEffect* effect, u32 primType, u32 start, u32 count, const char* drawText) {
    u32 passes = 0;
    effect->Begin(&passes, 0);
    for (u32 i = 0; i < passes; ++i) {
        effect->BeginPass(i);
        DL_CHECK(g_dev->DrawPrimitive(primType, start, count), drawText);
        effect->EndPass();
    }
    effect->End();
}

// Only the first run's start is given; each later run begins where the primitives before it end.
// dlEnd checks that this holds before it calls here.
void dlDrawPassesRuns(GfxxEffect* effect, u32 primType, u32 start, const u32* counts, u32 runs) {
    HResult hr = HR_OK;
    // True means the passes have been dealt with and only the result is left to check; otherwise
    // the runs are drawn pass by pass below.
    if (effect->DrawPassesPlain(primType, start, counts, runs, &hr)) {
        DL_CHECK(hr, "g_dev->DrawPrimitiveRuns( pt, g_state.vbstartidx, counts, runs )");
        return;
    }
    u32 passes = 0;
    effect->Begin(&passes, 0);
    for (u32 i = 0; i < passes; ++i) {
        effect->BeginPass(i);
        DL_CHECK(g_dev->DrawPrimitiveRuns(primType, start, counts, runs),
                 "g_dev->DrawPrimitiveRuns( pt, g_state.vbstartidx, counts, runs )");
        effect->EndPass();
    }
    effect->End();
}

// ---- Primitives --------------------------------------------------------------------------

namespace {

// The layout of each format family (as dlEffectSlot numbers them) in each kind of mode: world
// positions, world positions with three texture coordinates (mode 1), screen positions (modes
// 2 and 3): its vertex format, dynamic buffer and vertex size, worked out once.
struct BeginLayout {
    u32 fvf;
    i32 vb;
    u32 stride;
};

BeginLayout s_layouts[4][3];
bool s_layoutsMade = false;

[[gnu::noinline]] void makeBeginLayouts() {
    {
        for (i32 kind = 0; kind < 3; ++kind) {
            const bool screen = kind == 2, uvw = kind == 1;
            const u32 pos = screen ? FVF_XYZRHW : FVF_XYZ;
            // Screen positions use the buffer after the world one: textured vertices go to 4 in
            // world space and 5 on screen, while three-coordinate ones have 8.
            const i32 off = screen ? 1 : 0;
            const u32 tex = FVF_TEX1 | (uvw ? fvfTexCoordSize3(0) : 0);
            s_layouts[0][kind] = {pos, 0 + off, 0};
            s_layouts[1][kind] = {pos | tex, uvw ? 8 : 4 + off, 0};
            s_layouts[2][kind] = {pos | FVF_DIFFUSE, 2 + off, 0};
            s_layouts[3][kind] = {pos | FVF_DIFFUSE | tex, uvw ? 10 : 6 + off, 0};
            // Fills in the strides left at 0 above, for this kind's column only.
            for (auto& row : s_layouts) row[kind].stride = gfxxFvfVertexSize(row[kind].fvf);
        }
        s_layoutsMade = true;
    }
}

// Asked at every begin: the table is made on the first.
inline const BeginLayout& beginLayout(i32 slot, i32 mode) {
    if (__builtin_expect(!s_layoutsMade, 0)) makeBeginLayouts();
    return s_layouts[slot][mode == 2 || mode == 3 ? 2 : mode == 1 ? 1 : 0];
}

}  // namespace

void dlMakeLayouts() {
    if (!g_dev) return;
    // Three modes reach every kind, as mode 3 shares the screen layout with mode 2.
    for (i32 slot = 0; slot < 4; ++slot)
        for (i32 mode : {0, 1, 2}) DL_CHECK(g_dev->SetFVF(beginLayout(slot, mode).fvf), "g_dev->SetFVF( layout )");
}

i32 dlBegin(i32 type, i32 format, i32 mode, i32 count, i32 texture) {
    // Quads are given as four corners but take the room of two triangles: 8 becomes 12. An
    // incomplete quad gets none, so 10 also becomes 12. The vertex calls do not expand corners;
    // six vertices must be written per quad.
    if (type == 5) count = (count / 4) * 6;

    g_state.batchProjection = g_state.batchCameraToWorld = nullptr;
    g_state.vertexCount = 0;
    g_state.writeDropped = 0;
    g_state.primType = type;
    g_state.format = format;
    g_state.mode = mode;
    g_state.vertexCapacity = count;
    g_state.runs = false;
    g_state.runCount = 0;
    if (texture != DL_TEX_KEEP) dlSetStage0(texture);

    const i32 slot = g_state.formatSlot = dlEffectSlot(format);
    if (slot >= 0) {
        const BeginLayout& k = beginLayout(slot, mode);
        g_state.fvf = k.fvf;
        g_state.vbidx = k.vb;
        g_state.writeStride = k.stride;
    } else {
        // Buffer -1 cannot be reserved and slot -1 has no effect, so the primitive can be written
        // and ended as usual but draws nothing.
        logPrintf("dlBegin: vertex format %d unknown\n", format);
        g_state.fvf = 0;
        g_state.vbidx = -1;
        g_state.writeStride = dlFvfSize(0);
    }
    // While recording, no dynamic buffer is locked; dlEnd then only fills in the current record.
    if (!g_state.recording) dlReserveAt(g_state.vbidx, count);
    return 1;
}

i32 dlBeginQuads(i32 format, i32 mode, i32 count, i32 texture) { return dlBegin(5, format, mode, count, texture); }

i32 dlBeginRuns(i32 type, i32 format, i32 mode, i32 count, i32 texture) {
    const i32 r = dlBegin(type, format, mode, count, texture);
    // Set after dlBegin, which clears it.
    g_state.runs = true;
    return r;
}

// Marks the end of a run at the vertices written so far. The last run needs no mark, as dlEnd
// closes it.
void dlNextRun() {
    if (!g_state.runs || g_state.recording) return;
    constexpr i32 RUNS_MAX = static_cast<i32>(sizeof g_state.runEnds / sizeof g_state.runEnds[0]);
    // One place stays free because dlEnd counts one run more than there are marks, in an array of
    // the same size.
    if (g_state.runCount < RUNS_MAX - 1) {
        g_state.runEnds[g_state.runCount++] = g_state.vertexCount;
        return;
    }
    // The table full: what is written is drawn, the rest of the room opened again.
    const i32 type = g_state.primType, format = g_state.format, mode = g_state.mode;
    // The capacity is already in expanded vertices and dlBegin will expand quads again, so the
    // rest is turned back into corners: 60 vertices left are asked for as 40, which become 60.
    i32 room = g_state.vertexCapacity - g_state.vertexCount;
    if (type == 5) room = room / 6 * 4;
    dlEnd();
    dlBeginRuns(type, format, mode, room > 0 ? room : 0, DL_TEX_KEEP);
}

// A vertex starts with its position; it is counted only when the whole vertex fits.
static void dlWritePosition(const f32* v, u32 bytes) {
    // Tests for the whole vertex although only the position is written: with a stride of 24 and 20
    // bytes left, the 12 would fit but the rest would not.
    u32 need = g_state.writeStride > bytes ? g_state.writeStride : bytes;
    if (static_cast<size_t>(g_state.writeEnd - g_state.writePtr) < need) {
        dlDrop(bytes);
        return;
    }
    std::memcpy(g_state.writePtr, v, bytes);
    g_state.writePtr += bytes;
    ++g_state.vertexCount;
}

void dlVertexPos3fv(const f32 p[3]) { dlWritePosition(p, 12); }

// The components are stored word by word through a local pointer: a vertex built on the stack
// and copied over would be read back before its stores have landed.
static u8* dlPutWord(u8* p, f32 v) {
    std::memcpy(p, &v, 4);
    return p + 4;
}

void dlVertexScreen(f32 x, f32 y, f32 z) {
    // The same test as for world positions, with four floats. The fourth is screenW, read at each
    // vertex, so a change applies from the next one on.
    const u32 need = g_state.writeStride > 16 ? g_state.writeStride : 16;
    if (static_cast<size_t>(g_state.writeEnd - g_state.writePtr) < need) {
        dlDrop(16);
        return;
    }
    const f32 w = g_state.screenW;
    g_state.writePtr = dlPutWord(dlPutWord(dlPutWord(dlPutWord(g_state.writePtr, x), y), z), w);
    ++g_state.vertexCount;
}

void dlVertexColour(u32 c) { dlWrite(&c, 4); }

// Two texture coordinates, or nothing when they do not fit.
static void dlWritePair(f32 a, f32 b) {
    if (static_cast<size_t>(g_state.writeEnd - g_state.writePtr) < 8) {
        dlDrop(8);
        return;
    }
    g_state.writePtr = dlPutWord(dlPutWord(g_state.writePtr, a), b);
}

void dlVertexUvRaw(f32 u, f32 v) { dlWritePair(u, v); }

// Maps 0..1 onto the used part of the texture: with 200 of 256 texels used, 1.0 becomes 0.78125.
// The factors are read as the vertex is written, so the texture has to be bound before.
void dlVertexUv(f32 u, f32 v) { dlWritePair(u * g_state.usedFracU, v * g_state.usedFracV); }

void dlVertexNormal(const f32 n[3]) { dlWrite(n, 12); }

// Coordinates are in sixteenths of a texel, and adding 8 moves them to the texel's middle: on a
// width of 256, u = 0 gives 8/4096 and u = 2040 gives 0.5. The sum is made as an int, so the
// largest i16 does not overflow.
void dlVertexTexel(i16 u, i16 v) {
    dlWritePair(static_cast<f32>(u + 8) * g_state.texelScaleU, static_cast<f32>(v + 8) * g_state.texelScaleV);
}

void dlEnd() {
    g_state.batchProjection = g_state.batchCameraToWorld = nullptr;
    u32 pt = dlDevicePrimitive(g_state.primType);
    // A type outside 0..7 yields no primitives, and so no draw.
    u32 np = g_state.primType >= 0 && g_state.primType <= 7 ? dlPrimitiveCount(pt, g_state.vertexCount) : 0;
    const u32 vstride = g_state.writeStride;  // dlBegin's size of the format
    const i32 slot = g_state.formatSlot;
    GfxxEffect* effect = slot < 0 ? nullptr : dlFormatEffects().effect[slot];

    if (g_state.recording) {
        DlRecord* r = g_state.currentRecord;
        if (r) {
            r->format = static_cast<u32>(g_state.format);
            r->primType = pt;
            r->primCount = np;
            r->vertexCount = static_cast<u32>(g_state.vertexCount);
            r->effect = effect;
            r->vbidx = static_cast<u32>(g_state.vbidx);
            r->stride = vstride;
            r->fvf = g_state.fvf;
        }
        return;
    }

    if (g_state.writeDropped)
        logPrintf("dlEnd: %u bytes past the reservation dropped\n", g_state.writeDropped);
    bool reserved = g_state.writeEnd != nullptr;
    // Unlocked before anything is drawn from it, and also when there turns out to be no effect or
    // no complete primitive.
    if (reserved) g_dynVb[g_state.vbidx].vb->Unlock();
    // Pending render state has to reach the device before the draws below.
    gfxstateFlush();
    if (effect) {
        // Screen positions are already transformed, so only world formats take the matrix. The
        // handle is current because dlFormatEffects was called above.
        if ((g_state.fvf & FVF_POSITION_MASK) == FVF_XYZ) {
            const GfxxHandle modelview = s_formatEffects.modelview[slot];
            effect->SetMatrix(modelview ? modelview : "modelview", g_state.modelView.m);
        }
        if (np != 0 && reserved) {
            DL_CHECK(g_dev->SetFVF(g_state.fvf), "g_dev->SetFVF( g_state.fvf )");
            DL_CHECK(g_dev->SetStreamSource(0, g_dynVb[g_state.vbidx].vb, 0, vstride),
                     "g_dev->SetStreamSource( 0, g_vb[g_state.vbidx].GetVB(), 0, vstride )");
            if (g_state.runs && g_state.runCount > 0) {
                u32 counts[sizeof g_state.runEnds / sizeof g_state.runEnds[0]];
                i32 from = 0;
                u32 implied = 0;  // where the device finds the last run: after the others' primitives
                for (i32 i = 0; i < g_state.runCount; ++i) {
                    // Marks are positions from the start of the primitive, so a run's length is
                    // the difference of two: marks 5 and 9 in a triangle strip are runs of 5 and 4
                    // vertices, or 3 and 2 triangles.
                    counts[i] = dlPrimitiveCount(pt, g_state.runEnds[i] - from);
                    implied += gfxPrimitiveVertices(pt, counts[i]);
                    from = g_state.runEnds[i];
                }
                // Left out of `implied`: no run follows the last one, so vertices left over there
                // shift nothing.
                counts[g_state.runCount] = dlPrimitiveCount(pt, g_state.vertexCount - from);
                const u32 runs = static_cast<u32>(g_state.runCount + 1);
                // Equal when no earlier run has vertices to spare. A triangle list run of 7 makes
                // 2 triangles, which account for 6, so the next run would start one vertex early.
                if (implied == static_cast<u32>(from)) {
                    dlDrawPassesRuns(effect, pt, g_state.vbstartidx, counts, runs);
                } else {
                    // A run with vertices left over (a strip of one or two, a list of 3n + 1):
                    // the runs after it would be read from the wrong vertices, so each run is
                    // drawn from its own start.
                    i32 start = 0;
                    for (u32 i = 0; i < runs; ++i) {
                        if (counts[i])
                            dlDrawPasses(effect, pt, g_state.vbstartidx + static_cast<u32>(start), counts[i],
                                         "g_dev->DrawPrimitive( pt, g_state.vbstartidx, np )");
                        // There is one mark fewer than there are runs, so the last turn must not
                        // read one.
                        if (i < runs - 1) start = g_state.runEnds[i];
                    }
                }
            } else {
                dlDrawPasses(effect, pt, g_state.vbstartidx, np, "g_dev->DrawPrimitive( pt, g_state.vbstartidx, np )");
            }
        }
    }
    // With both pointers null, vertex calls made before the next begin are dropped.
    g_state.writePtr = nullptr;
    g_state.writeEnd = nullptr;
    g_state.runs = false;
    g_state.runCount = 0;
}

// ---- Parameters --------------------------------------------------------------------------

void dlSetProjection(const Matrix4* m) {
    if (GfxxEffect* e = fxfileFind("_default")) e->SetMatrix("projection", m->m);
}

// Only stored: dlEnd hands it to the effect, so the matrix in place at the end applies to the
// whole primitive. The projection above goes to its effect at once.
void dlSetModelView(const Matrix4* m) { g_state.modelView = *m; }

void dlSetVavMatrix(i32 stage, const Matrix4* m) {
    if (GfxxEffect* e = fxfileFind("_default")) e->SetMatrix(stage == 0 ? "texmtx0" : "texmtx1", m->m);
}

void dlSetVavMatrix0(const Matrix4* m) { dlSetVavMatrix(0, m); }

void dlGetVavMatrix(i32 stage, Matrix4* out) {
    if (!out) return;
    // Set first, so the caller gets a usable matrix even when the effect is not loaded.
    mtxIdentity(out);
    if (GfxxEffect* e = fxfileFind("_default")) e->GetMatrix(stage == 0 ? "texmtx0" : "texmtx1", out->m);
}

// Takes 0xAARRGGBB and gives red, green, blue, alpha. 127 counts as 1.0, so 255 comes out at about
// 2.008 and is not clamped.
void dlConstColourVector(u32 c, f32 out[4]) {
    const f32 k = 1.0f / 127.0f;
    out[0] = static_cast<f32>((c >> 16) & 0xFF) * k;
    out[1] = static_cast<f32>((c >> 8) & 0xFF) * k;
    out[2] = static_cast<f32>(c & 0xFF) * k;
    out[3] = static_cast<f32>((c >> 24) & 0xFF) * k;
}

// A constant colour reaches the effects twice: as a vector and as the packed word.
static void dlHandColourToEffects(u32 c, const char* vectorName, const char* wordName) {
    if (GfxxEffect* e = fxfileFind("_default")) {
        f32 v[4];
        dlConstColourVector(c, v);
        e->SetVector(vectorName, v);
        e->SetValue(wordName, &c, 4);
    }
}

void dlSetConstColour(u32 c) {
    dlHandColourToEffects(c, "const_col_f", "const_col");
    // Kept even when there is no effect to receive it.
    g_state.constColour = c;
}

void dlSetParticleConstColour(u32 c) {
    dlHandColourToEffects(c, "particle_const_col_f", "particle_const_col");
    g_state.particleConstColour = c;
}

// ---- Textures ----------------------------------------------------------------------------

void dlSetStageTexture(i32 stage, i32 index) {
    if (stage == 0) {
        dlSetStage0(index);
        return;
    }
    if (stage < 0 || stage > 3) return;
    // Special ids work on stage 0 only; here they count as none.
    g_state.stageTextures[stage] = dlTextureValid(index) ? index : -1;
}

i32 dlGetStageTexture(i32 stage) { return stage >= 0 && stage <= 3 ? g_state.stageTextures[stage] : -1; }

void dlSetTexture(i32 index) { dlSetStage0(index); }

void dlSetTextureB(i32 index) {
    if (index >= 0) dlSetStageTexture(0, index);
    else dlSelectSpecialTexture(index);
}

void dlSelectSpecialTexture(i32 id) {
    // Ids below DL_TEX_KEEP or past the table mean no texture, and the scales are left alone.
    if (id == -1 || id < DL_TEX_KEEP || id >= dlTextureCount()) {
        g_state.stageTextures[0] = -1;
        return;
    }
    if (id == DL_TEX_KEEP) return;
    i32 chosen;
    switch (id) {
    case DL_TEX_SCREEN_ALPHA:
        chosen = g_state.screenTextures[2] = emScreenTexture(2);
        // Copies the back buffer at this moment, so the texture shows what has been drawn up to
        // this call. DL_TEX_PREVIOUS below makes no such copy.
        emCaptureBackBuffer(chosen);
        break;
    case DL_TEX_PREVIOUS:
        chosen = g_state.screenTextures[1] = emScreenTexture(1);
        break;
    case -4: case -3:
        // Keeps the bound texture; the scales are still worked out for it below.
        chosen = g_state.stageTextures[0];
        break;
    case DL_TEX_HELD:
        chosen = g_state.heldTexture;
        break;
    default:  // -9, -8, -6 and entries not handed out
        chosen = g_state.screenTextures[0] = emScreenTexture(0);
        emCaptureBackBuffer(chosen);
        break;
    }
    g_state.stageTextures[0] = chosen;
    dlComputeScales(chosen);
}

i32 dlGetTextureWidth(i32 index) {
    // All negative indices, special ids included, answer with the screen's size. An index past the
    // table gives 0.
    if (index < 0) return dlScreenWidth();
    return index < dlTextureCount() ? dlTextureEntry(index)->allocWidth : 0;
}

i32 dlGetTextureHeight(i32 index) {
    if (index < 0) return dlScreenHeight();
    return index < dlTextureCount() ? dlTextureEntry(index)->allocHeight : 0;
}

// ---- Kept vertices -------------------------------------------------------------------------

namespace {

constexpr u32 KEPT_FVF = FVF_XYZRHW | FVF_DIFFUSE | FVF_TEX1;
// Four position floats, a colour word and two texture coordinates: 16 + 4 + 8.
constexpr u32 KEPT_STRIDE = 28;

struct KeptBuffer {
    GfxVertexBuffer* vb;
    u32 used;
    u32 generation = 1;
};
KeptBuffer s_kept;

// Makes the buffer on first use. Without a device it reports false, and a later call tries again.
bool keptMade() {
    if (s_kept.vb) return true;
    if (!g_dev) return false;
    s_kept.used = 0;
    return !hrFailed(DL_CHECK(g_dev->CreateVertexBuffer(KEPT_STRIDE * DL_KEPT_VERTICES, GFXUSAGE_WRITEONLY, KEPT_FVF,
                                                         GFXPOOL_MANAGED, &s_kept.vb),
                              "g_dev->CreateVertexBuffer( kept )")) &&
           s_kept.vb;
}

}  // namespace

i32 dlKeptTake(u32 n) {
    // Compared with what is left rather than by adding, so a huge `n` cannot wrap round. Ranges
    // are handed out one after another and are not given back singly; -1 means there is no room or
    // no buffer.
    if (!keptMade() || n > DL_KEPT_VERTICES - s_kept.used) return -1;
    const u32 first = s_kept.used;
    s_kept.used += n;
    return static_cast<i32>(first);
}

void dlKeptWrite(u32 first, const void* vertices, u32 n) {
    // `first` is tested before it is subtracted, which keeps the difference from going below zero.
    if (!s_kept.vb || first > DL_KEPT_VERTICES || n > DL_KEPT_VERTICES - first || !n) return;
    void* p = nullptr;
    // Plain lock flags: the other ranges in the buffer must keep their contents, so it cannot be
    // discarded.
    if (hrFailed(DL_CHECK(s_kept.vb->Lock(first * KEPT_STRIDE, n * KEPT_STRIDE, &p, 0), "kept.vb->Lock")) || !p) return;
    std::memcpy(p, vertices, static_cast<size_t>(n) * KEPT_STRIDE);
    s_kept.vb->Unlock();
}

void dlKeptCreate() { keptMade(); }

// Makes all room free at once and keeps the buffer. Whoever holds a range must compare the
// generation noted when taking it, and take and write a new one if it has changed.
void dlKeptForget() {
    s_kept.used = 0;
    ++s_kept.generation;
}

u32 dlKeptGeneration() { return s_kept.generation; }

void dlKeptRelease() {
    if (s_kept.vb) s_kept.vb->Release();
    // Null makes keptMade create a new buffer at the next request.
    s_kept.vb = nullptr;
    dlKeptForget();
}

bool dlDrawKept(u32 first, u32 n) {
    // False tells the caller that nothing was done and it must draw another way. Missing effects
    // and fewer than three vertices return true below, as there is nothing left to do.
    if (g_state.recording || !s_kept.vb || first > DL_KEPT_VERTICES || n > DL_KEPT_VERTICES - first) return false;
    GfxxEffect* effect = dlEffectForFormat(146);
    g_state.batchProjection = g_state.batchCameraToWorld = nullptr;
    gfxstateFlush();
    // A triangle list, so vertices beyond a multiple of three are ignored: 8 draw two triangles.
    const u32 triangles = n / 3;
    if (!effect || !triangles) return true;
    DL_CHECK(g_dev->SetFVF(KEPT_FVF), "g_dev->SetFVF( kept )");
    DL_CHECK(g_dev->SetStreamSource(0, s_kept.vb, 0, KEPT_STRIDE), "g_dev->SetStreamSource( 0, kept.vb, 0, 28 )");
    dlDrawPasses(effect, GFXPT_TRIANGLELIST, first, triangles, "g_dev->DrawPrimitive( kept )");
    return true;
}
