// The scripted animation of a character (command 30) and its form that places the character
// where the animation ends (command 32); the other animation commands call the first.
#pragma once
#include "vm/vm.h"

// Pops chr, animation (54), blend seconds (0.25; below 0 or not a number: 0.25) and speed (1.0);
// a character in the script-driven behaviour plays it and its controlling script waits for it.
void vmChrPlayAnim(lvVm* vm);
void vmChrAnimAndPlace(lvVm* vm);
