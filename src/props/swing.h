// Swinging doors: push doors that characters shove and a spring brings back, held doors that
// follow the hand of the character walking through, vents that flip open, and the collision
// that keeps a hinged panel (held doors and cupboard doors) out of the characters.
#pragma once
#include "core/types.h"

struct DoorRecord;
struct PropRecord;
struct Vector3;

void doorPushUpdate(PropRecord* prop);
void doorHeldUpdate(DoorRecord* door, PropRecord* prop);
void doorVentUpdate(DoorRecord* door, PropRecord* prop);

// Flags for the collision beyond the door flags: the panel belongs to a cupboard.
constexpr u32 SWING_CUPBOARD = 0x1;
constexpr u32 SWING_PEEKING = 0x2;   // cupboards: a player in peek state 2 uses it
constexpr u32 SWING_SPRING_FLAGS = 0x1100;  // what cupboards pass while a player peeks

struct SwingPanel {
    PropRecord* prop;      // the door or cupboard
    DoorRecord* door;      // null for a cupboard
    PropRecord* holder;    // null when nobody holds it
    Vector3 const* panel;  // model-space vector from the pivot along the panel
    Vector3 const* pivot;  // world-space pivot
    f32 yaw;               // radians
    u32 flags;             // door flags (cupboards: 0 or SWING_SPRING_FLAGS)
    u32 kindFlags;         // SWING_CUPBOARD, SWING_PEEKING
};
// The hinged-panel collision: corrects *angle and *speed, keeps *push.
void doorHeldCollide(const SwingPanel& s, f32* angle, f32 angleAtStart, f32* speed, f32* push);
bool doorNpcNear(PropRecord* prop);
void doorHeldDamage(void* damage);

// The point `along` on a character's hand bone (left or right), in world space.
void swingHandPoint(PropRecord* chrProp, bool left, f32 along, Vector3* out);
// The progress of a character's current animation between its markers 32 and 64 (0 before,
// 1 after), and whether it lies between them; -1 without markers.
f32 swingMarkerProgress(PropRecord* chrProp, i32* inSpan);
constexpr u32 ANIM_MARKER_START = 32;
constexpr u32 ANIM_MARKER_END = 64;
