// Telekinesis: the grip on the power target, the spring hold in front of the player, the push
// towards a point, the power touch of an object, and the per-type grips and their decays.
#pragma once
#include "core/maths.h"
#include "core/types.h"

struct PlayerRecord;
struct PropRecord;

constexpr u32 PSI_TK_JOINT_KEY = 0x746B5F6A;  // "tk_j"
constexpr f32 PSI_TK_GAIN = 0.0015f;          // strength per held tick
constexpr f32 PSI_TK_FULL = 0.03f;            // the strength the usual decay settles at
constexpr f32 PSI_TK_NOISE_STRONG = 0.0198f, PSI_TK_NOISE_WEAK = 0.003f;
constexpr u32 PSI_TK_NOISE_LOUD = 0x10000, PSI_TK_NOISE_QUIET = 0x8000;
constexpr f32 PSI_TK_NOISE_RADIUS = 10.0f, PSI_TK_NOISE_SECONDS = 5.0f;
constexpr i32 PSI_TK_SLOT_DECAY = 6;          // the per-prop callback slot of the decay

// One frame of the spring hold of an object's motion body at the hold point.
void psiTkHoldProp(PropRecord* object);
// Pushes the object's motion body towards a point (flags bit 0x01: wake it flagged).
void psiTkMovePropTo(PropRecord* object, const Vector3* point, u32 flags, f32 speed);
void psiPropTouch(PropRecord* object, PropRecord* toucher);
void psiPropTouchStamp(PropRecord* object, PropRecord* toucher, i32 mode);
u32 psiTkIsAtFullStrength(const PropRecord* object);
// The nearest AI character within the cone (cosine) and range from a point along a direction.
PropRecord* psiTkFindAimTarget(const Vector3* from, const Vector3* dir, f32 range, f32 cosine);
void psiTkPostNoise(PropRecord* object, u32 active);
// A door the power may take and push: a held door (kind 20) that is not LOCKED.
bool psiTkDoorMovable(const PropRecord* object);

// The grips by type; each installs its decay in slot 6 when the slot is empty.
void psiTkGrabProp(PropRecord* object);
void psiTkGrabBody(PropRecord* object);
void psiTkGrabPickup(PropRecord* object);
void psiTkGrabWatcher(PropRecord* object);
// The owner's look (first person) or stick pushes the door.
void psiTkGrabDoor(PropRecord* object, const PlayerRecord* owner);
void psiTkGrabSwitch(PropRecord* object);
// The decays (slot 6, every frame after the grip ended; each removes itself at strength 0).
void psiTkWobbleProp(PropRecord* object, i32 arg);
void psiTkDecayBody(PropRecord* object, i32 arg);
void psiTkDecayPickup(PropRecord* object, i32 arg);
void psiTkDecayWatcher(PropRecord* object, i32 arg);
void psiTkDecayDoor(PropRecord* object, i32 arg);
void psiTkDecaySwitch(PropRecord* object, i32 arg);
// Frees the "tk_j" joint when one exists.
void psiTkFreeJoint();
