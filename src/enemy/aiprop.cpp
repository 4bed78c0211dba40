#include "enemy/aiprop.h"

// Stand-ins until events keep their source and characters keep targets.
void eventReleaseAllFrom(PropRecord*) {}
void aiRetargetFrom(PropRecord*) {}
