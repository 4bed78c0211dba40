// The immediate-mode drawing layer: primitives written one vertex component at a time
// into dynamic vertex buffers (or recorded for later), texture binding with special ids,
// the shared effect parameters, the numbered drawing modes, scissor, viewport and render
// targets, and the ready-made 2D, quad and particle writers.
//
// Everything runs on the game thread between the frame's BeginScene and EndScene.
#pragma once
#include "core/maths.h"
#include "host/gfx.h"
#include "platform/win32_frame.h"

class GfxxEffect;
struct MemDisplayList;

// ---- Records ---------------------------------------------------------------------------

// A recorded primitive; the caller owns the record.
struct DlRecord {
    u8* data;
    u32 size;          // the record-buffer number while recording, then the size in bytes
    u32 primType;      // device primitive
    u32 primCount;
    u32 vertexCount;
    GfxxEffect* effect;
    u32 vbidx;
    u32 stride;
    u32 fvf;
    u32 format;        // vertex-format code
};

struct DlState {
    i32 stageTextures[4];        // texture-table index per stage; -1 none
    i32 screenTextures[3];       // screen copy, previous-frame image, screen copy with alpha
    i32 blendMode;
    i32 constAlphaApplied;
    i32 constAlphaPending;       // 0..127
    i32 depthMode;               // -1 after dlSetAlphaDepthTest
    u32 alphaWrite;              // 8 or 0
    u32 colourWrite;             // 7 or 0
    u32 writeMask;               // a set bit keeps that bit of the target unwritten
    u32 targetWidth, targetHeight;
    i32 renderTarget;            // texture entry drawn into; -1 the back buffer
    i32 depthTarget;
    GfxSurface* rendertarg;      // back-buffer colour surface while a texture is the target
    GfxSurface* zbuffertarg;     // back-buffer depth surface while a texture is the depth target
    u32 scissor[4];              // left, top, right, bottom; right and bottom exclusive
    f32 depthScale;              // MaxZ - MinZ of the current viewport
    f32 depthOffset;             // MinZ
    Matrix4 modelView;
    i32 heldTexture;             // selected by the special id -2
    u8* writePtr;                // next byte of the open primitive; null when none is open
    i32 vertexCount;
    f32 texelScaleU, texelScaleV;  // 1 / (16 x allocated size) of the stage-0 texture
    f32 usedFracU, usedFracV;      // used size / allocated size
    u8 particleConstMode;
    f32 particleSizeDivisor;     // 1.0, or 320.0 in particle constant-colour mode
    u32 particleConstColour;
    u32 constColour;
    u32 boxMode;
    f32 box[6];                  // minimum x, y, z, maximum x, y, z
    f32 streakWidth;
    u32 recording;
    MemDisplayList* recordBuffers;  // the memory manager's three recording buffers
    DlRecord* currentRecord;
    f32 screenW;                 // fourth position component of screen-space vertices
    u32 fvf;
    i32 primType, format, mode;  // arguments of the last dlBegin
    i32 formatSlot;              // the format's family of vertex layouts and effect; -1 unknown
    i32 vertexCapacity;
    i32 vbidx;
    u32 vbstartidx;
    GfxSurface* savedDepth;      // dlDetachDepth
    GfxViewport curViewport;     // the current viewport
    GfxViewport viewport;        // back-buffer viewport saved while a texture is the target
    u8* writeEnd;                // end of the room the write pointer may fill
    u32 writeDropped;            // bytes refused past writeEnd in this primitive
    u32 writeStride;             // bytes of one vertex of the open primitive
    // The camera's matrices, taken once for a particle or streak batch; null outside one.
    const Matrix4* batchProjection;
    const Matrix4* batchCameraToWorld;
    // The open primitive's runs (dlBeginRuns): the vertex count where each run closed by
    // dlNextRun ends; `runs` false for a primitive opened by dlBegin.
    bool runs;
    i32 runCount;
    i32 runEnds[32];
};

extern DlState g_state;

