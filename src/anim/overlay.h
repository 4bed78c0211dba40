// The upper-body layer: a second animation played on a subset of the bones over the two body
// tracks (arms reloading or signalling while the legs walk), with its own two tracks for a
// crossfade, a bone mask per track and a weight that fades in and out. Only rotations are
// blended; positions are never touched.
#pragma once
#include "core/types.h"

struct PropRecord;
struct ModelInstance;
struct Quaternion;

// OverlayLayer::state
constexpr u32 OVERLAY_OFF = 1;
constexpr u32 OVERLAY_FADING_IN = 2;
constexpr u32 OVERLAY_ON = 4;
constexpr u32 OVERLAY_FADING_OUT = 8;

// animPlayOverlay options.
constexpr u32 OVERLAY_LEAD_AFTER_END = 1;   // keep the end lead positive: fade out after the end
constexpr u32 OVERLAY_BLEND_FROM_LEAD = 2;  // reuse |end lead| as the blend when something plays
constexpr u32 OVERLAY_FROM_BODY_BLEND = 4;  // take the layer over from a running body blend

// The bones an animation plays on when its caller gives no mask; 0 for most ids.
u32 animOverlayBoneMask(i32 id);

// 1 when started; 0 when refused (mask or id 0, not loaded, or a bit-3 overlay holds the layer).
i32 animPlayOverlay(ModelInstance* instance, i32 id, u32 mask, f32 blend, f32 endLead, f32 speed, u32 options);
i32 animPlayOverlayMasked(ModelInstance* instance, i32 id, f32 blend, f32 endLead);
void animSetOverlayBlend(ModelInstance* instance, u32 direction, f32 seconds);  // 4 in, other out
void animOverlayStop(ModelInstance* instance, i32 id, f32 seconds);
void animOverlayDrop(ModelInstance* instance, i32 id);

// Queries.
i32 animOverlayIsPlaying(PropRecord* object, i32 id);
i32 animOverlayCurrentIs(PropRecord* object, i32 id);
i32 animOverlayIsCurrent(const ModelInstance* instance, i32 id);  // held and being left
i32 animOverlayHasFlags(PropRecord* object, u32 low, u32 high);
i32 animOverlayCurrentHasFlags(PropRecord* object, u32 low, u32 high);
void animOverlaySetSpeed(ModelInstance* instance, f32 speed);
f32 animOverlayGetSpeed(const ModelInstance* instance);
u32 animOverlayActiveMask(const ModelInstance* instance);
i32 animOverlayIsPlayingGroup(PropRecord* object, i32 group);
i32 animOverlayIsCrossfading(const ModelInstance* instance);

// The update's calls (declared for it in anim/animlayers.h).
i32 animOverlayIsOff(const ModelInstance* instance);
void animOverlayAdvance(ModelInstance* instance);
void animOverlayApply(ModelInstance* instance, Quaternion* rotation, i32 bone);
