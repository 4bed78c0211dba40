// Cutscene playback: the wait for the title and the music, the cutscene clock, the actors'
// starts and poses, the row's timed events and the hand-over to the game flow at the end.
#include "cutscene/cutscene.h"

#include "anim/anim.h"
#include "camera/camera.h"
#include "core/time.h"
#include "cutscene/csactor.h"
#include "cutscene/csanim.h"
#include "cutscene/cscamera.h"
#include "game/game.h"
#include "platform/win32_log.h"
#include "sound/hwmusic.h"
#include "sound/music.h"
#include "sound/soundwin32.h"

void vmCutsceneEvent(i32 a, i32 b, i32 immediate);
void cutsceneChapterCheck();

namespace {
// `started` is set when the title wait begins, `info` not until the clock runs. In between the
// cutscene has begun, but cutsceneRunning still returns 0 and cutsceneTick does nothing.
struct Playback {
    i32 started;
    CsInfo* info;
    f32 titleTimer;
    i32 timeMode;      // 0 the clock, 1 game ticks
    i32 shadows;
    i32 eventCursor;
    const GameFlowEvent* events;
    i32 eventCount;
    i32 musicLogged;
};
Playback s_play;

bool frontend() { return g_gameRunningLevel == LEVEL_MENUS; }
bool flowMode() { return (g_gameSetupCurrent.flags & GAMESETUP_FLAG_CUTSCENE) != 0; }

void hookReset() {
    // Clearing the whole record also rewinds the event cursor, so a restart fires the row's events
    // from the first one again.
    s_play = {};
    s_play.shadows = 1;
    const GameFlowRow* row = gameFlowGetRow(g_gameSetupCurrent.flowRow);
    if (flowMode() && row) {
        s_play.events = row->events.get();
        s_play.eventCount = row->eventCount;
    }
    cutsceneChapterCheck();
    csCameraTracksLevelSetup();
}

// The music slot can play: it holds a track and the music pak is there.
bool musicCanPlay(i32 slot) {
    // The range is tested first because the slot is then used as a shift count on the mask.
    if (slot < 0 || slot >= 32 || (g_music.emptyMask >> slot & 1) || !hwmusicSlotHasBuffer(slot)) return false;
    return true;
}

void fireEvent(const GameFlowEvent& e, i32 immediate) { vmCutsceneEvent(e.a, e.b, immediate); }

void advanceTime(CsInfo* info) {
    if (info->time <= -1.0f || (info->time >= cutsceneDuration() + 1.0f && gameTicks == 0)) return;
    // Mode 1 adds up game ticks. Mode 0 takes the distance of realTicks from startClock, so slow
    // frames cause no drift; the unsigned difference also survives a wrap of the counter. Both
    // count 60 ticks to the second.
    if (frontend() || s_play.timeMode == 1) info->time += gameTicksF / 60.0f;
    else info->time = static_cast<f32>(static_cast<u32>(realTicks) - info->startClock) / 60.0f;
    info->frame = static_cast<i32>(info->time * CS_FRAMES_PER_SECOND);
}

void startActors(CsInfo* info) {
    for (u32 i = 0; i < info->actorCount; ++i) {
        CsActor& a = info->actors[i];
        CsModelActor* m = a.model.get();
        if (m) m->blendMode = m->depthMode = 255;
        // The animation is set once, on the first update at or after the actor's start; the blend
        // modes above are set again on each update.
        if (info->time < a.start || a.started) continue;
        if (m) {
            m->animId = static_cast<i32>(a.animId);
            // One tick before the current position; cutsceneTick puts in the exact time for the
            // actors it shows.
            m->animTime = info->time - a.start - 1.0f / 60.0f;
            m->blend[0] = m->blend[1] = 0.0f;
        }
        a.started = 1;
    }
}
}  // namespace

// Until the scripts interpret cutscene events, they are logged.
void vmCutsceneEvent(i32 a, i32 b, i32 immediate) {
    logPrintf("cutscene: event %d %d%s\n", a, b, immediate ? " (at once)" : "");
}

void cutsceneResetAfter() { hookReset(); }
void cutsceneRestartAfter() { hookReset(); }

