#include "props/propfragment.h"

// Stand-ins until break pieces and sound ranges exist: a definition has none.
void propPreloadDefSounds(i32) {}
void propPreloadBreakPieces(i32) {}
void propPieceCreate(PropRecord*, i32) {}
