// Cutscene drawing: the actors in each pass, their shadows, the camera frame's screen
// effects and colours, the fades, the letterbox bars, the subtitles and the title card.
#include <cmath>

#include "camera/camera.h"
#include "core/font.h"
#include "core/lang.h"
#include "core/rtpaint.h"
#include "core/time.h"
#include "core/view.h"
#include "cutscene/csactor.h"
#include "cutscene/csanim.h"
#include "cutscene/cscamera.h"
#include "cutscene/cutscene.h"
#include "game/game.h"
#include "game/stats.h"
#include "model/ob.h"
#include "model/obdraw.h"
#include "model/obinstance.h"
#include "platform/win32_dl.h"
#include "platform/win32_fx.h"
#include "props/prop.h"
#include "vm/vm.h"

namespace {
// A full list drops later calls, and no draw function here empties it: cutsceneOverlayClear has to
// be called. One zoomBlur at level 1 alone takes 24 of the 128 places.
constexpr i32 CALLS = 128;
CsOverlayCall s_calls[CALLS];
i32 s_callCount;
f32 s_pulse;
i32 s_chapterText;
constexpr i32 DEFERRED_MAX = 2;
const CsModelActor* s_deferred[DEFERRED_MAX];
// Runs parallel to s_deferred: the actor's index in the cutscene record, kept so the late draw can
// record which actor it drew.
i32 s_deferredIndex[DEFERRED_MAX];
i32 s_deferredCount;
PropRecord* s_highlight;
f32 s_scriptZoom;

void record(const CsOverlayCall& c) {
    if (s_callCount < CALLS) s_calls[s_callCount++] = c;
}

f32 screenW() { return static_cast<f32>(g_viewScreen.width > 0 ? g_viewScreen.width : 640); }
f32 screenH() { return static_cast<f32>(g_viewScreen.height > 0 ? g_viewScreen.height : 480); }

void rect(f32 x0, f32 y0, f32 x1, f32 y1, u32 colour, i32 blend) {
    const i32 old = dlSetBlendMode(blend);
    dlDrawRectF(x0, y0, x1, y1, colour);
    dlSetBlendMode(old);
    record({CSDRAW_RECT, blend, 0, colour, 0, x0, y0, x1, y1, 0.0f, nullptr});
}

void text(i32 font, f32 x, f32 y, const char* s, u32 colour, u32 outline) {
    const i32 old = textSetFont(font);
    textDrawOutlined(x, y, s, colour, outline);
    textSetFont(old);
    record({CSDRAW_TEXT, font, 0, colour, outline, x, y, 0, 0, 0.0f, s});
}

// The effects module's screen effects and shadow projection are recorded until it owns them.
void screenEffect(CsOverlayKind kind, f32 level, i32 a) { record({kind, a, 0, 0, 0, 0, 0, 0, 0, level, nullptr}); }

// Blends each 8-bit channel on its own and truncates. `t` must stay within 0..1, or a channel
// would spill into its neighbour. At t = 0.5 a byte going from 0x94 to 0x40 gives 148 - 42 = 106
// (0x6A).
u32 lerpColour(u32 a, u32 b, f32 t) {
    u32 out = 0;
    for (i32 s = 0; s < 32; s += 8) {
        const f32 ca = static_cast<f32>(a >> s & 255), cb = static_cast<f32>(b >> s & 255);
        out |= static_cast<u32>(ca + (cb - ca) * t) << s;
    }
    return out;
}

void zoomBlur(f32 level) {
    // Written as a negated test so that a NaN level returns here too.
    if (!(level > 0.0f)) return;
    if (level > 1.0f) level = 1.0f;
    screenEffect(CSDRAW_ZOOM_EFFECT, std::pow(level, 1.5f), 0);
    // Level 0.5 gives 12 - 1 = 11 copies, level 1 gives 23. Below 2/24 the count is 0 or -1 and
    // the loop does not run. Copy i is inset by i pixels on each side.
    const i32 copies = static_cast<i32>(level * 24.0f) - 1;
    const u32 tint = lerpColour(0x94949840u, 0x40808080u, level);
    for (i32 i = 1; i <= copies; ++i) record({CSDRAW_ZOOM_COPY, i, 0, tint, 0, static_cast<f32>(i), static_cast<f32>(i),
                                              screenW() - i, screenH() - i, level, nullptr});
}

const Matrix4* viewMatrix() { return currentCamera && currentCamera->view ? currentCamera->view.get() : nullptr; }

// Only a cast, with no check of the bytes: valid just for actors whose model blob is a CsChrModel.
// A null model stays null.
const CsChrModel* chrOf(const CsModelActor* a) { return reinterpret_cast<const CsChrModel*>(a->model.get()); }

// The groups of a character drawn in a pass, through its skinned device mesh.
void drawGroups(const CsModelActor* a, i32 pass, u32 shadow) {
    const CsChrModel* m = chrOf(a);
    const Matrix4* bones = csactorBoneMatrices(a);
    SkinnedMeshRecord* r = m ? csMeshFind(&m->mesh) : nullptr;
    // Without a device mesh or bone matrices the actor is left out without an error.
    if (!r || !bones) return;
    // The effect takes model-view matrices: the skinning matrices carried into the view.
    static Matrix4 modelView[CSCHR_MAX_BONES + 32];
    const Matrix4* view = viewMatrix();
    // Reads CSCHR_MAX_BONES + 32 matrices whatever the model's real bone count, so
    // csactorBoneMatrices has to supply that many. The static result is overwritten by each call.
    for (i32 b = 0; b < CSCHR_MAX_BONES + 32; ++b) {
        if (view) mtxMul(&modelView[b], &bones[b], view);
        else modelView[b] = bones[b];
    }
    for (u32 g = 0; g < m->mesh.groupCount; ++g) {
        // One bit per pass: mask 1 draws in pass 0, 2 in pass 1, 3 in both. A model without the
        // table draws all its groups in pass 0 only.
        const u32 passes = m->groupPasses ? m->groupPasses[g] : 1u;
        if (passes >> pass & 1) csMeshDraw(modelView[0].m, r, nullptr, nullptr, shadow, m->mesh.groups[g].id);
    }
}

// The actor's three lights, directions turned into the view, to the lit effect's shared
// parameters.
void sendLights(const CsModelActor* a) {
    GfxxEffect* shared = fxfileFind("litdirfillet");
    // A missing effect skips just the lights; the callers still draw the actor.
    if (!shared) return;
    static const char* const DIR[3] = {"light_dir0", "light_dir1", "light_dir2"};
    static const char* const CLR[3] = {"light_dir_clr0", "light_dir_clr1", "light_dir_clr2"};
    for (i32 l = 0; l < 3; ++l) {
        Vector3 d{a->lights[l][0], a->lights[l][1], a->lights[l][2]};
        if (const Matrix4* view = viewMatrix()) mtxRotateVector(view, &d);
        const f32 dir[4] = {d.x, d.y, d.z, 0.0f};
        fxSetVector(shared, DIR[l], dir);
        // Passes the four floats r, g, b, a that follow the direction in the light's seven, so it
        // depends on the layout of CsModelActor::lights.
        fxSetVector(shared, CLR[l], &a->lights[l][3]);
    }
}

// The actor's model with its three lights and its mode overrides.
void drawActor(const CsModelActor* a, i32 index, i32 pass) {
    record({CSDRAW_MODEL, index, pass, 0, 0, 0, 0, 0, 0, 0.0f, nullptr});
    // 255 leaves the current mode alone. The -1 then marks that nothing was changed, so the end of
    // the function restores only what was set here.
    const i32 oldBlend = a->blendMode < 255 ? dlSetBlendMode(a->blendMode) : -1;
    const i32 oldDepth = a->depthMode < 255 ? dlSetDepthMode(a->depthMode) : -1;
    sendLights(a);
    drawGroups(a, pass, 0);
    if (oldDepth >= 0) dlSetDepthMode(oldDepth);
    if (oldBlend >= 0) dlSetBlendMode(oldBlend);
}

// Both ends count: if one actor ends at 2.0 s and another starts at 2.0 s, both are drawn at
// exactly that time.
bool inWindow(const CsInfo* info, const CsActor& a) { return info->time >= a.start && info->time <= a.end; }
}  // namespace

