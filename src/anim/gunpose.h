// The gun-pose layer and aiming: a character holding a gun keeps its arms and upper spine in a
// weapon pose taken from an aim grid (keys c + 10 r: yaw -90 + 20 c, pitch -90 + 20 r), blended
// from the four keys around its aim angles. A master weight fades the layer in and out; a pose
// crossfade changes weapon poses or plays a short pulse (a recoil).
#pragma once
#include "anim/animlayers.h"  // the update's calls: advance, tick mask, weight, sample, aim
#include "core/types.h"

struct PropRecord;
struct ModelInstance;
struct GunPoseLayer;

// GunPoseLayer::masterFlags
constexpr u32 GUNPOSE_OFF = 1;
constexpr u32 GUNPOSE_ON = 2;
constexpr u32 GUNPOSE_FADING_IN = 4;
constexpr u32 GUNPOSE_FADING_OUT = 8;
constexpr u32 GUNPOSE_AIM_RESOLVED = 0x10;
// GunPoseLayer::poseState
constexpr u32 GUNPOSE_POSE_NONE = 1;
constexpr u32 GUNPOSE_PULSE_RISING = 2;
constexpr u32 GUNPOSE_PULSE_FALLING = 4;
constexpr u32 GUNPOSE_CROSSFADE = 8;
// animBlendGunPose directions.
constexpr i32 GUNPOSE_IN = 2;
constexpr i32 GUNPOSE_OUT = 1;

constexpr f32 GUNPOSE_NO_ANGLE = -999.0f;   // smoothed angles and heading: take the target at once
constexpr i32 GUNPOSE_HEAD_ONLY = 624;      // the narrow grid (60 degrees each way)
constexpr i32 GUNPOSE_TWO_HANDED_LOW = 602;
constexpr i32 GUNPOSE_GROUP = 51;           // the default poses' group

void animBlendGunPose(ModelInstance* instance, i32 direction, f32 seconds);
void animGunPoseBlend(ModelInstance* instance, i32 direction, f32 seconds, i32 id);  // id -1: the current tracks
void animGunPoseChoose(ModelInstance* instance, i32 id, f32 seconds);
void animGunPoseSet(GunPoseLayer* layer, u32 mask, u32 anim);
void animGunPoseCrossfade(GunPoseLayer* layer, u32 anim, u32 mask, f32 seconds);
void animGunPosePulse(GunPoseLayer* layer, u32 anim, f32 seconds);
i32 animGunPoseHasFlags(PropRecord* object, u32 low, u32 high);
void animGunPoseRefreshAll();

// The grid cell of the layer's smoothed angles: columns and rows 0..9, fractions 0..1.
struct GunPoseCell {
    i32 column, nextColumn, row, nextRow;
    f32 columnFraction, rowFraction;
};
GunPoseCell animGunPoseCell(const GunPoseLayer* layer);
