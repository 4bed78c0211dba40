// The scripted animation of a character: command 30's body, shared with the commands that
// place a character by its animation, and the animation each character's scripts last played.
#pragma once
#include "core/types.h"

struct lvVm;
struct PropRecord;

constexpr u32 VM_CHR_STEP_SCRIPTED_ANIM = 0x200;
constexpr i32 VM_DEFAULT_ANIM = 54;
constexpr f32 VM_DEFAULT_BLEND = 0.25f;

// Pops chr, anim (54), blend seconds (0.25; negative or not a number: 0.25) and speed (1.0; not
// a number: 1.0) and plays the animation on a character in the script-driven behaviour; the
// character's current script then waits for its end.
void vmChrPlayAnim(lvVm* vm);
// The same on a character already popped.
void vmChrStartScriptedAnim(PropRecord* chr, i32 anim, f32 blend, f32 speed);
// Remembers anim as the character's scripted animation, stops its scripted action, adds step
// bit 0x200 and makes its current script wait for the animation's end.
void vmChrMarkScriptedAnim(PropRecord* chr, i32 anim);
// The animation a character's scripts last played on it (its scripted-animation word), 0 none.
i32 vmChrScriptedAnim(const PropRecord* chr);
void vmChrSetScriptedAnim(const PropRecord* chr, i32 anim);
// A blend time as the commands take it: negative or not a number gives 0.25.
f32 vmBlendTime(f32 blend);
// Command 32: command 30, then the options: bit 16 puts the character on its nearest pad where
// the animation ends, bits 2/4/8 turn it by 180/90/270, bit 1 marks the placement.
void vmChrAnimAndPlace(lvVm* vm);
