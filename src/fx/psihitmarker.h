// The power hit marker: a short-lived shimmering shell on the character that a shot or blow
// landed on, bulging towards the side that was hit. One marker at a time; a new hit replaces it.
#pragma once
#include "core/maths.h"
#include "core/types.h"

struct PropRecord;

struct PsiHitMarker {  // 24 bytes
    u32 handle;                      // the marked character's object handle, 0 none
    Vector3 offset;                  // unit direction centre -> hit, times the character's scale
    f32 timer;                       // 0 .. 2.0 over one second
    u32 active;                      // bit 0 while the marker lives
};
static_assert(sizeof(PsiHitMarker) == 24);

extern PsiHitMarker fxPsiHitMarker;
extern i32 fxPsiHitMarkerCount;      // 0 or 1: the marker is drawn

// The projectile code's hook after a hit point was set (nothing is done with it).
void fxPsiHitPointHook(PropRecord* chr, const Vector3* position, u32 extra);
void fxPsiHitMarkerReset();
void fxPsiHitMarkerUpdate(f32 seconds);
void fxPsiHitMarkerDraw();