const CsOverlayCall* cutsceneOverlayCalls(i32* count) {
    *count = s_callCount;
    return s_calls;
}
void cutsceneOverlayClear() { s_callCount = 0; }

// Forgets the deferred actors, so a later csactorDrawDeferred cannot reach their pointers. The
// recorded overlay calls are kept.
void cutsceneOverlayReset() { s_deferredCount = 0; }

void cutsceneChapterCheck() {
    s_pulse = 0.0f;
    s_chapterText = 0;
    const i32 row = g_gameSetupPending.flowRow;
    // Reads the pending set-up, not the current one, and accepts the even rows 20, 22 up to 34.
    // The pulse is then run down by cutsceneDrawOverlay and the text shown by cutsceneDrawCaption.
    if (gameFlowIsEnabled() && row >= 20 && row <= 35 && row % 2 == 0) {
        s_pulse = 1.0f;
        s_chapterText = 798;
    }
}

void cutsceneDrawPaint() {
    CsInfo* info = csinfoCurrent(0);
    if (!info || !cutsceneRunning()) return;
    csactorDrawShadows(info);
}

void cutsceneDrawModels() {
    CsInfo* info = csinfoCurrent(0);
    if (!info || !cutsceneRunning()) return;
    // The list must be empty before the passes, which fill it, and can be drawn only after both,
    // so that deferred actors come on top of the others.
    s_deferredCount = 0;
    for (i32 pass = 0; pass < 2; ++pass) csactorDrawPass(info, pass);
    csactorDrawDeferred();
}

