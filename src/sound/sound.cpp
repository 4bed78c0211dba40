/*
 * Starts, stops and adjusts sound effects by handle on top of the voice layer. The play functions
 * fill a request in soundPlayWith, and soundRequestPlay checks it, builds a handle and either
 * starts a voice or puts the request in the deferred table. soundTick advances that table before
 * updating the voices, and a delayed sound starts under the handle its caller already has. Starts
 * are refused while g_soundBlocked is set, which holds from start-up until soundLevelReset or
 * soundLevelRestart, and again after soundLevelEnd.
 */
#include "sound/sound.h"
#include "sound/soundrecord.h"

#include <algorithm>

#include "boss/boss.h"
#include "core/time.h"
#include "game/game.h"
#include "sound/music.h"
#include "sound/sounddefs.h"
#include "sound/soundwin32.h"
#include "vm/vmskip.h"

SoundDeferred g_soundDeferred[SOUND_DEFERRED_COUNT];
u32 g_soundSerial = 1;
u32 g_soundBlocked = 1;
u32 g_soundMode;

namespace {

i32 s_deferredCursor;

constexpr i32 SOUND_ID_LAST = 5035;

SoundDeferred* soundDeferredFind(SoundHandle handle) {
    for (SoundDeferred& e : g_soundDeferred)
        if (e.state != SOUND_DEFERRED_FREE && e.handle == static_cast<u32>(handle)) return &e;
    return nullptr;
}

// The sign test matters: a refusal such as -1 has all its bits set and would otherwise look
// deferred.
bool soundIsDeferred(SoundHandle handle) { return handle > 0 && (static_cast<u32>(handle) & SOUNDHANDLE_DEFERRED); }

// The search begins one past the entry used last and wraps, so it visits each entry once. A full
// table gives -2.
SoundHandle soundDeferredInsert(const SoundRequest* r, SoundHandle handle) {
    if (g_soundMode & SOUND_MODE_UI_ONLY) return -2;
    for (i32 n = 1; n <= SOUND_DEFERRED_COUNT; ++n) {
        i32 i = (s_deferredCursor + n) % SOUND_DEFERRED_COUNT;
        SoundDeferred& e = g_soundDeferred[i];
        if (e.state != SOUND_DEFERRED_FREE) continue;
        s_deferredCursor = i;
        e.handle = static_cast<u32>(handle);
        e.voiceHandle = 0;
        e.countdown = r->delay;
        e.request = *r;
        // The countdown holds the delay from here on.
        e.request.delay = 0;
        e.state = SOUND_DEFERRED_WAITING;
        return handle;
    }
    return -2;
}

// The tests every start passes: 0 to go on, or the refusal.
SoundHandle soundRequestCheck(const SoundRequest* r) {
    if (g_soundBlocked) return -1;
    if (r->soundId < 0 || r->soundId > SOUND_ID_LAST) return -1;
    if (!soundSampleLoaded(r->soundId)) return -1;
    if ((g_soundMode & SOUND_MODE_UI_ONLY) && !(g_soundDefs[r->soundId].flags & SOUNDDEF_INTERFACE)) return -2;
    return 0;
}

// A due entry starts under the handle its caller holds, so stop and the setters reach it.
void soundDeferredStart(SoundDeferred& e) {
    SoundRequest* r = &e.request;
    // Set before the tests, so that an early return leaves an entry which the next tick frees.
    e.state = SOUND_DEFERRED_DONE;
    if (soundRequestCheck(r) != 0) return;
    bool looped = (e.handle & SOUNDHANDLE_LOOPED) != 0;
    if (looped) r->flags |= 0x20;
    else if (bossIsFastForwarding()) return;
    if (soundVoiceStart(r, static_cast<SoundHandle>(e.handle)) != 0) return;
    e.voiceHandle = e.handle;
    if (looped) e.state = SOUND_DEFERRED_LOOPING;
}

// An entry moves one state per tick. With a delay of 2 and one game tick per call, the second call
// makes it due, the third starts it and the fourth frees it. A looping entry stays until soundStop
// marks it done.
void soundDeferredTick() {
    for (SoundDeferred& e : g_soundDeferred) {
        switch (e.state) {
        case SOUND_DEFERRED_DONE: e.state = SOUND_DEFERRED_FREE; break;
        case SOUND_DEFERRED_WAITING:
            e.countdown -= gameTicks;
            if (e.countdown < 1) e.state = SOUND_DEFERRED_DUE;
            break;
        case SOUND_DEFERRED_DUE: soundDeferredStart(e); break;
        default: break;
        }
    }
}

// Where a platform would measure how loud the effects are: nothing here.
f32 soundEffectsLoudness() { return 0.0f; }

// A null pointer keeps the default from soundRequestInit, and a null position leaves the sound
// without a place.
SoundHandle soundPlayWith(i32 id, i32 delay, const f32* volume, const f32* range, const f32* pitch, const Vector3* position) {
    SoundRequest r;
    soundRequestInit(&r);
    r.soundId = id;
    r.delay = delay;
    if (volume) r.volumeFactor = *volume;
    if (range) r.range = *range;
    if (pitch) r.pitch = *pitch;
    if (position) {
        r.position[0] = position->x;
        r.position[1] = position->y;
        r.position[2] = position->z;
        r.positional = 1;
    }
    return soundRequestPlay(&r);
}

}  // namespace

