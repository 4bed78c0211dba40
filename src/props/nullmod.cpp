#include "props/nullmod.h"

// The module does nothing in this program; its start-up keeps its place.
void nullmodMake() {}
