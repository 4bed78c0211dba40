/*
 * Defines the invert-look option, which starts clear.
 */
#include "frontend/optlook.h"

u32 optInvertLook = 0;
