#include "lv/lvplace.h"

// Stand-in until the descriptor rows are placed: a level without a descriptor places nothing.
void lvPlaceLevel(i32) {}