void soundRequestInit(SoundRequest* request) {
    *request = {};
    request->flags = 0x14;
    request->pitch = 1.0f;
    request->volumeFactor = 1.0f;
    request->range = 15.0f;
}

// Returns a positive handle, or -1 or -2 when the sound does not start. The handle is a serial
// number with flag bits from the sound's definition, which is how later calls can tell deferred
// and looped sounds apart.
SoundHandle soundRequestPlay(SoundRequest* r) {
    if (SoundHandle refused = soundRequestCheck(r)) return refused;
    u32 defFlags = g_soundDefs[r->soundId].flags;
    u32 handle = g_soundSerial;
    // Wraps to 1 and skips 0, since soundIsActive and soundIsHeld take handles below 1 as no
    // sound.
    g_soundSerial = g_soundSerial >= SOUNDHANDLE_SERIAL ? 1 : g_soundSerial + 1;
    if (defFlags & SOUNDDEF_SPEECH) handle |= SOUNDHANDLE_SPEECH;
    if (defFlags & SOUNDDEF_HANDLE_400) handle |= SOUNDHANDLE_400;
    if (defFlags & SOUNDDEF_SCRIPT) handle |= SOUNDHANDLE_SCRIPT;
    if (r->delay) handle |= SOUNDHANDLE_DEFERRED;
    if (defFlags & SOUNDDEF_LOOPED) handle |= SOUNDHANDLE_LOOPED;
    if (handle & SOUNDHANDLE_LOOPED) r->flags |= 0x20;
    else if (bossIsFastForwarding()) return -1;
    SoundHandle h = static_cast<SoundHandle>(handle);
    if (handle & SOUNDHANDLE_DEFERRED) return soundDeferredInsert(r, h);
    return soundVoiceStart(r, h) == 0 ? h : -1;
}

// A waiting entry is cancelled before it gets a voice. The voice stop at the end is needed for
// deferred sounds too, because a one-shot that has started plays under this same handle after its
// entry is freed.
void soundStop(SoundHandle handle) {
    if (soundIsDeferred(handle)) {
        for (SoundDeferred& e : g_soundDeferred) {
            if (e.state == SOUND_DEFERRED_FREE || e.handle != static_cast<u32>(handle)) continue;
            if (e.state == SOUND_DEFERRED_LOOPING) soundVoiceStop(static_cast<SoundHandle>(e.voiceHandle));
            e.state = SOUND_DEFERRED_DONE;
        }
    }
    soundVoiceStop(handle);
}

