#include "platform/win32_gfxstate.h"

#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "host/gfx.h"
#include "platform/win32_dl.h"
#include "platform/win32_dl_internal.h"
#include "platform/win32_em.h"
#include "platform/win32_frame.h"
#include "platform/win32_log.h"

namespace {

const char* const GFXSTATE_FILE = "win32_gfxstate.cpp";

struct RowStart {
    u32 state;
    u32 value;
};

const RowStart ROW_START[RS_COUNT] = {
    {GFXRS_ALPHABLENDENABLE, 1},
    {GFXRS_ALPHAFUNC, GFXCMP_GREATER},
    {GFXRS_ALPHAREF, 96},
    {GFXRS_ALPHATESTENABLE, 0},
    {GFXRS_BLENDOP, GFXBLENDOP_ADD},
    {GFXRS_COLORWRITEENABLE, 15},
    {GFXRS_CULLMODE, GFXCULL_NONE},
    {GFXRS_DESTBLEND, GFXBLEND_ZERO},
    {GFXRS_FOGENABLE, 0},
    {GFXRS_SPECULARENABLE, 0},
    {GFXRS_SRCBLEND, GFXBLEND_SRCALPHA},
    {GFXRS_STENCILENABLE, 0},
    {GFXRS_STENCILFUNC, GFXCMP_ALWAYS},
    {GFXRS_STENCILZFAIL, GFXSTENCILOP_KEEP},
    {GFXRS_STENCILFAIL, GFXSTENCILOP_KEEP},
    {GFXRS_STENCILPASS, GFXSTENCILOP_KEEP},
    {GFXRS_STENCILREF, 0},
    {GFXRS_TEXTUREFACTOR, 0},
    {GFXRS_WRAP0, 0},
    {GFXRS_WRAP1, 0},
    {GFXRS_WRAP2, 0},
    {GFXRS_WRAP3, 0},
    {GFXRS_ZENABLE, 1},
    {GFXRS_ZFUNC, GFXCMP_LESSEQUAL},
    {GFXRS_ZWRITEENABLE, 1},
};


bool validRow(i32 row) { return row >= 0 && row < RS_COUNT; }

// What the last flush bound on the stages, and the device's binding serial just after it:
// while the device has changed no binding since, and each stage names the same entry with
// the same texture and address modes, a flush binds what is bound and can leave the stages.
struct StageBinding {
    const TextureEntry* entry;  // null: an index outside the table
    const GfxTexture* texture;
    u8 clampU, clampV;
};
struct Bound {
    const GfxDevice* device = nullptr;
    u32 serial = 0;
    u32 stages = 0;
    i32 index[4] = {-1, -1, -1, -1};
    StageBinding stage[4] = {};  // for the stages of an index >= 0
};
Bound s_bound;
bool s_reuse = true;

inline StageBinding bindingOf(i32 index) {
    const TextureEntry* e = dlTextureValid(index) ? dlTextureEntry(index) : nullptr;  // as emGetEntry
    if (!e) return {nullptr, nullptr, 0, 0};
    return {e, e->texture.get(), e->clampU, e->clampV};
}

// The stages a flush has to bind again: those whose entry, texture or address modes differ
// from what the last flush bound, all of them when the device may have changed a binding since
// (another caller bound a texture or set a sampler state) or the flush kept nothing.
inline u32 stagesToBind(const GfxDevice* dev, u32 stages) {
    const u32 all = (1u << stages) - 1;
    static_assert(sizeof g_state.stageTextures == sizeof s_bound.index, "four stages");
    if (!s_reuse || !dev || s_bound.device != dev || s_bound.serial != dev->bindSerial() || s_bound.stages != stages)
        return all;
    // The stages naming another entry, found four at a time.
    // and those naming no entry (a negative index: nothing to look at when it stays).
    u32 same = 0, none = 0;
#if defined(__SSE2__)
    const __m128i now = _mm_loadu_si128(reinterpret_cast<const __m128i*>(g_state.stageTextures));
    const __m128i was = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s_bound.index));
    same = static_cast<u32>(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(now, was))));
    none = static_cast<u32>(_mm_movemask_ps(_mm_castsi128_ps(now)));
#else
    for (u32 i = 0; i < 4; ++i) {
        same |= g_state.stageTextures[i] == s_bound.index[i] ? 1u << i : 0u;
        none |= g_state.stageTextures[i] < 0 ? 1u << i : 0u;
    }
#endif
    u32 differ = all & ~same;
    // Those naming the same entry differ when the entry now holds another texture or mode.
    for (u32 left = all & same & ~none; left; left &= left - 1) {
        const u32 i = static_cast<u32>(__builtin_ctz(left));
        const i32 index = g_state.stageTextures[i];
        const StageBinding b = bindingOf(index);
        const StageBinding& k = s_bound.stage[i];
        if (b.entry != k.entry || b.texture != k.texture || b.clampU != k.clampU || b.clampV != k.clampV)
            differ |= 1u << i;
    }
    return differ;
}

}  // namespace

