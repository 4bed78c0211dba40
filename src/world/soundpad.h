// Sound pads: circles and rotated rectangles on the floor whose sound plays, fading over a
// margin, while the active player stands in them; switch pads across corridors turn linked
// sound pads on and off. Read from "host0:pad/soundpaddata/level%d.s" at each reset.
#pragma once
#include "core/types.h"

constexpr i32 SOUNDPAD_MAX_SOUND = 1000;
constexpr i32 SOUNDPAD_MAX_SWITCH = 1000;
constexpr i32 SOUNDPAD_MAX_SWITCH2SOUND = 500;
constexpr i32 SOUNDPAD_MAX_SWITCH2SWITCH = 1000;

constexpr u32 SOUNDPAD_PLAYING = 0x1;
constexpr u32 SOUNDPAD_SWITCHED = 0x2;
constexpr u32 SOUNDPAD_RECT = 0x4;
constexpr u32 SOUNDPAD_DISABLED = 0x8;
constexpr u32 SOUNDPAD_OUTSIDE = 0x10;

struct SoundPad {
    i32 extref;
    i32 voice;              // SoundHandle, -1 none
    i16 room;
    i16 sound;
    i16 env[5];
    u16 pad0;
    f32 pitch;
    f32 x, y, z;
    f32 minU, maxU, minV, maxV;
    f32 floor, roof;
    f32 radius;
    f32 roty;               // degrees
    f32 falloff;
    f32 falloffxz[4];
    u8 minVolume, maxVolume;  // percent
    u16 pad1;
    u32 flags;
    f32 volume;             // 0..1: the volume of the latest tick it played
};
static_assert(sizeof(SoundPad) == 104);

struct SwitchPad {
    i32 extref;
    i16 room;
    u16 pad0;
    f32 x, y, z;
    f32 floor, roof, radius, roty;
    u32 insideMask;         // bit p: player p is on the forward side
    u32 flags;
};
static_assert(sizeof(SwitchPad) == 44);

struct SoundPadLink {
    i16 first, second;      // -1: an end that was not found
    u8 flags;               // bit 3 disables a switch-to-sound link
    u8 pad[3];
};
static_assert(sizeof(SoundPadLink) == 8);

void soundPadReset();
void soundPadUpdate();
void soundPadStopAll();
void soundPadLevelEnd();

// Reads a sound-pad text into the arrays; 0 and no pads when it is refused (with a log line).
i32 soundPadLoadText(const char* text, u32 length);
// The per-tick check for one player (bit index) at a foot position.
void soundPadUpdateAt(const f32* pos, i32 player);

i32 soundPadCount();
i32 switchPadCount();
SoundPad* soundPadGet(i32 i);
SwitchPad* switchPadGet(i32 i);