// Special texture ids.
constexpr i32 DL_TEX_KEEP = -10;          // dlBegin: keep the current binding
constexpr i32 DL_TEX_SCREEN_ALPHA = -7;   // screen copy with alpha, refreshed
constexpr i32 DL_TEX_SCREEN = -6;         // screen copy, refreshed (also -9, -8)
constexpr i32 DL_TEX_PREVIOUS = -5;       // previous-frame image, not refreshed
constexpr i32 DL_TEX_HELD = -2;

// Recording limits: a recorded primitive is shorter than this, so a recording that
// starts below capacity - DL_RECORD_MAX always fits.
constexpr u32 DL_RECORD_MAX = 327680;

// ---- State -----------------------------------------------------------------------------
void dlInit();                    // each time the device is created
// The device's vertex layouts for every format dlBegin draws, made with the device's buffers so
// that no frame's first draw of a format makes one.
void dlMakeLayouts();
inline i32 dlScreenWidth() { return g_currentMode.width; }  // the current display mode's size
inline i32 dlScreenHeight() { return g_currentMode.height; }

// ---- Primitives ------------------------------------------------------------------------
i32 dlBegin(i32 type, i32 format, i32 mode, i32 count, i32 texture);
i32 dlBeginQuads(i32 format, i32 mode, i32 count, i32 texture);
void dlVertexPos3fv(const f32 p[3]);
void dlVertexScreen(f32 x, f32 y, f32 z);
void dlVertexColour(u32 c);       // A8R8G8B8
void dlVertexUv(f32 u, f32 v);    // scaled by the used fraction
void dlVertexTexel(i16 u, i16 v); // sixteenths of a texel, sampled at texel centres
// A whole screen vertex of format 146 at once: dlVertexScreen, dlVertexColour, dlVertexTexel.
void dlVertexScreenTexel(f32 x, f32 y, f32 z, u32 argb, i16 u, i16 v);
// `n` such vertices at once, vertex i at (x[i], y[i]) with texel (u[i], v[i]).
void dlVerticesScreenTexel(i32 n, const f32* x, const f32* y, const i16* u, const i16* v, f32 z, u32 argb);
// The texture coordinate dlVertexTexel writes for u (or v) sixteenths of the bound texture, and
// `n` screen vertices of format 146 whose coordinates were worked out so.
inline f32 dlTexelU(i16 u) { return static_cast<f32>(u + 8) * g_state.texelScaleU; }
inline f32 dlTexelV(i16 v) { return static_cast<f32>(v + 8) * g_state.texelScaleV; }
void dlVerticesScreenUv(i32 n, const f32* x, const f32* y, const f32* u, const f32* v, f32 z, u32 argb);
// `n` screen vertices of format 130 from (x, y) pairs, all of one colour: what dlVertexScreen
// and dlVertexColour write for each in turn.
void dlVerticesScreenXY(i32 n, const f32* xy, f32 z, u32 argb);
// A strip across `columns` columns of such vertices: down each column in turn, its vertex on
// row a (ya, va), then on row b (yb, vb); column i at x[i] with coordinate u[i].
void dlStripColumnsUv(i32 columns, const f32* x, const f32* u, f32 ya, f32 va, f32 yb, f32 vb, f32 z, u32 argb);
// Such strips for `n` bands across the same columns, one after another, each band a run of
// its own in a primitive begun with dlBeginRuns: as dlStripColumnsUv for each band with
// dlNextRun between them.
struct DlStripBand {
    f32 ya, va, yb, vb;
};
void dlStripBandsUv(i32 columns, const f32* x, const f32* u, const DlStripBand* bands, i32 n, f32 z, u32 argb);
// The same bands as one triangle strip, after whatever the open strip holds: before each band
// the last vertex so far and the band's first are written again, so the join adds triangles of
// no area and covers nothing. Every band is an even count of vertices, as is each join, so each
// band's triangles keep the facing they have drawn alone.
void dlStripBandsJoined(i32 columns, const f32* x, const f32* u, const DlStripBand* bands, i32 n, f32 z, u32 argb);
// The open primitive's last vertex written once more (nothing while it has none).
void dlRepeatLastVertex();
// `n` screen vertices of format 146 (an even count) as a piece of the open strip after whatever
// it holds, joined to it as the bands above are.
void dlStripJoinedUv(i32 n, const f32* x, const f32* y, const f32* u, const f32* v, f32 z, u32 argb);
void dlVertexNormal(const f32 n[3]);  // coordinate mode 1: the normal the texture coordinates follow
void dlEnd();
// Several primitives of one type in one state, as dlBegin with room for all of their vertices:
// dlNextRun closes one and starts the next, and dlEnd draws each as a draw of its own, in
// order, with the state and effect set up once. While recording, dlNextRun does nothing.
i32 dlBeginRuns(i32 type, i32 format, i32 mode, i32 count, i32 texture);
void dlNextRun();

