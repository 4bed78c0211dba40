/*
 * Turns a loader's own fraction into a position on the whole bar and presents it without help from
 * the frame loop. bootProgressBeginSequence lays out the phases, bootProgressSetPhase picks one,
 * and bootProgressSet then limits the redraw rate and draws. These steps share g_bootProgress, so
 * the sequence has to be begun before fractions mean anything.
 */
#include "core/bootprogress.h"

#include "core/colour.h"
#include "core/time.h"
#include "core/view.h"
#include "platform/win32_dl.h"
#include "platform/win32_frame.h"
#include "platform/win32_main.h"

#include <cfloat>
#include <cmath>

// FLT_MAX as the last overall value makes the first draw look like a bar that went back, which
// starts the segments from level 0.
BootProgress g_bootProgress = {0, 0, {}, {}, 0.0f, 0.0f, FLT_MAX, {}, 0.0f, {}, 0.0, 0};

namespace {

// Relative shares, divided by their sum later. The new-level list adds up to 3.0, so phase 1
// starts at 1/3 and phase 2 at 2/3.
const f32 WEIGHTS[BOOT_PHASE_COUNT] = {1.0f, 1.0f, 0.5f, 0.5f, 0.3f, 0.2f, 0.0f};
const i32 LIST_NEW[] = {0, 1, 2, 4, 5};
const i32 LIST_RESTART[] = {3, 4, 5};
constexpr f32 TWO_PI = 6.2831853f;
constexpr u32 BACKDROP_ALPHA = 16;

struct BarRect {
    i32 x, y, width, height;
};
BarRect s_rect{0, 0, 0, 0};

void drawSegments(f32 f) {
    BootProgress& b = g_bootProgress;
    const i32 w = dlScreenWidth(), h = dlScreenHeight();
    const BootProgressGeometry g = bootProgressGeometry(w, h);
    const f32 overall = f * b.phaseWidth[b.phase] + b.phaseStart[b.phase];
    const f32 rate = frameStepF / 60.0f;
    const i32 pitch = g.segment + g.gap;
    dlDrawRect(g.x0, g.y0, g.x0 + BOOT_SEGMENT_COUNT * pitch, h, 0x00000080u);

    static const f32 EDGE_PHASE[3] = {2.0f / 3.0f, 1.0f, 4.0f / 3.0f};
    i32 lit = 0;
    // Runs from right to left so that the first three lit segments found are the leading ones,
    // which get the glow.
    for (i32 k = BOOT_SEGMENT_COUNT - 1; k >= 0; --k) {
        // Dividing by 22 gives the last segment a threshold of 1.0, so it lights when the bar is
        // full; segment 11 lights at 0.5.
        const f32 threshold = static_cast<f32>(k) / 22.0f;
        f32& level = b.levels[k];
        f32 target;
        if (b.overallLastDrawn > overall) level = 0.0f;  // the bar went back
        if (overall >= 1.0f) {
            level = target = 1.0f;
        } else if (threshold <= overall) {
            target = lit < 3 ? (std::sin((b.glow + EDGE_PHASE[lit]) * TWO_PI) + 1.0f) * 0.5f : 1.0f;
            ++lit;
        } else {
            target = level = 0.0f;
        }
        const f32 step = (target - level) * rate * 4.0f;
        // A step that would reach or pass the target lands on it instead, so long frames cannot
        // overshoot.
        if (std::fabs(step) >= std::fabs(target - level)) level = target;
        else level += step;
        // Level 0 gives alpha 16, 0.5 gives 72 and 1 gives 128.
        i32 alpha = static_cast<i32>(level * 112.0f + 16.0f);
        alpha = alpha < 0 ? 0 : (alpha > 128 ? 128 : alpha);
        const i32 x = g.x0 + k * pitch;
        dlDrawRect(x, g.y0, x + g.segment, g.y0 + g.height,
                   (bootProgressSegmentColour(k) & 0xFFFFFF00u) | static_cast<u32>(alpha));
    }
    b.glow += rate;
    b.glow -= std::floor(b.glow);
    b.overallLastDrawn = overall;
    b.lastDrawn = f;
}

}  // namespace

BootProgressGeometry bootProgressGeometry(i32 w, i32 h) {
    // Without a rectangle the layout scales from a width of 512: at 1024 a segment is 12 wide with
    // a gap of 4, starting at x 128.
    if (s_rect.width <= 0 || s_rect.height <= 0)
        return BootProgressGeometry{w * 6 / 512, w * 2 / 512, w * 64 / 512, h - 64, BOOT_SEGMENT_HEIGHT};
    const i32 pitch = s_rect.width / BOOT_SEGMENT_COUNT;
    // A width of 230 gives a pitch of 10, split into 7 and 3. Very narrow rectangles still get
    // segments one pixel wide.
    const i32 segment = pitch * 3 / 4 > 0 ? pitch * 3 / 4 : 1;
    return BootProgressGeometry{segment, pitch > segment ? pitch - segment : 0, s_rect.x, s_rect.y, s_rect.height};
}