f32 cutsceneTime() { return s_play.info ? s_play.info->time : 0.0f; }
f32 cutsceneDuration() {
    const CsInfo* info = s_play.info ? s_play.info : csinfoCurrent(0);
    // Measured from the first frame to the last, hence one less than the frame count. Before
    // playback it uses an info already read but does not load one; without an info or frames it is
    // 0.
    return info && info->frames > 0 ? static_cast<f32>(info->frames - 1) * CS_FRAME_SECONDS : 0.0f;
}
f32 cutsceneTitleTimer() { return s_play.titleTimer; }
i32 cutsceneRunning() { return s_play.info != nullptr; }

void cutsceneSetState(i32 state) {
    CsInfo* info = csinfoCurrent(0);
    // Values other than 1 and 2 are ignored, so a caller cannot set the state back to 0. Either
    // value makes cutsceneUpdate run the fade.
    if (info && (state == 1 || state == 2)) info->state = static_cast<u32>(state);
}

// Runs in stages over many calls: the first call prepares, the next ones wait for the title and
// the music, then the clock runs until the fade has ended and the game flow takes over.
void cutsceneUpdate() {
    if (!flowMode() && !frontend()) return;
    const i32 rowIndex = g_gameSetupCurrent.flowRow;
    const GameFlowRow* row = gameFlowGetRow(rowIndex);
    if (!s_play.started && csinfoPakMissing() && !frontend()) {
        s_play.started = 1;
        s_play.timeMode = 1;
        gameEndCutscene();
        return;
    }
    if (!s_play.started) {
        // Up to six leading events of the row fire before the clock exists and are not timed; the
        // cursor leaves the rest for playback.
        for (i32 i = 0; i < 6 && s_play.eventCursor < s_play.eventCount; ++i)
            fireEvent(s_play.events[s_play.eventCursor++], 1);
        s_play.titleTimer = frontend() || !row || row->levelNameText == 0 ? 0.0f : 5.0f;
        // The file is read at the start of the title wait, so the later csinfoCurrent call just
        // gets the same info back.
        const CsInfo* loaded = csinfoCurrent(1);
        camSetOverride(CAM_OVERRIDE_CUTSCENE);
        s_play.started = 1;
        if (loaded && row)
            logPrintf("cutscene: \"%s\" starts: %d frames, %u actors%s\n", row->cutsceneName.get(), loaded->frames,
                      loaded->actorCount, loaded->streamed ? ", streamed" : "");
    }
    const f32 before = s_play.titleTimer;
    s_play.titleTimer -= static_cast<f32>(gameTicks) / 60.0f;
    const i32 slot = row ? row->kind : -1;
    // The timer keeps falling, but it passes from zero or above to below zero just once, so the
    // music is requested once.
    if (before >= 0.0f && s_play.titleTimer < 0.0f && row) musicRequest(slot, 1);
    bool go = frontend();
    if (!go && s_play.titleTimer < 0.0f) {
        go = musicIsPlaying(slot) != 0;
        // Music that cannot play would hold the cutscene in the wait for good, so it goes on
        // without it. The flag keeps the log to one line.
        if (!go && !musicCanPlay(slot)) {
            if (!s_play.musicLogged) logPrintf("cutscene: music slot %d cannot play; the cutscene starts without it\n", slot);
            s_play.musicLogged = 1;
            go = true;
        }
    }
    if (!go) return;
    if (!s_play.info) {
        s_play.info = csinfoCurrent(1);
        if (!s_play.info) return;
        s_play.info->time = 0.0f;
        s_play.info->startClock = static_cast<u32>(realTicks);
    }
    CsInfo* info = s_play.info;
    // The event's first value is its time in ticks: 120 fires once the clock has reached 2
    // seconds. One event at most fires per update, so events with equal times follow each other on
    // successive updates.
    if (s_play.eventCursor < s_play.eventCount &&
        info->time * 60.0f >= static_cast<f32>(s_play.events[s_play.eventCursor].a))
        fireEvent(s_play.events[s_play.eventCursor++], 0);
    advanceTime(info);
    csanimStreamService();
    const f32 duration = cutsceneDuration();
    if (info->time >= duration) {
        // In the menus the cutscene starts over with a new start clock; elsewhere it holds at its
        // end while the fade runs out.
        if (frontend()) {
            info->time = 0.0f;
            info->startClock = static_cast<u32>(realTicks);
        } else {
            info->time = duration;
            info->frame = info->frames - 2;
            if (info->state == 0) info->state = 1;
        }
    }
    // The fade starts endMargin before the end. With the margin of 0.5 set by csinfoRead, a
    // cutscene of 10 seconds begins to fade at 9.5.
    if (info->state == 0 && info->time >= duration - info->endMargin && !frontend()) info->state = 1;
    if (info->state != 0 && flowMode()) {
        const f32 was = info->fadeTimer;
        info->fadeTimer -= static_cast<f32>(gameTicks) / 60.0f;
        if (!frontend()) {
            // Kept between 0 and fadeLength, so the volume factor stays between 0 and 1 even after
            // the timer has gone below zero.
            f32 f = info->fadeTimer < 0.0f ? 0.0f : info->fadeTimer > info->fadeLength ? info->fadeLength : info->fadeTimer;
            musicSetMasterVolume(f / info->fadeLength * soundClassVolume(-1) * 100.0f);
        }
        // True only in the update in which the timer reaches zero, so the hand-over happens once
        // although later updates still count down.
        if (was > 0.0f && info->fadeTimer <= 0.0f) {
            logPrintf("cutscene: ends at %.2f s; the game flow goes on\n", static_cast<double>(info->time));
            hwmusicStop();
            gameEndCutscene();
            csanimCloseStream();
            s_play.timeMode = 1;
        }
    }
    startActors(info);
    csactorPropsUpdate(info);
}

