/*
 * Runs the level's music and a set of helpers that keep sound effects going across frames. A
 * request names a slot, which is either played at once or put in as pending while the crossfade
 * fader falls; musicUpdate moves the faders, starts the slot once silence is reached, and
 * multiplies the faders into one master volume for the hwmusic layer. g_music and g_musicFaders
 * hold the state these steps share, and tablesMusicReset must have read the level's row before a
 * slot can be heard. The second half works on handles owned by callers: place and object loops,
 * volume ramps, and a fade-out list that musicUpdate ticks last.
 */
#include "sound/music.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/packfile.h"
#include "core/time.h"
#include "frontend/frontend_soundopts.h"
#include "game/game.h"
#include "game/save.h"
#include "lv/lvdesc.h"
#include "platform/win32_log.h"
#include "props/prop.h"
#include "sound/hwmusic.h"
#include "sound/sounddefs.h"
#include "sound/soundwin32.h"
#include "vm/vmskip.h"

// Tracks by number; the ones the game names are at their numbers, the rest are numbered.
const char* const g_musicTrackNames[MUSIC_TRACKS] = {
    "",
    "music/blank.xbm",
    "music/ov_menu44_fx.xbm",
    "music/ov_credits4_fx.xbm",
    "music/cs_a0_start_feb11_44.xbm",
    "music/track5.xbm", "music/track6.xbm", "music/track7.xbm", "music/track8.xbm", "music/track9.xbm",
    "music/track10.xbm", "music/track11.xbm", "music/track12.xbm", "music/track13.xbm", "music/track14.xbm",
    "music/track15.xbm", "music/track16.xbm", "music/track17.xbm", "music/track18.xbm", "music/track19.xbm",
    "music/track20.xbm", "music/track21.xbm", "music/track22.xbm", "music/track23.xbm", "music/track24.xbm",
    "music/track25.xbm", "music/track26.xbm", "music/track27.xbm", "music/track28.xbm", "music/track29.xbm",
    "music/track30.xbm", "music/track31.xbm", "music/track32.xbm", "music/track33.xbm",
    "music/intro.xbm",
    "music/intro.xbm",
    "music/track36.xbm", "music/track37.xbm", "music/track38.xbm",
    "music/cs_b8_end_dec10_44.xbm",
    "music/cs_trolley_a_sep05_44.xbm",
    "music/track41.xbm", "music/track42.xbm", "music/track43.xbm",
    "music/cs_trolley_e_jan08_44.xbm",
    "music/cs_ending_feb11_44.xbm",
    "music/ov_alarm_tenescape_32_fx.xbm",
    "music/track47.xbm",
    "music/track48.xbm", "music/track49.xbm", "music/track50.xbm", "music/track51.xbm", "music/track52.xbm",
    "music/track53.xbm", "music/track54.xbm", "music/track55.xbm", "music/track56.xbm", "music/track57.xbm",
    "music/track58.xbm", "music/track59.xbm", "music/track60.xbm", "music/track61.xbm", "music/track62.xbm",
    "music/track63.xbm",
    "music/ov_asylum_revamp03_32_fx.xbm",
};