// ---- Actor passes ---------------------------------------------------------------------------

void csactorDrawPass(CsInfo* info, i32 pass) {
    for (u32 i = 0; i < info->actorCount; ++i) {
        const CsActor& actor = info->actors[i];
        if (!inWindow(info, actor)) continue;
        // An actor with a prop is finished here, even when the prop is not drawn; its character
        // model is not looked at.
        if (PropRecord* p = actor.prop.get()) {
            if ((p->flags & CS_PROP_ACTOR_FLAGS) && p->model) obDrawInstance(p->model.get(), pass, 0, 0);
            continue;
        }
        const CsModelActor* m = actor.model.get();
        const CsChrModel* chr = m ? chrOf(m) : nullptr;
        // The flag of pass 1 is the bit just above CSCHR_PASS0, so the two flags must stay
        // adjacent.
        if (!chr || !m->visible || !(chr->flags & (CSCHR_PASS0 << pass))) continue;
        if (chr->flags & CSCHR_DEFERRED) {
            bool listed = false;
            // An actor with both pass flags comes by twice. Its late draw handles both kinds of
            // groups, so a second entry would draw it again and use up the other place.
            for (i32 d = 0; d < s_deferredCount; ++d) listed = listed || s_deferred[d] == m;
            if (listed) continue;
            // Two are kept for the late draw; any further one is drawn now rather than lost.
            if (s_deferredCount < DEFERRED_MAX) {
                s_deferredIndex[s_deferredCount] = static_cast<i32>(i);
                s_deferred[s_deferredCount++] = m;
                continue;
            }
        }
        drawActor(m, static_cast<i32>(i), pass);
    }
}

void csactorDrawDeferred() {
    // The mode calls return the mode they replace. These lines set one only to learn the old
    // value, which is put back at the end of the function.
    const i32 oldDepth = dlSetDepthMode(-1);
    const i32 oldBlend = dlSetBlendMode(14);
    dlSetBlendMode(oldBlend);
    for (i32 d = 0; d < s_deferredCount; ++d) {
        const CsModelActor* m = s_deferred[d];
        const u32 flags = chrOf(m)->flags;
        // The light parameters are shared by all actors and hold the last ones sent, so they are
        // sent again before each actor's groups.
        sendLights(m);
        // 0x20 selects the pass 0 groups and 0x80 the pass 1 groups, each with its fixed depth and
        // blend modes. The actor's own blendMode and depthMode are not applied in the late draw.
        if (flags & 0x20) {
            dlSetDepthMode(4);
            dlSetBlendMode(14);
            record({CSDRAW_MODEL, s_deferredIndex[d], 0, 1, 0, 0, 0, 0, 0, 0.0f, nullptr});
            drawGroups(m, 0, 0);
        }
        if (flags & 0x80) {
            dlSetDepthMode(2);
            dlSetBlendMode(1);
            record({CSDRAW_MODEL, s_deferredIndex[d], 1, 1, 0, 0, 0, 0, 0, 0.0f, nullptr});
            drawGroups(m, 1, 0);
        }
    }
    if (PropRecord* p = s_highlight) {
        p->flags &= ~0x200u;
        const ModelInstance* in = p->model.get();
        // A prop without an instance or model gets 0 here, so neither draw below is reached. Bits
        // 1 and 2 stand for pass 0 and pass 1.
        const u32 modelFlags = in && in->model ? in->model->flags : 0;
        if (modelFlags & 1) {
            dlSetDepthMode(4);
            dlSetBlendMode(14);
            obDrawInstance(p->model.get(), 0, 0, 0);
        }
        if (modelFlags & 2) {
            dlSetDepthMode(2);
            dlSetBlendMode(1);
            obDrawInstance(p->model.get(), 1, 0, 0);
        }
    }
    dlSetDepthMode(oldDepth);
    dlSetBlendMode(oldBlend);
}

i32 csactorDeferredCount() { return s_deferredCount; }
// The pointer is kept and used by each csactorDrawDeferred until it is replaced, so the prop must
// stay alive that long; null ends the highlight.
void csactorSetHighlight(PropRecord* prop) { s_highlight = prop; }

