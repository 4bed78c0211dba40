// Render-state cache: requested values are held apart from the values the device holds,
// and only rows whose request differs from the device reach it, once per draw.
#pragma once
#include "core/types.h"

// Rows of the cache; callers address them by number.
enum GfxStateRow : i32 {
    RS_ALPHABLENDENABLE = 0,
    RS_ALPHAFUNC,
    RS_ALPHAREF,
    RS_ALPHATESTENABLE,
    RS_BLENDOP,
    RS_COLORWRITEENABLE,
    RS_CULLMODE,
    RS_DESTBLEND,
    RS_FOGENABLE,
    RS_SPECULARENABLE,
    RS_SRCBLEND,
    RS_STENCILENABLE,
    RS_STENCILFUNC,
    RS_STENCILZFAIL,
    RS_STENCILFAIL,
    RS_STENCILPASS,
    RS_STENCILREF,
    RS_TEXTUREFACTOR,
    RS_WRAP0,
    RS_WRAP1,
    RS_WRAP2,
    RS_WRAP3,
    RS_ZENABLE,
    RS_ZFUNC,
    RS_ZWRITEENABLE,
    RS_COUNT
};

struct RenderState {
    u32 m_D3DRS;          // the device's render-state number
    u32 m_Current;        // value the device holds
    u32 m_Set;            // value requested
    u32 saved;
    RenderState* next;    // dirty-list links; both null while off the list
    RenderState* prev;
};

extern RenderState RenderStates[RS_COUNT];
// The dirty list's sentinel: an empty ring points at itself.
extern RenderState g_gfxstateDirty;

// -> the previous requested value. Every change of a drawing mode comes here: inline.
inline u32 gfxstateSet(i32 row, u32 value) {
    if (row < 0 || row >= RS_COUNT) return 0;
    RenderState* s = &RenderStates[row];
    const u32 old = s->m_Set;
    s->m_Set = value;
    if (value == s->m_Current) {
        if (s->next) {  // off the list again
            s->prev->next = s->next;
            s->next->prev = s->prev;
            s->next = s->prev = nullptr;
        }
    } else if (!s->next) {  // onto the list's front
        RenderState* const dirty = &g_gfxstateDirty;
        s->next = dirty->next;
        s->prev = dirty;
        dirty->next->prev = s;
        dirty->next = s;
    }
    return old;
}
u32 gfxstateGet(i32 row);             // -> the requested value
void gfxstateFlush();                 // sends the dirty rows, then the stage textures
// Off: every flush binds each stage as if nothing were bound (what a flush does when the
// device or a stage changed since the last). For the tests that compare the two. -> was on.
bool gfxstateSetBindingReuse(bool on);
void gfxstateApplyAll();              // sends every row's current value; empties the list
void gfxstateSave();
void gfxstateRestore();
i32 gfxstateIsDirty();
// Puts the table back to its start values with an empty list (before a new device).
void gfxstateReset();
