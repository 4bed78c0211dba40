#include "props/glint.h"

// Stand-in until glints are built.
void glintSpawn(PropRecord*) {}