// ---- Shadows --------------------------------------------------------------------------------

// A shadow texture's paint: the actor drawn by the shadow effect into its texture.
void csdrawPaintShadow(i32 texture, u32 slot) {
    const CsModelActor* m = csactorOfSlot(static_cast<i32>(slot));
    // The slot may by now belong to an actor with another texture. Then nothing is painted and the
    // texture keeps its contents.
    if (!m || m->shadowTexture != texture) return;
    const i32 previous = g_state.renderTarget;
    dlSetRenderTarget(texture);
    dlClearColourRect(0, 0, CS_SHADOW_TEXTURE_SIZE, CS_SHADOW_TEXTURE_SIZE, 0xFFFFFFFFu);
    // Both passes go into the same texture, so groups that belong to pass 1 alone cast a shadow as
    // well.
    for (i32 pass = 0; pass < 2; ++pass) drawGroups(m, pass, 1);
    dlSetRenderTarget(previous);
}

void csactorDrawShadows(CsInfo* info) {
    for (u32 i = 0; i < info->actorCount; ++i) {
        const CsModelActor* m = info->actors[i].model.get();
        if (!m || !m->visible || !m->castShadow || m->shadowTexture < 0) continue;
        rtpaintRun(m->shadowTexture);
        // The projection of the texture onto the scene belongs to the effects module.
        record({CSDRAW_SHADOW, static_cast<i32>(i), m->shadowTexture, 0, 0, 0, 0, 0, 0, 0.0f, nullptr});
    }
    // Depth and blend mode are both 1 on return, even when no actor had a shadow; the earlier
    // modes are not restored.
    dlSetDepthMode(1);
    dlSetBlendMode(1);
}

// The order is the layering: camera effects and colours first, then the fade, the pulse, and the
// letterbox bars last so that they cover the rest.
void cutsceneDrawOverlay() {
    const CsInfo* info = csinfoCurrent(0);
    if (!info || !cutsceneRunning()) return;
    const f32 w = screenW(), h = screenH();
    f32 fade1, fade2, effect;
    u32 colour, colour2;
    csCameraSample(info->time, &fade1, &fade2, &colour, &colour2, &effect);
    if (fade1 > 0.0f) screenEffect(CSDRAW_BLUR, fade1, 63);
    if (fade2 > 0.0f) screenEffect(CSDRAW_EFFECT2, fade2 * 127.0f, 0);
    if (colour) rect(0, 0, w, h, colour, 1);
    // The low byte is alpha and is forced to full, so only the other three count: 0x10203040 is
    // drawn as 0x102030FF.
    if (colour2) rect(0, 0, w, h, (colour2 & ~255u) | 255u, 2);
    zoomBlur(effect);
    if (g_gameSetupCurrent.flowRow != GAMEFLOW_MENUS_ROW) {
        if (info->state == 0 && info->time < 0.5f) {
            const f32 t = info->time * 2.0f < 1.0f ? info->time * 2.0f : 1.0f;
            // Fades in from black over the first half second: alpha is 127 at time 0, 63 at 0.25 s
            // and 0 at 0.5 s.
            rect(0, 0, w, h, static_cast<u32>(127.0f - t * 127.0f), 1);
        } else if (info->state != 0) {
            // Clamped to 0..fadeLength so that alpha stays within 0..127: with a length of 0.5, a
            // timer of 0.5 gives 0, 0.25 gives 63 and 0 gives 127. fadeLength must be above zero,
            // as it divides.
            f32 f = info->fadeTimer < 0.0f ? 0.0f : info->fadeTimer > info->fadeLength ? info->fadeLength : info->fadeTimer;
            rect(0, 0, w, h, static_cast<u32>(127.0f - f / info->fadeLength * 127.0f), 1);
        }
    }
    if (s_pulse > 0.0f) {
        // A quarter sine: alpha is 16 at pulse 1 and eases to 0. It takes 480 game ticks to run
        // out, counted only when this overlay is drawn.
        const f32 a = 16.0f * sineTableSin(s_pulse * 1.5707964f);
        rect(0, 0, w, h, static_cast<u32>(a) | 0x80808000u, 1);
        s_pulse -= static_cast<f32>(gameTicks) / 480.0f;
    }
    // On a 480-pixel screen each bar is 69.6 high. csDrawSubtitleLines and cutsceneDrawCaption
    // repeat the 0.145 to centre their text in the bars, so the three must change together.
    const f32 bar = h * 0.145f;
    rect(0, 0, w, bar, 0x0000007Fu, 1);
    rect(0, h - bar, w, h, 0x0000007Fu, 1);
}

