// What the hit reactions ask of the fighting and reaction behaviours.
#pragma once
#include "core/types.h"

struct ChrRecord;
struct PropRecord;

constexpr i32 AI_STYLE_HAND_TO_HAND = 1, AI_STYLE_RANGED = 2, AI_STYLE_EVASIVE = 4;

// The character's fighting style: 1 hand-to-hand, 2 ranged, 4 evasive.
i32 aiGetFightStyle(PropRecord* object);
// 1 when the character may be knocked into a hit reaction now.
i32 aiCanReact(ChrRecord* chr);
