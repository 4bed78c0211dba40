#include "props/propfragment.h"

// Stand-ins until break pieces exist: a definition has none.
void propPreloadBreakPieces(i32) {}
void propPieceCreate(PropRecord*, i32) {}