void cutsceneDrawSubtitles() {
    const CsInfo* info = csinfoCurrent(0);
    if (!info || !cutsceneRunning() || !gameSubtitlesEnabled()) return;
    const GameFlowRow* row = gameFlowGetRow(g_gameSetupCurrent.flowRow);
    if (row) csDrawSubtitleLines(row->subtitles.get(), row->subtitleCount, info->time);
}

void csDrawSubtitleLines(const GameFlowSubtitle* lines, i32 count, f32 time) {
    if (!lines) return;
    const f32 w = screenW(), h = screenH(), bar = h * 0.145f;
    for (i32 i = 0; i < count; ++i) {
        const GameFlowSubtitle& s = lines[i];
        // Lines whose times overlap are all drawn, at the same height.
        if (time < s.start || time > s.start + s.duration) continue;
        const char* line = textGet(static_cast<i32>(s.text));
        if (!line) line = "";
        const i32 old = textSetFont(21);
        // A line wider than the screen less 40 pixels is not wrapped; capping the width just makes
        // it start 20 pixels from the left edge.
        const f32 tw = textWidth(line) < w - 40.0f ? textWidth(line) : w - 40.0f;
        const f32 th = textLineHeight();
        textSetFont(old);
        // Replaces the line's own alpha with 128: 0xFFFFFF30 becomes 0xFFFFFF80.
        text(21, (w - tw) * 0.5f, h - bar * 0.5f - th * 0.5f, line, (s.colour & ~127u) | 128u, s.outline);
    }
}

void cutsceneDrawCaption() {
    const CsInfo* info = csinfoCurrent(0);
    const GameFlowRow* row = gameFlowGetRow(g_gameSetupCurrent.flowRow);
    const f32 timer = cutsceneTitleTimer();
    const f32 w = screenW(), h = screenH();
    if (info && cutsceneRunning() && info->time < 6.0f && row && row->titleText) {
        // Fades in during the first second, holds at 127 and fades out from 5 to 6 s: at 5.5 s
        // alpha is 63. The clamp below covers a negative time, which must not be cast to unsigned.
        const f32 a = info->time < 1.0f ? info->time * 127.0f : info->time > 5.0f ? (6.0f - info->time) * 127.0f : 127.0f;
        const u32 alpha = static_cast<u32>(a < 0.0f ? 0.0f : a);
        const char* title = textGet(row->titleText);
        if (title) text(24, static_cast<f32>(g_viewScreen.x0) + 5.0f, h * 0.145f * 0.5f, title, alpha | 0x80808000u, alpha | 0x0F0F0F00u);
    }
    // With the cutscene flag set, the card gives way only once a record is loaded and the title
    // timer has run out. Until then the screen stays black, with text only while the timer is
    // above 0.
    const bool running = info && (g_gameSetupCurrent.flags & GAMESETUP_FLAG_CUTSCENE) && timer <= 0.0f;
    if (running || !(g_gameSetupCurrent.flags & GAMESETUP_FLAG_CUTSCENE) || g_gameRunningLevel == LEVEL_MENUS) return;
    rect(0, 0, w, h, 0x000000FFu, 1);
    if (timer <= 0.0f || !row) return;
    // Made for a timer within 0..5: 4.5 and 0.5 both give 63, and 1 to 4 gives the full 127. Above
    // 5 the value would be negative before the unsigned cast.
    const f32 a = timer > 4.0f ? (5.0f - timer) * 127.0f : timer < 1.0f ? timer * 127.0f : 127.0f;
    const u32 alpha = static_cast<u32>(a);
    if (const char* name = row->levelNameText ? textGet(row->levelNameText) : nullptr) {
        // The font is set just to measure the name; text() selects it again for the drawing.
        const i32 old = textSetFont(26);
        const f32 tw = textWidth(name);
        textSetFont(old);
        text(26, (w - tw) * 0.5f, h * 0.5f, name, alpha | 0x80808000u, alpha | 0x0F0F0F00u);
    }
    if (s_chapterText) {
        if (const char* c = textGet(s_chapterText)) text(21, w * 0.5f, h * 0.5f + 30.0f, c, alpha | 0x80808000u, alpha | 0x0F0F0F00u);
    }
}

// The script machine's cutscenes set their zoom blur level; 0 none.
void cutsceneSetScriptZoom(f32 level) { s_scriptZoom = level; }

// The level stays as last set, so a script cutscene that sets none draws with the one before it.
void cutsceneDrawScript() {
    if (!vmIsCutsceneRunning()) return;
    zoomBlur(s_scriptZoom);
}
