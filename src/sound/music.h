// Music: twelve slots per level under seven faders, switched or crossfaded on the music
// source; and the small services that keep sounds alive across frames: place and object
// loops, script volume ramps, the fade-out list, and the (empty) swirl-field list.
#pragma once
#include "core/ptr32.h"
#include "core/types.h"
#include "sound/sound.h"

// ---- Music ------------------------------------------------------------------------------
constexpr i32 MUSIC_SLOTS = 12;
constexpr i32 MUSIC_TRACKS = 65;
constexpr i32 MUSIC_TABLE_ROWS = 33;
constexpr i32 MUSIC_FADERS = 7;
constexpr const char* MUSIC_PAK = "pak/musicq7.pak";

// Fader roles.
constexpr i32 MUSIC_FADER_SETTINGS = 0;
constexpr i32 MUSIC_FADER_LEVEL = 1;
constexpr i32 MUSIC_FADER_POWER = 2;
constexpr i32 MUSIC_FADER_DUCK = 3;
constexpr i32 MUSIC_FADER_CROSSFADE = 4;
constexpr i32 MUSIC_FADER_ONEOFF = 5;
constexpr i32 MUSIC_FADER_SCRIPT = 6;

struct MusicFader {  // 16 bytes
    f32 target;
    f32 current;
    f32 rate;        // per tick; -1 idle
    u32 rising;
};
static_assert(sizeof(MusicFader) == 16);

struct MusicState {
    i32 requested;
    i32 current;
    i32 pending;        // becomes current when the crossfade reaches silence
    u32 switchNow;      // play the current slot at the next tick
    i32 resend;         // frames the master volume is sent again
    u32 paused;
    f32 lastMaster;
    f32 inRate;         // of the crossfade under way
    SoundHandle oneOff; // -1 none
    u32 emptyMask;      // bit s: slot s has no track
};

extern const char* const g_musicTrackNames[MUSIC_TRACKS];
extern const i32 g_musicTable[MUSIC_TABLE_ROWS][MUSIC_SLOTS];
extern MusicFader g_musicFaders[MUSIC_FADERS];
extern MusicState g_music;

void musicInit();           // start-up
void musicReset();          // level reset: the pak, the output and the level's slots
void musicRestartAfter();
void tablesMusicReset();
void musicUpdate();         // the music tick: faders, master volume, the fade-out list
void musicPlayNow(i32 slot);
void musicPlayTrack(i32 track);  // a track of the level's music table from its start (0: the front end's)
void musicRequest(i32 slot, u32 immediate);
void musicCrossfade(i32 slot, f32 outRate, f32 inRate);
void musicRequestCrossfade(i32 slot, f32 outRate, f32 inRate);  // also makes it the request
u32 musicFadeTo(i32 fader, f32 target, f32 ratePerTick);        // 1 when it rises
void musicPause();
void musicResume();
void musicSetMasterVolume(f32 percent);
u32 musicIsPlaying(i32 slot);
void musicOneOffStart(i32 soundId, SoundHandle held);
void musicOneOffEnd(u32 stopNow);
// The scripts' names of the same: the music cue is the one-off sound, and a track is ready once
// it is the current slot and plays.
inline void musicEndCue(u32 immediate) { musicOneOffEnd(immediate); }
inline u32 musicIsTrackReady(i32 track) { return musicIsPlaying(track); }
void musicSettingsChanged(f32 rate);
u32 musicIsDisabled();      // always 0 here
struct SaveContext;
// The checkpoint section: the requested slot (4 bytes); a restore plays it.
void musicSyncCheckpoint(SaveContext* ctx);
void musicPreloadLevelTable(i32 level);  // the level's rows of the music tables

// ---- Fade-outs, loops and ramps ---------------------------------------------------------
constexpr i32 SOUND_FADEOUT_COUNT = 10;
constexpr u32 PROP_FLAG_LOOP_SOUND = 64;  // an object's looping sound plays

struct SoundFadeOut {  // 28 bytes
    SoundHandle handle;  // -1 free
    f32 volume;          // 0..1
    f32 fall;            // per tick
    u16 hasPosition;
    u16 pad;
    f32 position[3];
};
static_assert(sizeof(SoundFadeOut) == 28);

extern SoundFadeOut g_soundFadeOuts[SOUND_FADEOUT_COUNT];

// Takes the sound over and fades it out (the handle becomes -1); a handle already fading
// only changes its fall and keeps the caller's handle.
void soundFadeOut(SoundHandle* handle, f32 volume, f32 fallPerTick, const Vector3* position);
void soundFadeOutTick();
void soundFadeOutClear();

// 1 when the request's position is within its range of the nearest listener point.
u32 soundRequestAudible(const SoundRequest* request);
// Keeps a sound playing at a place while a listener is in range.
void soundLoopAtPos(SoundHandle* handle, const Vector3* position, i32 soundId, f32 volumeFactor, f32 range, u32 looped);
struct PropRecord;
// The same on an object's looping-sound word at its position: 1 (and the object's flag 64)
// while the sound runs.
u32 soundPropLoopUpdate(PropRecord* prop, i32 soundId, f32 volumeFactor, f32 range);
u32 soundPropLoopUpdateOnce(PropRecord* prop, i32 soundId, f32 volumeFactor, f32 range);
SoundHandle* soundPropLoopHandle(PropRecord* prop);  // the object's looping-sound word
void soundPropLoopsClear();
// Moves a script sound's volume toward target (0..1) by the rates per tick; starts it at
// 0.01 and stops it below.
void soundLoopFade(SoundHandle* handle, i32 soundId, f32 target, f32 risePerTick, f32 fallPerTick, f32* current);

// ---- Swirl fields -----------------------------------------------------------------------
constexpr i32 SOUND_SWIRL_COUNT = 10;

struct SoundSwirl {  // 32 bytes
    f32 x, y, z;
    f32 swirl;
    f32 pull;
    f32 radius;
    u32 inUse;
    Ptr32<SoundSwirl> next;
};
static_assert(sizeof(SoundSwirl) == 32);

extern SoundSwirl g_soundSwirls[SOUND_SWIRL_COUNT];
extern Ptr32<SoundSwirl> g_soundSwirlHead;  // in order of allocation; nothing allocates

void soundSwirlSample(const Vector3* point, Vector3* out);