// The effect that draws a vertex-format code; null for a code that is none of the nine.
GfxxEffect* dlEffectForFormat(i32 format);
u32 dlFvfSize(u32 fvf);

// ---- Parameters and bindings -----------------------------------------------------------
void dlSetProjection(const Matrix4* m);
void dlSetModelView(const Matrix4* m);
void dlSetVavMatrix(i32 stage, const Matrix4* m);
void dlSetVavMatrix0(const Matrix4* m);
// The texture matrix of stage 0 or 1 as last set (identity before any).
void dlGetVavMatrix(i32 stage, Matrix4* out);
void dlSetConstColour(u32 c);
void dlSetParticleConstColour(u32 c);
// (byte 2, byte 1, byte 0, byte 3) of c, each / 127.
void dlConstColourVector(u32 c, f32 out[4]);
void dlSetTexture(i32 index);
void dlSetStageTexture(i32 stage, i32 index);
i32 dlGetStageTexture(i32 stage);  // -1 for none or a stage out of 0..3
void dlSetTextureB(i32 index);
void dlSelectSpecialTexture(i32 id);
i32 dlGetTextureWidth(i32 index);
i32 dlGetTextureHeight(i32 index);

// ---- Recording -------------------------------------------------------------------------
void dlRecordBegin(DlRecord* record, i32 buffer);
void dlRecordEnd(DlRecord* record);
void dlRecordDraw(const DlRecord* record);
void dlSetBox(const f32 box[6]);
u32 dlSetBoxMode(u32 flag);

// ---- Modes -----------------------------------------------------------------------------
i32 dlSetBlendMode(i32 mode);
inline i32 dlGetBlendMode() { return g_state.blendMode; }
void dlSetBlendAlpha(i32 alpha);  // 0..127, for blend modes 15 to 23
i32 dlGetBlendAlpha();
i32 dlChangeDepthMode(i32 mode);  // dlSetDepthMode's change of mode
// -1 only returns the current mode; asking for the mode in force changes nothing.
inline i32 dlSetDepthMode(i32 mode) {
    const i32 old = g_state.depthMode;
    return mode == -1 || mode == old ? old : dlChangeDepthMode(mode);
}
i32 dlGetDepthMode();
i32 dlSetAlphaDepthTest(i32 alphaTest, i32 alphaRef, i32 a, i32 b, i32 depthTest, i32 depthWrite);
i32 dlSetColourWriteMode(i32 mode);
u32 dlSetWriteMask(u32 mask);
i32 dlSetCullMode(i32 mode);
i32 dlGetCullMode();

// ---- Scissor, viewport, clears ---------------------------------------------------------
void dlSetScissor(i32 left, i32 top, i32 right, i32 bottom);  // inclusive edges
inline void dlGetScissor(i32* left, i32* top, i32* right, i32* bottom) {
    if (left) *left = static_cast<i32>(g_state.scissor[0]);
    if (top) *top = static_cast<i32>(g_state.scissor[1]);
    if (right) *right = static_cast<i32>(g_state.scissor[2]) - 1;
    if (bottom) *bottom = static_cast<i32>(g_state.scissor[3]) - 1;
}
// The rectangle dlSetScissor sets for these inclusive edges on the current target, its right
// and bottom exclusive: left, top, right, bottom.
inline void dlScissorRect(i32 left, i32 top, i32 right, i32 bottom, i32 out[4]) {
    const i32 w = static_cast<i32>(g_state.targetWidth), h = static_cast<i32>(g_state.targetHeight);
    i32 l = left > 0 ? left : 0, t = top > 0 ? top : 0;
    i32 r = right + 1 < w ? right + 1 : w, b = bottom + 1 < h ? bottom + 1 : h;
    if (l > r) l = 0, r = w;
    if (t > b) t = 0, b = h;
    if (l == r) ++r;
    if (t == b) ++b;
    out[0] = l, out[1] = t, out[2] = r, out[3] = b;
}
void dlSetViewport(i32 x, i32 y, i32 width, i32 height, f32 minZ, f32 maxZ);
void dlClearRect(u32 flags, i32 x0, i32 y0, i32 x1, i32 y1, u32 colour);  // A8R8G8B8
void dlClearColourRect(i32 x0, i32 y0, i32 x1, i32 y1, u32 colour);       // RGBA
void dlClearDepthRect(i32 x0, i32 y0, i32 x1, i32 y1);