// One row per level-table row. The story rows have no music of their own yet; the menus
// and the credits have their tracks, and the sample level its theme, death and alarm.
const i32 g_musicTable[MUSIC_TABLE_ROWS][MUSIC_SLOTS] = {
    {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
    {2},               // 101, the front end: every slot loops there
    {},                // 103, the boot sequence: its movies play alone
    {3},               // 104, the credits
    {48, 0, 47, 46},   // 10, the sample level
    {},
};

MusicFader g_musicFaders[MUSIC_FADERS];
// No slot is requested, current or pending, and 0xFFF marks all twelve slots empty until
// tablesMusicReset reads the level's row.
MusicState g_music = {-1, -1, -1, 0, 0, 0, 1.0f, 0.01f, -1, 0xFFF};

namespace {

// A changed volume goes out on 25 updates in all: the first send leaves the count at 24, and 24
// repeats follow if the value stays the same.
constexpr i32 MUSIC_RESEND_FRAMES = 25;

bool musicFlowFlag() { return (g_gameSetupCurrent.flags & GAMESETUP_FLAG_CUTSCENE) != 0; }

// The option volume is divided by 16, so 8 gives 0.5; with music switched off the result is 0
// whatever the volume is.
f32 musicSettingsValue() {
    const FrontendSoundOptions* o = frontendSoundOptions();
    return o->musicOn ? static_cast<f32>(o->musicVolume) / 16.0f : 0.0f;
}

// Slot -1 means no music and is empty without a log line. The range test comes first, so the shift
// below sees 0 to 11.
bool musicSlotEmpty(i32 slot) {
    if (slot < -1 || slot >= MUSIC_SLOTS) {
        logPrintf("music slot %d out of range\n", slot);
        return true;
    }
    return slot == -1 || (g_music.emptyMask & (1u << slot)) != 0;
}

// Slots 0 to 3 loop, and on the menus level the others do too; elsewhere slot 4 and up play
// without the loop flag. An empty slot stops the source, so the previous track does not run on.
void musicPlaySlot(i32 slot) {
    u32 loop = slot < 4 || g_gameRunningLevel == LEVEL_MENUS ? 1 : 0;
    if (musicSlotEmpty(slot)) hwmusicStop();
    else hwmusicPlayIndex(slot, loop);
}

// Full level and idle: the rate of -1 makes musicFadersTick pass the fader by.
void musicFaderReset(MusicFader& f) { f = {1.0f, 1.0f, -1.0f, 0}; }

void musicSend(f32 m) {
    g_music.lastMaster = m;
    musicSetMasterVolume(m);
    --g_music.resend;
}

// Called once a fader has reached its target. At silence the crossfade fader takes whatever is
// pending at that moment, so a slot changed during the fade-out still wins, and the same fader is
// sent up again at inRate. The one-off fader pauses the music once it is fully down, and on its
// way back up it ends the one-off sound at the top.
void musicFaderArrived(i32 index, const MusicFader& f) {
    if (index == MUSIC_FADER_CROSSFADE && std::fabs(f.current) < 0.01f) {
        g_music.current = g_music.pending;
        g_music.switchNow = 1;
        musicFadeTo(MUSIC_FADER_CROSSFADE, 1.0f, g_music.inRate);
    } else if (index == MUSIC_FADER_ONEOFF) {
        if (!f.rising) {
            musicPause();
        } else {
            soundStop(g_music.oneOff);
            g_music.oneOff = -1;
        }
    }
}

void musicFadersTick() {
    // A negative frame step counts as 0, so a fader cannot run away from its target.
    f32 ticks = std::max(frameStepF, 0.0f);
    for (i32 i = 0; i < MUSIC_FADERS; ++i) {
        MusicFader& f = g_musicFaders[i];
        if (f.rate <= 0.0f) continue;
        f32 step = f.rate * ticks;
        bool arrived;
        if (f.rising) {
            f.current += step;
            arrived = f.current >= f.target;
        } else {
            f.current -= step;
            arrived = f.current <= f.target;
        }
        if (!arrived) continue;
        f.current = f.target;
        // The fader must be idle before the call below, because the crossfade case starts a new
        // fade on this same fader; clearing the rate afterwards would cancel the fade-in.
        f.rate = -1.0f;
        musicFaderArrived(i, f);
    }
}

}  // namespace

void musicInit() {
    hwmusicInit();
    for (MusicFader& f : g_musicFaders) musicFaderReset(f);
}

// The pak is opened and the output reset before tablesMusicReset loads the slots. The macro logs a
// begin and an end line around each step, so a log that stops short shows which step was running.
void musicReset() {
#define MUSIC_STEP(text, call)                                                            \
    do {                                                                                  \
        logPrintf("%s:%d begin %s\n", soundSourceName(__FILE__), __LINE__, text);         \
        call;                                                                             \
        logPrintf("%s:%d end %s\n", soundSourceName(__FILE__), __LINE__, text);           \
    } while (0)
    MUSIC_STEP("packfileOpen( MUSIC_PAK, FALSE )", packfileOpen(MUSIC_PAK, 0, MEM_LEVEL));
    MUSIC_STEP("hwmusicReset()", hwmusicReset());
    MUSIC_STEP("tablesMusicReset()", tablesMusicReset());
#undef MUSIC_STEP
}

void musicRestartAfter() { hwmusicRestart(); }

void tablesMusicReset() {
    packfileOpen(MUSIC_PAK, 0, MEM_LEVEL);
    i32 row = lvGetLevelIndex();
    // A level without a table row gets all twelve bits set, and every later play request for it
    // ends in hwmusicStop.
    if (row < 0 || row >= MUSIC_TABLE_ROWS) {
        g_music.emptyMask = (1u << MUSIC_SLOTS) - 1;
        hwmusicStop();
        return;
    }
    g_music.emptyMask = 0;
    for (i32 s = 0; s < MUSIC_SLOTS; ++s) {
        i32 track = g_musicTable[row][s];
        hwmusicLoadSlot(s, track);
        // Tracks 0 and 1 count as no music. For the row {48, 0, 47, 46} slots 0, 2 and 3 have
        // music, and slot 1 and the zero-filled slots 4 to 11 do not, which gives a mask of 0xFF2.
        if (track == 0 || track == 1) g_music.emptyMask |= 1u << s;
    }
    // Must follow the loop, because musicPlayNow looks at the mask and plays the slot just loaded.
    if (g_gameRunningLevel == LEVEL_CREDITS) musicPlayNow(0);
}

// The number is used as a slot of the level's table row, not as an index into g_musicTrackNames.
void musicPlayTrack(i32 track) { musicPlayNow(track); }

// A hard start: requested, current and pending all become the slot, so no earlier crossfade can
// still land. With the cutscene flag set the state changes but the source is left alone.
void musicPlayNow(i32 slot) {
    g_music.requested = g_music.current = g_music.pending = slot;
    g_music.lastMaster = 1.0f;
    g_music.oneOff = -1;
    g_music.resend = 0;
    g_music.switchNow = 0;
    soundFadeOutClear();
    if (!musicFlowFlag()) musicPlaySlot(slot);
    for (MusicFader& f : g_musicFaders) musicFaderReset(f);
    // All faders have just gone back to 1, so the settings fader must be aimed again. At 1.0 per
    // tick it covers its whole range within one tick.
    musicFadeTo(MUSIC_FADER_SETTINGS, musicSettingsValue(), 1.0f);
    g_music.resend = MUSIC_RESEND_FRAMES;
}

// A request made while an earlier one is still fading in only changes the pending slot. With slot
// 0 current, requesting 2 starts the fade-out; requesting 3 before silence moves pending from 2 to
// 3 and returns, and the running fade ends in 3.
void musicRequest(i32 slot, u32 immediate) {
    i32 previous = g_music.requested;
    if (g_music.requested == g_music.pending) g_music.pending = slot;
    g_music.requested = slot;
    // Also taken when musicCrossfade alone has put another slot on: the request is remembered, but
    // the playing slot stays.
    if (previous != g_music.current) return;
    if (immediate) {
        g_music.current = g_music.pending = slot;
        musicPlaySlot(slot);
        musicFaderReset(g_musicFaders[MUSIC_FADER_CROSSFADE]);
        g_music.resend = MUSIC_RESEND_FRAMES;
    } else {
        musicCrossfade(slot, 0.01f, 0.01f);
    }
}

// Leaves requested as it is, so the slot can differ from what was asked for. When the slot is
// already current the fader just rises again and the track is not restarted. At a rate of 0.01 a
// full fade takes about 100 ticks each way.
void musicCrossfade(i32 slot, f32 outRate, f32 inRate) {
    g_music.inRate = inRate;
    g_music.pending = slot;
    if (slot == g_music.current) musicFadeTo(MUSIC_FADER_CROSSFADE, 1.0f, inRate);
    else musicFadeTo(MUSIC_FADER_CROSSFADE, 0.0f, outRate);
}

void musicRequestCrossfade(i32 slot, f32 outRate, f32 inRate) {
    g_music.requested = slot;
    musicCrossfade(slot, outRate, inRate);
}

u32 musicFadeTo(i32 fader, f32 target, f32 ratePerTick) {
    if (fader < 0 || fader >= MUSIC_FADERS) return 0;
    MusicFader& f = g_musicFaders[fader];
    f.target = target;
    f.rate = ratePerTick;
    // The direction is fixed here, from the present level. A target equal to that level counts as
    // falling, and the next tick lands on it at once.
    f.rising = target > f.current ? 1 : 0;
    return f.rising;
}

void musicPause() {
    g_music.paused = 1;
    hwmusicPause();
}

void musicResume() {
    g_music.paused = 0;
    hwmusicPlay();
}

void musicSetMasterVolume(f32 percent) { hwmusicSetVolume(percent * 0.01f); }

// A slot that has no track to play counts as playing, so whoever waits for it goes on.
u32 musicIsPlaying(i32 slot) {
    // A negative slot asks about whatever is current. During a crossfade the new slot answers 0
    // until the old one has faded out.
    if (slot >= 0 && slot != g_music.current) return 0;
    if (g_music.current != -1 && !hwmusicSlotHasBuffer(g_music.current)) return 1;
    return hwmusicIsPlaying();
}

// Takes either a sound to start, with held negative, or one prepared earlier. A new sound starts
// at 0.001, almost silent, and musicUpdate raises it as the music falls.
void musicOneOffStart(i32 soundId, SoundHandle held) {
    if (g_music.oneOff > 0) soundStop(g_music.oneOff);
    if (held < 0) {
        g_music.oneOff = soundPlayVol(soundId, 0.001f);
    } else {
        soundUnpause(held);
        g_music.oneOff = held;
    }
    // A refused sound has a negative handle, and then the music is not faded away for it.
    if (g_music.oneOff > 0) musicFadeTo(MUSIC_FADER_ONEOFF, 0.0f, 0.01f);
}

// The music is resumed first so that it can be heard while its fader climbs. Without stopNow the
// one-off sinks as the music rises, and musicFaderArrived stops it at the top.
void musicOneOffEnd(u32 stopNow) {
    musicResume();
    if (stopNow && g_music.oneOff > 0) {
        soundStop(g_music.oneOff);
        g_music.oneOff = -1;
    }
    musicFadeTo(MUSIC_FADER_ONEOFF, 1.0f, 0.01f);
}

void musicSettingsChanged(f32 rate) { musicFadeTo(MUSIC_FADER_SETTINGS, musicSettingsValue(), rate); }

u32 musicIsDisabled() { return 0; }

void musicSyncCheckpoint(SaveContext* ctx) {
    i32 slot = g_music.requested;
    saveSync(ctx, &g_music.requested, 4, &slot, 4);
    // Going through musicPlayNow sets current and pending along with requested, and clears fades
    // left from before the restore.
    if (ctx->mode == 0) musicPlayNow(slot);
}

void musicUpdate() {
    // Faders move before the volume is worked out, so when the crossfade lands on 0 the new slot
    // starts in this same update with a master volume of 0.
    musicFadersTick();
    const MusicFader* f = g_musicFaders;
    f32 m = 100.0f, p = 100.0f;
    // The settings fader governs slots below 4; from slot 4 up the class volume is read straight
    // instead.
    m *= g_music.current >= 4 ? soundClassVolume(-1) : f[MUSIC_FADER_SETTINGS].current;
    m *= f[MUSIC_FADER_POWER].current;
    m *= f[MUSIC_FADER_ONEOFF].current;
    // The one-off gets the opposite share: with this fader at 0.25 and the others at 1, the music
    // is sent 25 percent and the one-off 75. Settings and power do not enter into p.
    p *= 1.0f - f[MUSIC_FADER_ONEOFF].current;
    for (i32 i : {MUSIC_FADER_LEVEL, MUSIC_FADER_DUCK, MUSIC_FADER_CROSSFADE, MUSIC_FADER_SCRIPT}) {
        m *= f[i].current;
        p *= f[i].current;
    }
    if (g_music.oneOff > 0 && soundIsActive(g_music.oneOff) && !vmSkipFadeActive()) {
        i32 percent = static_cast<i32>(p);
        soundSetVolume(g_music.oneOff, percent, percent);
    }
    if (g_music.switchNow) {
        g_music.switchNow = 0;
        musicPlaySlot(g_music.current);
        g_music.resend = MUSIC_RESEND_FRAMES;
        musicSend(m);
    } else if (m != g_music.lastMaster) {
        g_music.resend = MUSIC_RESEND_FRAMES;
        musicSend(m);
    } else if (g_music.resend > 0) {
        musicSend(m);
    }
    soundFadeOutTick();
}

// The level's speech lines mark their sounds wanted.
void musicPreloadLevelTable(i32 level) { soundBuildLevelList(level); }

// ---- Loops, volume ramps and fade-outs ----------------------------------------------------

SoundFadeOut g_soundFadeOuts[SOUND_FADEOUT_COUNT] = {
    {-1, 0, 0, 0, 0, {0, 0, 0}}, {-1, 0, 0, 0, 0, {0, 0, 0}}, {-1, 0, 0, 0, 0, {0, 0, 0}}, {-1, 0, 0, 0, 0, {0, 0, 0}},
    {-1, 0, 0, 0, 0, {0, 0, 0}}, {-1, 0, 0, 0, 0, {0, 0, 0}}, {-1, 0, 0, 0, 0, {0, 0, 0}}, {-1, 0, 0, 0, 0, {0, 0, 0}},
    {-1, 0, 0, 0, 0, {0, 0, 0}}, {-1, 0, 0, 0, 0, {0, 0, 0}},
};
SoundSwirl g_soundSwirls[SOUND_SWIRL_COUNT];
Ptr32<SoundSwirl> g_soundSwirlHead;

namespace {

// The looping-sound word of each object, by the object's array index. The object record
// keeps the object's handle next to it, so an object made later in the same slot starts
// without a sound.
struct PropLoopWord {
    u32 propHandle;
    SoundHandle handle;
};
PropLoopWord s_propLoops[PROP_MAX];

// At least 1, so fade-outs go on and finish even while gameTicks is 0.
f32 soundFrameTicks() { return gameTicks ? static_cast<f32>(gameTicks) : 1.0f; }

}  // namespace

SoundHandle* soundPropLoopHandle(PropRecord* prop) {
    u32 index = prop->handle >> PROP_HANDLE_SHIFT;
    if (index >= static_cast<u32>(PROP_MAX)) return nullptr;
    PropLoopWord& w = s_propLoops[index];
    // A stored handle that differs means the slot now belongs to another object, so the word
    // restarts at 0, which the loop code reads as not playing.
    if (w.propHandle != prop->handle) w = {prop->handle, 0};
    return &w.handle;
}

void soundPropLoopsClear() {
    for (PropLoopWord& w : s_propLoops) w = {};
}

// The volume is where the fall begins, so it should match how loud the sound is now, or the first
// tick will jump.
void soundFadeOut(SoundHandle* handle, f32 volume, f32 fallPerTick, const Vector3* position) {
    if (*handle < 0) return;
    for (SoundFadeOut& e : g_soundFadeOuts) {
        if (e.handle == *handle) {
            e.fall = fallPerTick;
            return;
        }
    }
    for (i32 i = SOUND_FADEOUT_COUNT - 1; i >= 0; --i) {
        SoundFadeOut& e = g_soundFadeOuts[i];
        if (e.handle != -1) continue;
        e = {*handle, volume, fallPerTick, 0, 0, {0, 0, 0}};
        if (position) {
            e.hasPosition = 1;
            e.position[0] = position->x;
            e.position[1] = position->y;
            e.position[2] = position->z;
        }
        *handle = -1;
        return;
    }
    // With all ten entries taken the sound is cut off at once, since nothing would be left to end
    // it.
    soundStop(*handle);
    *handle = -1;
}

// A sound that ended by itself gives up its entry before any setter is called. From 0.5 with a
// fall of 0.01 and 2 ticks a frame, the fade lasts about 25 frames. A placed sound stays at the
// position recorded when the fade began.
void soundFadeOutTick() {
    f32 ticks = soundFrameTicks();
    for (SoundFadeOut& e : g_soundFadeOuts) {
        if (e.handle == -1) continue;
        e.volume -= e.fall * ticks;
        if (!soundIsActive(e.handle)) {
            e.handle = -1;
        } else if (e.volume <= 0.0f) {
            soundStop(e.handle);
            e.handle = -1;
        } else if (e.hasPosition) {
            Vector3 p = {e.position[0], e.position[1], e.position[2]};
            soundSetPosVolume(e.handle, &p, e.volume);
        } else {
            i32 percent = static_cast<i32>(e.volume * 100.0f);
            soundSetVolume(e.handle, percent, percent);
        }
    }
}

// Forgets the entries without stopping their sounds.
void soundFadeOutClear() {
    for (SoundFadeOut& e : g_soundFadeOuts) e.handle = -1;
}

u32 soundRequestAudible(const SoundRequest* request) {
    Vector3 p = {request->position[0], request->position[1], request->position[2]};
    Vector3 l;
    soundNearestListenerPos(&p, &l);
    f32 dx = p.x - l.x, dy = p.y - l.y, dz = p.z - l.z;
    // Comparing squares avoids a root. The test is strict: 9 and 12 units away on two axes make
    // 225, which is not within a range of 15.
    return dx * dx + dy * dy + dz * dz < request->range * request->range ? 1 : 0;
}

void soundLoopAtPos(SoundHandle* handle, const Vector3* position, i32 soundId, f32 volumeFactor, f32 range, u32 looped) {
    // While game time stands still the sound is neither started, moved nor stopped.
    if (gameTicks == 0) return;
    SoundRequest r;
    soundRequestInit(&r);
    r.soundId = soundId;
    r.volumeFactor = volumeFactor;
    r.position[0] = position->x;
    r.position[1] = position->y;
    r.position[2] = position->z;
    r.positional = 1;
    r.range = range;
    if (!looped) r.flags &= ~0x10u;
    if (soundRequestAudible(&r)) {
        // Zero and negative handles both mean not playing, so a refused start is tried again on
        // the next call.
        if (*handle > 0) {
            soundSetRange(*handle, range);
            soundSetPosVolume(*handle, position, volumeFactor);
        } else {
            *handle = soundRequestPlay(&r);
        }
    } else if (*handle > 0) {
        soundStop(*handle);
        *handle = -1;
    }
}

namespace {

u32 soundPropLoop(PropRecord* prop, i32 soundId, f32 volumeFactor, f32 range, u32 looped) {
    SoundHandle* handle = soundPropLoopHandle(prop);
    if (!handle) return 0;
    Vector3 p = {prop->position[0], prop->position[1], prop->position[2]};
    soundLoopAtPos(handle, &p, soundId, volumeFactor, range, looped);
    if (*handle <= 0) return 0;
    prop->flags |= PROP_FLAG_LOOP_SOUND;
    return 1;
}

}  // namespace

u32 soundPropLoopUpdate(PropRecord* prop, i32 soundId, f32 volumeFactor, f32 range) {
    return soundPropLoop(prop, soundId, volumeFactor, range, 1);
}

// The handle stays positive after the sound has run out, so it is not started again here until the
// object has been out of range and come back.
u32 soundPropLoopUpdateOnce(PropRecord* prop, i32 soundId, f32 volumeFactor, f32 range) {
    return soundPropLoop(prop, soundId, volumeFactor, range, 0);
}

// Without a current value to carry the ramp the sound goes straight to its target.
void soundLoopFade(SoundHandle* handle, i32 soundId, f32 target, f32 risePerTick, f32 fallPerTick, f32* current) {
    target = std::clamp(target, 0.0f, 1.0f);
    f32 v = target;
    if (current) {
        f32 ticks = static_cast<f32>(gameTicks);
        // Tries the rise first, and the fall if the rise would reach the target. With a target of
        // 0.8 and steps of 0.1, 0.5 becomes 0.6; 0.75 would pass it, and falling from there lands
        // below, so it becomes 0.8; 1.0 becomes 0.9. Both rates must be positive for this to work.
        v = *current + risePerTick * ticks;
        if (v < target) {
            *current = v;
        } else {
            v = *current - fallPerTick * ticks;
            *current = v <= target ? target : v;
        }
        v = *current;
    }
    // Here a negative handle means not playing, so callers must start with -1 and not 0.
    if (*handle < 0) {
        if (v >= 0.01f) *handle = soundPlayVol(soundId, v);
        return;
    }
    if (v < 0.01f) {
        soundStop(*handle);
        *handle = -1;
        return;
    }
    if (!vmSkipFadeActive()) {
        i32 percent = static_cast<i32>(v * 100.0f);
        soundSetVolume(*handle, percent, percent);
    }
}

// Every active field within its radius of the point on the ground plane turns the point
// around its centre and pulls it in; nothing in the game makes a field.
void soundSwirlSample(const Vector3* point, Vector3* out) {
    *out = {0.0f, 0.0f, 0.0f};
    for (SoundSwirl* s = g_soundSwirlHead; s; s = s->next) {
        if (!s->inUse) continue;
        f32 dx = s->x - point->x, dz = s->z - point->z;
        f32 d2 = dx * dx + dz * dz;
        // The centre itself is left out, because the distance is divided by below.
        if (d2 >= s->radius * s->radius || d2 <= 0.0f) continue;
        f32 d = std::sqrt(d2);
        f32 falloff = 1.0f - d / s->radius;
        // (dx, dz) / d points to the centre and (-dz, dx) / d across it. Halfway out in a radius
        // of 10 the falloff is 0.5, so a centre straight along x adds half the pull to x and half
        // the swirl to z.
        out->x += (-dz / d * s->swirl + dx / d * s->pull) * falloff;
        out->z += (dx / d * s->swirl + dz / d * s->pull) * falloff;
    }
}
