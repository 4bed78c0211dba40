// What the animation and level-prop commands share with their tests and benchmarks.
#pragma once
#include "core/types.h"

struct PropRecord;
struct AnimTrack;

// Bakes the end of the object's dominant animation into its place: a character drops to the
// floor and stands on its nearest pad, another object is placed at the target; the root
// motion then starts again from there.
void vmApplyAnimEnd(PropRecord* prop);
// Where vmApplyAnimEnd puts the object: its position moved by the animation's root travel
// on the axes the animation's flags allow, or the last root key itself.
void vmAnimEndTarget(const PropRecord* prop, const AnimTrack* track, f32 scale, f32 out[3]);
// Moves pos toward `to` by at most step: true (and pos on the point) when it arrives; a step
// that is not positive never arrives unless pos is already there.
bool vmMoveTowards(f32 pos[3], const f32 to[3], f32 step);

void vmAnimCommandsInstall();