void bootProgressSetRect(i32 x, i32 y, i32 width, i32 height) { s_rect = BarRect{x, y, width, height}; }

u32 bootProgressSegmentColour(i32 segment) {
    return colLerp(0x0060687Fu, 0x7F7F7F7Fu, static_cast<f32>(segment) / 22.0f);
}

void bootProgressBeginSequence(i32 list) {
    BootProgress& b = g_bootProgress;
    const i32* phases = list == 1 ? LIST_RESTART : LIST_NEW;
    const i32 count = list == 1 ? 3 : 5;
    for (f32& s : b.phaseStart) s = 0.0f;
    f32 total = 0.0f;
    for (i32 i = 0; i < count; ++i) {
        b.phaseStart[phases[i]] = total;
        b.phaseWidth[phases[i]] = WEIGHTS[phases[i]];
        total += WEIGHTS[phases[i]];
    }
    // Phases outside the list keep their earlier widths, divided as well.
    for (i32 p = 0; p < BOOT_PHASE_COUNT - 1; ++p) {
        b.phaseStart[p] /= total;
        b.phaseWidth[p] /= total;
    }
    // The last phase has no width, so any fraction in it shows a full bar.
    b.phaseStart[6] = 1.0f;
    b.phaseWidth[6] = 0.0f;
}

void bootProgressSetPhase(i32 phase) {
    if (phase >= 0 && phase < BOOT_PHASE_COUNT) g_bootProgress.phase = phase;
}

void bootProgressEnable(i32 on) { g_bootProgress.enabled = on; }

void bootProgressSet(f32 f) {
    BootProgress& b = g_bootProgress;
    if (f > 1.0f) f = 1.0f;
    b.lastSet = f;
    if (!b.started) {
        TimerInit(&b.timer);
        b.started = 1;
        b.sinceDraw = 1.0;  // never drawn: the first call draws
    } else {
        TimerWait(&b.timer, 0.0f);
        b.sinceDraw += b.timer.elapsed;
    }
    winWaitWhileInactive();
    // While enabled, an unchanged fraction still redraws, which keeps the glow moving.
    if (!b.enabled && f == b.lastDrawn) return;
    // Measured from the last draw, not from the last call: a run of fast calls still redraws.
    if (b.sinceDraw <= BOOT_REDRAW_SECONDS) return;
    // sinceDraw is not reset here, so the first call with a device can draw at once.
    if (!g_dev) return;  // no device yet (or a run without one): nothing to present
    b.sinceDraw = 0.0;

    const i32 w = dlScreenWidth(), h = dlScreenHeight();
    dlClearRect(0, 0, 0, w, h, 0);
    if (!dlBeginScene()) return;
    Viewport* previous = g_viewCurrent;
    Viewport vp{};
    viewSetRect(&vp, 0, 0, w - 1, h - 1);
    viewSetDepth(&vp, VIEW_FULL_DEPTH_BASE, VIEW_FULL_DEPTH_RANGE, VIEW_FULL_DEPTH_SCALE);
    viewSetCurrent(&vp);
    viewApply(&vp);
    dlSetScissor(0, 0, w - 1, h - 1);
    dlSetDepthMode(0);
    dlSetBlendMode(1);
    drawSegments(f);
    dlEndScene();
    dlPresent();
    // vp is a local, so the earlier view must be back in place before it goes out of scope.
    viewSetCurrent(previous);
}

void bootProgressDrawBackdrop() {
    // The caller's modes are kept and put back, as this draws inside the caller's scene.
    const i32 depth = dlSetDepthMode(0);
    const i32 blend = dlSetBlendMode(1);
    const BootProgressGeometry g = bootProgressGeometry(dlScreenWidth(), dlScreenHeight());
    for (i32 k = 0; k < BOOT_SEGMENT_COUNT; ++k) {
        const i32 x = g.x0 + k * (g.segment + g.gap);
        dlDrawRect(x, g.y0, x + g.segment, g.y0 + g.height,
                   (bootProgressSegmentColour(k) & 0xFFFFFF00u) | BACKDROP_ALPHA);
    }
    dlSetBlendMode(blend);
    dlSetDepthMode(depth);
}

void bootProgressResetForTests() {
    s_rect = BarRect{0, 0, 0, 0};
    // Has to match the initial value of g_bootProgress above.
    g_bootProgress = BootProgress{0, 0, {}, {}, 0.0f, 0.0f, FLT_MAX, {}, 0.0f, {}, 0.0, 0};
}

namespace {
f32 s_bootMark;
}  // namespace

// Just stored for bootProgressGetMark; the drawing here does not read it.
void bootProgressSetMark(f32 fraction) { s_bootMark = fraction; }
f32 bootProgressGetMark() { return s_bootMark; }
