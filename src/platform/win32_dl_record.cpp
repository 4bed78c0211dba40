// Recording primitives into the three recording buffers, and replaying them (box mode
// maps the recorded vertices into a box for the clip textures).
#include <cstring>

#include "core/gui.h"
#include "core/mem.h"
#include "host/gfxx.h"
#include "platform/win32_dl_internal.h"
#include "platform/win32_frame.h"
#include "platform/win32_fx.h"
#include "platform/win32_gfxstate.h"

namespace {
// Captures vertex bytes once and replays them later as ordinary draws. dlRecordBegin aims the
// shared write pointer in g_state at the free part of one of three linear buffers, and dlRecordEnd
// measures how far that pointer moved. dlRecordDraw then copies the bytes into a dynamic vertex
// buffer, picks an effect and draws. Begin and end must pair up on the same record, because the
// write pointer and the recording flag are global.
constexpr i32 GUI_ROW_CLIPTEX = 328;
constexpr i32 GUI_ROW_CLIPTEXY = 329;

// Row-vector projections that keep w: (x, y, z) to (x, z, 0) and to (y, 0, 0).
const Matrix4 DL_PXZ = {{1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1}};
const Matrix4 DL_PY = {{0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}};
}  // namespace

void dlRecordBegin(DlRecord* record, i32 b) {
    if (b < 0 || b > 2) return;
    MemDisplayList& list = g_state.recordBuffers[b];
    // The cursor counts bytes; a recording that starts with less than the longest
    // recording's room left starts again at the beginning.
    if (list.cursor + DL_RECORD_MAX >= list.capacity) list.cursor = 0;
    // The record points into the buffer and owns no copy, so its bytes last only until the cursor
    // starts over and a newer recording overwrites them.
    record->data = list.base ? list.base + list.cursor : nullptr;
    // Until dlRecordEnd runs, size carries the buffer index; that call reads it back and then
    // replaces it with the byte count.
    record->size = static_cast<u32>(b);
    g_state.recording = 1;
    g_state.currentRecord = record;
    g_state.writePtr = record->data;
    g_state.writeEnd = list.base ? list.base + list.capacity : nullptr;
    g_state.writeDropped = 0;
}

void dlRecordEnd(DlRecord* record) {
    u32 n = record->data ? static_cast<u32>(g_state.writePtr - record->data) : 0;
    u32 b = record->size;
    if (b <= 2) g_state.recordBuffers[b].cursor += n;
    if (g_state.writeDropped)
        logPrintf("dlRecordEnd: recording longer than buffer %u, %u bytes dropped\n", b, g_state.writeDropped);
    g_state.writePtr = nullptr;
    g_state.writeEnd = nullptr;
    g_state.recording = 0;
    record->size = n;
}

void dlSetBox(const f32 box[6]) { std::memcpy(g_state.box, box, sizeof g_state.box); }

// Returns the previous mode so that a caller can put it back afterwards.
u32 dlSetBoxMode(u32 flag) {
    u32 old = g_state.boxMode;
    g_state.boxMode = flag;
    return old;
}

void dlRecordDraw(const DlRecord* record) {
    // Box mode binds stages 1 and 2 on top of stage 0, so a device with fewer than three
    // simultaneous textures draws nothing.
    if (g_state.boxMode && g_caps.maxSimultaneousTextures < 3) return;
    if (record->vbidx >= static_cast<u32>(DYNVB_COUNT)) return;
    i32 vbidx = static_cast<i32>(record->vbidx);
    u32 vstride = record->stride;
    u32 fvf = record->fvf;
    u32 pt = record->primType;
    u32 np = record->primCount;

    dlReserve(vbidx, static_cast<i32>(record->vertexCount));
    u32 start = g_state.vbstartidx;
    // A null writeEnd means no room was reserved; the copy, the Unlock and the draw all depend on
    // this one test.
    bool reserved = g_state.writeEnd != nullptr;
    if (reserved) {
        u32 room = static_cast<u32>(g_state.writeEnd - g_state.writePtr);
        u32 bytes = record->size < room ? record->size : room;
        if (bytes < record->size) {
            logPrintf("dlRecordDraw: %u of %u recorded bytes fit buffer %d\n", bytes, record->size, vbidx);
            // Only whole vertices count: 100 bytes of room at a stride of 24 hold 4 vertices, and
            // the primitive count shrinks to what those can form. A zero stride gives none.
            u32 np2 = dlPrimitiveCount(pt, static_cast<i32>(vstride ? bytes / vstride : 0));
            if (np2 < np) np = np2;
        }
        if (record->data && bytes) std::memcpy(g_state.writePtr, record->data, bytes);
        g_dynVb[vbidx].vb->Unlock();
    }
    g_state.writePtr = g_state.writeEnd = nullptr;

    // The record's own vertex format chooses the effect it replays with.
    i32 format = static_cast<i32>(record->format);
    GfxxEffect* effect;
    if (g_state.boxMode && (format == 17 || format == 18)) effect = fxfileFind("_default_nocolbb");
    else effect = dlEffectForFormat(format);
    if (!effect) effect = record->effect;

    u32 savedColour = g_state.constColour;
    dlSetConstColour(g_state.particleConstColour);
    if (g_state.boxMode && effect) {
        const f32* bx = g_state.box;
        Matrix4 inv, t, s, b, m;
        mtxIdentity(&inv);
        mtxInverseAffine(&inv, &g_state.modelView);
        // Undoes the model-view, then maps the box to 0..1 on each axis. With x running from 2 to
        // 6, a point at 5 becomes (5 - 2) / 4 = 0.75. The move must precede the scale, and each
        // side of the box needs a non-zero length.
        mtxTranslation(&t, -bx[0], -bx[1], -bx[2]);
        mtxScaling(&s, 1.0f / (bx[3] - bx[0]), 1.0f / (bx[4] - bx[1]), 1.0f / (bx[5] - bx[2]));
        mtxMul(&b, &inv, &t);
        mtxMul(&b, &b, &s);
        mtxMul(&m, &b, &DL_PXZ);
        effect->SetMatrix("bbmtx", m.m);
        mtxMul(&m, &b, &DL_PY);
        effect->SetMatrix("bbmtxy", m.m);
        dlSetStageTexture(1, guiGetSpriteTexture(GUI_ROW_CLIPTEX));
        dlSetStageTexture(2, guiGetSpriteTexture(GUI_ROW_CLIPTEXY));
    }
    gfxstateFlush();
    if (effect) {
        effect->SetMatrix("modelview", g_state.modelView.m);
        if (np != 0 && reserved) {
            DL_CHECK(g_dev->SetFVF(fvf), "g_dev->SetFVF( fvf )");
            DL_CHECK(g_dev->SetStreamSource(0, g_dynVb[vbidx].vb, 0, vstride),
                     "g_dev->SetStreamSource( 0, g_vb[vbidx].GetVB(), 0, vstride )");
            dlDrawPasses(effect, pt, start, np, "g_dev->DrawPrimitive( (D3DPRIMITIVETYPE)pt, start, np )");
        }
    }
    // Puts back the colour saved before the particle colour replaced it, even when nothing was
    // drawn.
    dlSetConstColour(savedColour);
}
