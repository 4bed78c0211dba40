/*
 * Defines the one shared vmSoundState word, which starts at zero.
 */
#include "vm/vmskip.h"

u32 vmSoundState;