// ---- Targets and scenes ----------------------------------------------------------------
void dlSetRenderTarget(i32 index);  // negative: the back buffer
i32 dlGetRenderTarget();  // the texture drawn into; -1 the back buffer
void dlSetDepthTarget(i32 index);
void dlDetachDepth();
void dlRestoreDepth();
i32 dlBeginScene();
void dlEndScene();
i32 dlPresent();
void dlSaveScreenshot(const char* fileName);
void dlSetTextureTarget(i32 texture, i32 target);
void dlTextureTargetScissored(i32 texture, i32 target, i32 x0, i32 y0, i32 x1, i32 y1);

// Empty hooks that callers still call.
void dlStubFlag(i32 flag);
void dlStubFlag2(i32 flag);
void dlStubStartup();
void dlStubFrame();
void dlStubPaint();

// ---- 2D shapes (screen pixels) ---------------------------------------------------------
// Colours: RGBA (red in the top byte), or the console order (alpha, blue, green, red).
inline u32 dlRgbaToArgb(u32 c) { return c >> 8 | c << 24; }
inline u32 dlConsoleToArgb(u32 c) { return (c & 0xFF00FF00u) | (c & 0xFF) << 16 | (c >> 16 & 0xFF); }

void dlDrawRectF(f32 x0, f32 y0, f32 x1, f32 y1, u32 colour);
void dlDrawRect(i32 x0, i32 y0, i32 x1, i32 y1, u32 colour);
void dlDrawRectSwapped(i32 x0, i32 y0, i32 x1, i32 y1, u32 colour);
void dlDrawRectGradF(f32 x0, f32 y0, f32 x1, f32 y1, u32 c0, u32 c1, u32 c2, u32 c3);
// Untextured upright rectangles in one draw: rectangle i from (x0, y0) to (x1, y1), its left
// corners in colour `left` and its right ones in `right` (A8R8G8B8), as one strip joined as
// dlStripBandsJoined joins its bands. Each covers the pixels its own dlDrawRectGradF (texture
// -1) covers, with the same colours, after the ones before it.
struct DlRectGrad {
    f32 x0, y0, x1, y1;
    u32 left, right;
};
void dlDrawRectsGrad(const DlRectGrad* rects, i32 n);
void dlDrawQuad2D(f32 x0, f32 y0, f32 x1, f32 y1, f32 x2, f32 y2, f32 x3, f32 y3, u32 c0, u32 c1, u32 c2,
                  u32 c3);
void dlDrawLineF(f32 x0, f32 y0, f32 x1, f32 y1, u32 colour);
void dlDrawLineI(i32 x0, i32 y0, i32 x1, i32 y1, u32 colour);
void dlDrawLineI2(i32 x0, i32 y0, i32 x1, i32 y1, u32 colour);

struct DlStripVertex {           // followed by DlStripTexel in textured mode
    u32 colour;                  // RGBA
    i32 x, y;
};
struct DlStripTexel {
    i32 u, v;                    // low 16 bits: sixteenths of a texel
};
// Elements of `count` x (12 bytes, or 20 when textured).
void dlDrawStrip2D(const void* array, i32 count, i32 textured);