RenderState RenderStates[RS_COUNT];
RenderState g_gfxstateDirty = {0, 0, 0, 0, &g_gfxstateDirty, &g_gfxstateDirty};

namespace {
// The table starts with its start values (static initialisation order within this file).
struct TableInit {
    TableInit() { gfxstateReset(); }
} s_tableInit;
}  // namespace

void gfxstateReset() {
    for (i32 i = 0; i < RS_COUNT; ++i)
        RenderStates[i] = {ROW_START[i].state, ROW_START[i].value, 0, 0, nullptr, nullptr};
    g_gfxstateDirty.next = g_gfxstateDirty.prev = &g_gfxstateDirty;
    s_bound.device = nullptr;
}

u32 gfxstateGet(i32 row) { return validRow(row) ? RenderStates[row].m_Set : 0; }

void gfxstateFlush() {
    for (RenderState* s = g_gfxstateDirty.next; s != &g_gfxstateDirty;) {
        RenderState* next = s->next;
        winReportError(g_dev->SetRenderState(s->m_D3DRS, s->m_Set), GFXSTATE_FILE, __LINE__,
                       "g_dev->SetRenderState( s->m_D3DRS, s->m_Set )");
        s->m_Current = s->m_Set;
        s->next = s->prev = nullptr;
        s = next;
    }
    g_gfxstateDirty.next = g_gfxstateDirty.prev = &g_gfxstateDirty;

    const u32 stages = g_caps.maxSimultaneousTextures < 4 ? g_caps.maxSimultaneousTextures : 4;
    GfxDevice* const dev = g_dev;
    // A stage that names what the last flush bound there, while the device has changed no
    // binding since, still holds it: only the others are bound (a run of draws on one binding
    // binds it once, a change of the first stage's texture leaves the other stages alone).
    const u32 bind = stagesToBind(dev, stages);
    if (!bind) return;
    std::memcpy(s_bound.index, g_state.stageTextures, sizeof s_bound.index);
    for (u32 todo = bind; todo; todo &= todo - 1) {
        const u32 i = static_cast<u32>(__builtin_ctz(todo));
        const i32 index = s_bound.index[i];
        if (index < 0) {  // nothing bound here: the device is told only when it holds a texture
            if (dev->texture(i))
                winReportError(dev->SetTextureKnown(i, nullptr), GFXSTATE_FILE, __LINE__, "g_dev->SetTexture( i, vav )");
            continue;
        }
        const StageBinding b = bindingOf(index);
        s_bound.stage[i] = b;
        const u32 cx = b.clampU ? GFXTADDRESS_CLAMP : GFXTADDRESS_WRAP;
        const u32 cy = b.clampV ? GFXTADDRESS_CLAMP : GFXTADDRESS_WRAP;
        // The device is told only what differs from what it holds.
        if (dev->samplerState(i, GFXSAMP_ADDRESSU) != cx)
            winReportError(dev->SetSamplerState(i, GFXSAMP_ADDRESSU, cx), GFXSTATE_FILE, __LINE__,
                           "dev->SetSamplerState( i, D3DSAMP_ADDRESSU, cx )");
        if (dev->samplerState(i, GFXSAMP_ADDRESSV) != cy)
            winReportError(dev->SetSamplerState(i, GFXSAMP_ADDRESSV, cy), GFXSTATE_FILE, __LINE__,
                           "dev->SetSamplerState( i, D3DSAMP_ADDRESSV, cy )");
        GfxTexture* vav = const_cast<GfxTexture*>(b.texture);
        if (dev->texture(i) != vav)
            winReportError(dev->SetTextureKnown(i, vav), GFXSTATE_FILE, __LINE__, "dev->SetTexture( i, vav )");
    }
    s_bound.device = dev;  // none: nothing is kept
    s_bound.stages = stages;
    s_bound.serial = dev ? dev->bindSerial() : 0;
}

bool gfxstateSetBindingReuse(bool on) {
    const bool was = s_reuse;
    s_reuse = on;
    s_bound.device = nullptr;
    return was;
}

void gfxstateApplyAll() {
    for (i32 i = 0; i < RS_COUNT; ++i) {
        winReportError(g_dev->SetRenderState(RenderStates[i].m_D3DRS, RenderStates[i].m_Current), GFXSTATE_FILE,
                       __LINE__, "g_dev->SetRenderState( RenderStates[i].m_D3DRS, RenderStates[i].m_Current )");
        RenderStates[i].m_Set = RenderStates[i].m_Current;
        RenderStates[i].next = RenderStates[i].prev = nullptr;
    }
    g_gfxstateDirty.next = g_gfxstateDirty.prev = &g_gfxstateDirty;
}

void gfxstateSave() {
    for (RenderState& s : RenderStates) s.saved = s.m_Set;
}

void gfxstateRestore() {
    for (i32 i = 0; i < RS_COUNT; ++i) gfxstateSet(i, RenderStates[i].saved);
}

i32 gfxstateIsDirty() { return g_gfxstateDirty.next != &g_gfxstateDirty ? 1 : 0; }
