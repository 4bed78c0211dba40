// Animation groups: fixed weighted lists of animations that characters pick idles, deaths,
// reactions, turns and patrol variations from, the group tests, and the climb-height table.
#pragma once
#include "core/types.h"

struct PropRecord;

constexpr i32 ANIM_GROUPS = 54;            // groups 0..53
constexpr i32 ANIM_GROUP_SLOTS = 30;       // entries of a row, the terminator included
constexpr u32 ANIM_GROUP_END = 0xffffffffu;  // the id that ends a row's list

struct AnimGroupEntry {
    u32 id;
    f32 weight;
};
static_assert(sizeof(AnimGroupEntry) == 8);

struct AnimGroup {
    AnimGroupEntry entries[ANIM_GROUP_SLOTS];
    i32 count;                             // 0 in the static data, filled by animGroupsNormalise
};
static_assert(sizeof(AnimGroup) == 244);

// Pick options.
constexpr u32 ANIMPICK_AVOID_OWN = 1;      // an entry the object plays counts 0.1
constexpr u32 ANIMPICK_AVOID_ALL = 2;      // 0.1 per active character playing the entry
constexpr u32 ANIMPICK_VARY_SPEED = 4;     // speed x (0.8 + 0.3 r)
constexpr u32 ANIMPICK_KEEP_PLAYING = 8;   // already playing it: only set the speed

AnimGroup* animGroupTable();               // ANIM_GROUPS rows
void animGroupsNormalise();                // counts and weights summing to 1, at level reset
i32 animPickFromGroup(PropRecord* object, i32 group, u32 options);  // 54 outside 0..53, 0 for an empty row
i32 animPickFromGroupSimple(PropRecord* object, i32 group);
i32 animPlayFromGroup(PropRecord* object, i32 group, f32 blend, f32* speed, u32 options);
i32 animPlayFromGroupSimple(PropRecord* object, i32 group, f32 blend, f32 speed);
i32 animIsInGroup(i32 id, i32 group);
i32 animIsPlayingGroup(PropRecord* object, i32 group);
i32 animIsInGroupCurrent(PropRecord* object, i32 group);
i32 animGroupCount(i32 group);
i32 animGroupEntry(i32 group, i32 index);  // -1 outside the row
i32 animClimbAnimForHeight(f32 height, i32 variant);
void animVariantCountersReset();