void dlDrawVavRectF(f32 x0, f32 y0, f32 x1, f32 y1, i16 tu0, i16 tv0, i16 tu1, i16 tv1, u32 colour);
void dlDrawVavRect(i32 x0, i32 y0, i32 x1, i32 y1, i16 tu0, i16 tv0, i16 tu1, i16 tv1, u32 colour);
void dlDrawVavRectZ(f32 x0, f32 y0, f32 x1, f32 y1, f32 z, i16 tu0, i16 tv0, i16 tu1, i16 tv1, u32 colour);
void dlDrawVavRectZI(i32 x0, i32 y0, i32 x1, i32 y1, f32 z, i16 tu0, i16 tv0, i16 tu1, i16 tv1, u32 colour);
void dlDrawVavRect3ColF(f32 x0, f32 y0, f32 x1, f32 y1, i16 tu0, i16 tv0, i16 tu1, i16 tv1, u32 c0, u32 c1,
                        u32 c2);
void dlDrawVavRect3ColClipped(f32 x0, f32 y0, f32 x1, f32 y1, i16 tu0, i16 tv0, i16 tu1, i16 tv1, u32 c0,
                              u32 c1, u32 c2, f32 clipX0, f32 clipY0, f32 clipX1, f32 clipY1);
void dlDrawVavRect4ColF(f32 x0, f32 y0, f32 x1, f32 y1, f32 z, i16 tu0, i16 tv0, i16 tu1, i16 tv1, u32 c0,
                        u32 c1, u32 c2, u32 c3);
void dlDrawVavQuadF(f32 z, f32 x0, f32 y0, f32 x1, f32 y1, f32 x2, f32 y2, f32 x3, f32 y3, i16 u0, i16 v0,
                    i16 u1, i16 v1, i16 u2, i16 v2, i16 u3, i16 v3, u32 c0, u32 c1, u32 c2, u32 c3);
void dlDrawVavTri2D(f32 x0, f32 y0, f32 x1, f32 y1, f32 x2, f32 y2, i16 u0, i16 v0, i16 u1, i16 v1, i16 u2,
                    i16 v2, u32 c0, u32 c1, u32 c2);

// ---- World-space shapes ----------------------------------------------------------------
void dlDrawQuad3D(const f32* p0, const f32* p1, const f32* p2, const f32* p3, u32 c0, u32 c1, u32 c2, u32 c3);
void dlDrawVavQuad3D(i32 texture, const f32* p0, const f32* p1, const f32* p2, const f32* p3, u32 c0, u32 c1,
                     u32 c2, u32 c3, f32 tu0, f32 tv0, f32 tu1, f32 tv1);

// ---- Quad writers (append two triangles to an open primitive) --------------------------
void dlQuadVtxColVav(const f32* a, u32 ca, f32 ua, f32 va, const f32* b, u32 cb, f32 ub, f32 vb, const f32* c,
                     u32 cc, f32 uc, f32 vc, const f32* d, u32 cd, f32 ud, f32 vd);
void dlQuadVtxVav(const f32* a, f32 ua, f32 va, const f32* b, f32 ub, f32 vb, const f32* c, f32 uc, f32 vc,
                  const f32* d, f32 ud, f32 vd);
void dlQuadVtx2D(f32 x0, f32 y0, f32 x1, f32 y1, i16 tu0, i16 tv0, i16 tu1, i16 tv1, u32 colour);
// The six vertices dlQuadVtx2D writes, with the bound texture's scales, into out (room for
// DL_QUAD_2D_BYTES); returns the byte after them. For callers that keep quads to draw again.
constexpr u32 DL_QUAD_2D_BYTES = 6 * 28;
constexpr u32 DL_QUAD_2D_COLOUR_OFFSET = 16;  // of each 28-byte vertex: its A8R8G8B8 colour
u8* dlQuadVertices2D(u8* out, f32 x0, f32 y0, f32 x1, f32 y1, i16 tu0, i16 tv0, i16 tu1, i16 tv1, u32 colour);
// Whole vertices of the open primitive's format copied in at once; those past its room are
// dropped, as the writers drop them.
void dlWriteVertices(const void* data, i32 count);
// An untextured screen quad of one colour (A8R8G8B8) at depth z, into a primitive of format 130.
void dlQuadVtx2DFlat(f32 x0, f32 y0, f32 x1, f32 y1, f32 z, u32 argb);
// `n` such quads one pixel row high, quad i from (x0, ys[i]) to (x1, ys[i] + 1) in colour
// argb[i]: the vertices dlQuadVtx2DFlat writes for each, in order.
void dlQuadRows2DFlat(f32 x0, f32 x1, f32 z, const i32* ys, const u32* argb, i32 n);
// Tests: the rows written eight at a time (8, where the processor has AVX2), four (4), or as
// the processor allows (0).
void dlQuadRowsWidthForTests(i32 width);