u32 soundIsActive(SoundHandle handle) {
    if (handle < 1) return 0;
    if (soundIsDeferred(handle)) {
        if (SoundDeferred* e = soundDeferredFind(handle)) {
            // Waiting, due and just finished entries count as active, so a caller does not take a
            // delayed sound for one that has ended. For a looping entry the voice decides.
            if (e->state != SOUND_DEFERRED_LOOPING) return 1;
        }
    }
    return soundVoiceExists(handle);
}

u32 soundIsHeld(SoundHandle handle) {
    if (handle < 1) return 0;
    if (soundIsDeferred(handle)) {
        SoundDeferred* e = soundDeferredFind(handle);
        if (e && e->state == SOUND_DEFERRED_WAITING) return 0;
    }
    return soundVoiceIsHeld(handle);
}

// A pitch of 0 holds the sound at its start until soundUnpause or soundStartHeld sets the pitch to
// 1.
SoundHandle soundPrepare(i32 id) {
    f32 pitch = 0.0f, volume = 1.0f;
    return soundPlayWith(id, 0, &volume, nullptr, &pitch, nullptr);
}

void soundUnpause(SoundHandle handle) {
    // During a fast-forward a held sound is ended, not released.
    if (bossIsFastForwarding()) soundStop(handle);
    else soundSetPitch(handle, 1.0f);
}

void soundStartHeld(SoundHandle handle, const Vector3* position, f32 volumeFactor, f32 range, f32 minVolume) {
    if (bossIsFastForwarding()) {
        soundStop(handle);
        return;
    }
    soundVoiceSetPositional(handle, 1);
    soundSetPosVolume(handle, position, volumeFactor);
    soundVoiceSetRange(handle, range);
    // Comes after place, volume and range, so the sound is not released with the old ones.
    soundSetPitch(handle, 1.0f);
    soundVoiceSetMinVolume(handle, minVolume);
}

// Lasts until soundLevelReset or soundLevelRestart sets the mode back to 0.
void soundSetUiOnly() { g_soundMode |= SOUND_MODE_UI_ONLY; }

const char* soundGetName(i32) { return ""; }

f32 soundGetLength(i32 id) {
    if (id < 0 || id >= SOUND_DEF_COUNT) return 0.0f;
    u32 rate = soundDefRate(id);
    if (rate == 0) return 0.0f;
    u32 channels = (g_soundDefs[id].flags & SOUNDDEF_STEREO) ? 2 : 1;
    // Samples are two bytes, so 88200 bytes at a rate of 22050 last 2 seconds in mono and 1 in
    // stereo.
    return static_cast<f32>(static_cast<f64>(g_soundDefs[id].sampleBytes) / (2.0 * rate * channels));
}

void soundSetPosition(SoundHandle handle, const Vector3* position) { soundVoiceSetPosition(handle, position); }
void soundSetRange(SoundHandle handle, f32 range) { soundVoiceSetRange(handle, range); }
void soundSetMinVolume(SoundHandle handle, f32 value) { soundVoiceSetMinVolume(handle, value); }
void soundSetPositional(SoundHandle handle, i32 positional) { soundVoiceSetPositional(handle, positional); }
void soundStopAll() { soundVoiceStopAll(); }

void soundPauseAll() {
    g_soundMode |= SOUND_MODE_PAUSED;
    soundVoicePauseAll();
    if (vmCutscenePausesMusic()) musicPause();
}

void soundResumeAll() {
    g_soundMode &= ~SOUND_MODE_PAUSED;
    // In interface-only mode the paused bit is cleared, but voices and music are not resumed.
    if (g_soundMode & SOUND_MODE_UI_ONLY) return;
    soundVoiceResumeAll();
    if (vmCutscenePausesMusic()) musicResume();
}

void soundInit() { soundVoicesInit(); }