void cutsceneTick() {
    CsInfo* info = s_play.info;
    if (!info) return;
    for (u32 i = 0; i < info->actorCount; ++i) {
        CsActor& a = info->actors[i];
        CsModelActor* m = a.model.get();
        if (!m) continue;
        // Hidden first, so each `continue` up to the frame ranges test leaves the actor undrawn.
        m->visible = 0;
        if (!a.started || info->time < a.start || info->time > a.end) continue;
        if (!csinfoActorShownAt(static_cast<i32>(i), static_cast<i32>((info->time - a.start) * CS_FRAMES_PER_SECOND)))
            continue;
        m->visible = 1;
        m->animTime = info->time - a.start;
        // Light tracks: the frame after when the key fraction is at least one half.
        const f32 t = m->animTime;
        i32 frame = static_cast<i32>(t * CS_FRAMES_PER_SECOND);
        // Rounds to the nearest frame: 10.4 frames give 10 and 10.5 give 11.
        if ((t - static_cast<f32>(frame) * CS_FRAME_SECONDS) / CS_FRAME_SECONDS >= 0.5f) ++frame;
        const i32 source = a.lightSource >= 0 ? a.lightSource : static_cast<i32>(i);
        const CsTrackRecord* first = csTrackRecord(info, source, frame, 1);
        // Without a first track the actor is still visible and keeps the light values it had.
        if (!first) continue;
        // Track 1 holds the ambient colour when its flag is set (bit 0 of the first value's
        // flags byte, carried in the third value); the directional lights follow.
        const bool ambient = (static_cast<u32>(first->value[2]) & 1) != 0;
        i32 track = 1;
        // Off unless the ambient track's first value is above zero, so an actor without an ambient
        // track casts no shadow.
        m->castShadow = 0;
        if (ambient) {
            m->ambient[0] = first->direction[0] * 0.5f;
            m->ambient[1] = first->direction[1] * 0.5f;
            m->ambient[2] = first->direction[2] * 0.5f;
            m->ambient[3] = first->value[0] * 128.0f;
            m->castShadow = m->ambient[3] > 0.0f ? 1 : 0;
            track = 2;
        }
        for (i32 l = 0; l < 3; ++l) {
            const CsTrackRecord* r = csTrackRecord(info, source, frame, track + l);
            if (!r) break;
            for (i32 k = 0; k < 3; ++k) m->lights[l][k] = r->direction[k];
            // One value fills all three components, after the three of the direction.
            for (i32 k = 0; k < 3; ++k) m->lights[l][3 + k] = r->value[0] * 0.5f;
            m->lights[l][6] = 1.0f;
        }
    }
    // Comes after the loop because the poses depend on the visibility and times set there.
    csactorPoseAll(info);
}

void cutsceneLevelEnd() {
    if (!flowMode()) return;
    // The stream and the actors go before the paks, whose memory holds the model data the actors
    // were built from.
    csanimCloseStream();
    csactorRelease();
    csinfoClosePaks();
    // With the pointer null, cutsceneTick does nothing and cutsceneRunning returns 0 until a new
    // start.
    s_play.info = nullptr;
}