// ---- Flat quads ------------------------------------------------------------------------
// Untextured screen rectangles of one colour each (A8R8G8B8) with whole-pixel corners, in the
// current modes with no texture: each the two triangles dlQuadVtx2DFlat writes for it, in its
// order, but from four vertices of 8 bytes (x and y as 16-bit integers, a corner past them
// moved in to the limit, and the colour) through one list of indices made with the device, at
// depth 0. For draws of thousands of rectangles where the depth is neither tested nor written
// (depth mode 0). At most DL_FLAT_QUADS_MAX quads a draw: those past the count given to
// dlBeginFlatQuads are dropped. Nothing else draws between begin and end. While recording, or
// without the device's buffers, they are drawn as dlQuadVtx2DFlat quads of format 130 at depth
// 0.001, as dlDrawRect draws them.
constexpr i32 DL_FLAT_QUADS_MAX = 4096;
void dlBeginFlatQuads(i32 quads);
void dlFlatQuad(i32 x0, i32 y0, i32 x1, i32 y1, u32 argb);
// `n` quads one pixel row high, quad i from (x0, ys[i]) to (x1, ys[i] + 1) in colour argb[i].
void dlFlatQuadRows(i32 x0, i32 x1, const i32* ys, const u32* argb, i32 n);
void dlEndFlatQuads();
void dlFlatCreate();   // with the device's other buffers: no frame makes them
void dlFlatRelease();  // the device is lost or destroyed
// Tests: every flat quad drawn the plain way (format 130), or not; the rows written eight at a
// time (8, where the processor has AVX2), one at a time (1), or as the processor allows (0).
void dlFlatPlainForTests(bool plain);
void dlFlatRowsWidthForTests(i32 width);

// ---- Kept vertices ---------------------------------------------------------------------
// Textured screen vertices (format 146, DL_QUAD_2D_BYTES per quad) kept from frame to frame in
// a buffer of their own and drawn from it as a triangle list without being written again. A
// range taken is good while dlKeptGeneration() answers what it answered when it was taken: the
// buffer goes with the device, and dlKeptForget frees every range at once.
constexpr u32 DL_KEPT_VERTICES = 300000;
// The first vertex of a range of n, or -1 when the buffer is full or cannot be made.
i32 dlKeptTake(u32 n);
void dlKeptWrite(u32 first, const void* vertices, u32 n);
void dlKeptForget();
u32 dlKeptGeneration();
void dlKeptCreate();   // with the device's other buffers: no frame makes it
void dlKeptRelease();  // the device is lost or destroyed
// Draws n kept vertices from `first` with the bound texture and the current modes; false
// (nothing drawn) while a primitive is being recorded, which must write its vertices.
bool dlDrawKept(u32 first, u32 n);

// ---- Particles and streaks -------------------------------------------------------------
u8 dlSetParticleConstMode(u8 flag);
i32 dlBeginParticles(i32 count, i32 texture);  // -1: room for 1000 particles
void dlParticleQuad(f32 x, f32 y, f32 z, u32 colour, f32 size, f32 angle);
void dlParticleQuadNoCol(f32 x, f32 y, f32 z, f32 size, f32 angle);
i32 dlBeginStreaks(i32 count, i32 texture, f32 width);
void dlStreakQuad(f32 x0, f32 y0, f32 z0, f32 x1, f32 y1, f32 z1, u32 colour);
void dlStreakQuadNoCol(f32 x0, f32 y0, f32 z0, f32 x1, f32 y1, f32 z1);
f32 dlGetScaleFactor();
