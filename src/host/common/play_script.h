// The play script test hook (ORVANE_PLAY_SCRIPT=file): a window run played from a file of
// timed input, so that a test can drive the real game in its window and get the same run every
// time. While a script is given, every presented frame counts exactly 1/60 s on the host's
// clocks (the game then steps one tick a frame however slowly the machine draws) and the sound
// is mixed by that clock rather than by an audio device; at the frames it names the script
// presses and lets go keys and mouse buttons, moves the mouse and saves screenshots.
//
// One event a line, "#" starts a comment; frame N is the moment after N presented frames:
//   N key down|up|press NAME   a key by its SDL name ("W", "Return", "Left Shift"); press is a
//                              down and an up in the same frame
//   N mouse DX DY              a relative motion of the mouse
//   N button B down|up         mouse button B (0 left, 1 right, 2 middle, 3 the first extra)
//   N shot FILE                the frame just presented saved as FILE (.png or .ppm; needs
//                              ORVANE_SCREENSHOT set, which keeps the presented frames)
// Internal to host/: the game never includes this.
#pragma once
#include "core/types.h"
#include "host/common/host_internal.h"

#include <string>

enum PlayEventKind : u32 { PLAY_KEY_DOWN, PLAY_KEY_UP, PLAY_MOUSE_MOVE, PLAY_BUTTON_DOWN, PLAY_BUTTON_UP };

struct PlayEvent {
    u32 frame;
    PlayEventKind kind;
    i32 a, b;          // key: unused; mouse: dx, dy; button: the button
    std::string key;   // the key's SDL name
};

// True when ORVANE_PLAY_SCRIPT names a script (read once; a line it cannot read is reported on
// standard error with its number and left out).
bool hostPlayScriptOn();
// The host's clocks under the script: the presented frames x 1/60 s, the same however often
// they are read within a frame; a wait on the clock within one frame still ends.
u64 hostPlayScriptClockNs(HostClockRead read);
// The next input event due once `frame` frames have been presented, taken from the script;
// false when none is due.
bool hostPlayScriptNextInput(u32 frame, PlayEvent* out);
// Called after each present: saves the shots the script names for this frame.
void hostPlayScriptFramePresented(u32 frame, bool (*save)(const char* path));