void soundLevelReset() {
    g_soundMode = 0;
    g_soundBlocked = 0;
    vmSoundState = 0;
    soundSamplesReset();
    soundPropLoopsClear();
}

// Keeps the samples and the objects' loop handles that soundLevelReset drops.
void soundLevelRestart() {
    g_soundMode = 0;
    g_soundBlocked = 0;
    vmSoundState = 0;
}

// A game-flow game loads only for the level it names.
void soundPreload() {
    const GameSetup& s = g_gameSetupCurrent;
    // A storyLevel of -1 names no level, so the definitions are loaded.
    if ((s.flags & GAMESETUP_FLAG_CUTSCENE) && s.storyLevel != -1 && s.storyLevel != s.level) return;
    soundDefsLoad();
}

void soundTick() {
    soundDeferredTick();
    soundVoiceUpdate();
    f32 loudness = soundEffectsLoudness() * 0.00005f;
    // Fader 3 is the duck fader. The cap keeps its target at 0.5 or above: a loudness of 4000
    // would give 0.8, and the 0 returned here gives 1.
    musicFadeTo(3, 1.0f - std::min(loudness, 0.5f), 0.05f);
}

void soundLevelEnd() {
    // Clears the waiting sounds so that they do not start in the next level.
    for (SoundDeferred& e : g_soundDeferred) e = {};
    s_deferredCursor = 0;
    soundVoiceLevelEnd(g_gameRestart ? 1 : 0);
    g_soundBlocked = 1;
}

SoundHandle soundPlay(i32 id) {
    // The other play functions here do not record the sound.
    soundRecordPlay(id);
    return soundPlayWith(id, 0, nullptr, nullptr, nullptr, nullptr);
}
SoundHandle soundPlayAt(i32 id, const Vector3* p) { return soundPlayWith(id, 0, nullptr, nullptr, nullptr, p); }
SoundHandle soundPlayDelayed(i32 id, i32 delay) { return soundPlayWith(id, delay, nullptr, nullptr, nullptr, nullptr); }
SoundHandle soundPlayVol(i32 id, f32 volume) { return soundPlayWith(id, 0, &volume, nullptr, nullptr, nullptr); }
SoundHandle soundPlayVolAt(i32 id, f32 volume, const Vector3* p) { return soundPlayWith(id, 0, &volume, nullptr, nullptr, p); }
SoundHandle soundPlayDelayedAt(i32 id, i32 delay, const Vector3* p) { return soundPlayWith(id, delay, nullptr, nullptr, nullptr, p); }
SoundHandle soundPlayDelayedRangeAt(i32 id, i32 delay, f32 range, const Vector3* p) {
    return soundPlayWith(id, delay, nullptr, &range, nullptr, p);
}
SoundHandle soundPlayDelayedRangePitchAt(i32 id, i32 delay, f32 range, f32 pitch, const Vector3* p) {
    return soundPlayWith(id, delay, nullptr, &range, &pitch, p);
}
SoundHandle soundPlayRangeAt(i32 id, f32 range, const Vector3* p) { return soundPlayWith(id, 0, nullptr, &range, nullptr, p); }
SoundHandle soundPlayRangePitchAt(i32 id, f32 range, f32 pitch, const Vector3* p) {
    return soundPlayWith(id, 0, nullptr, &range, &pitch, p);
}
// Range comes before volume, against the order in the name; both are f32, so swapped arguments
// compile without complaint.
SoundHandle soundPlayVolRangeAt(i32 id, f32 range, f32 volume, const Vector3* p) {
    return soundPlayWith(id, 0, &volume, &range, nullptr, p);
}
SoundHandle soundPlayPitchAt(i32 id, f32 pitch, const Vector3* p) { return soundPlayWith(id, 0, nullptr, nullptr, &pitch, p); }
SoundHandle soundPlayPitchVol(i32 id, f32 pitch, f32 volume) { return soundPlayWith(id, 0, &volume, nullptr, &pitch, nullptr); }
