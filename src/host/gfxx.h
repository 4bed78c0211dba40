// The extension library of the host's graphics: vertex sizes and declarations of
// vertex format codes.
#pragma once
#include "host/gfx.h"

u32 gfxxFvfVertexSize(u32 fvf);  // bytes per vertex
// Fills `out` (GFX_MAX_DECL_LENGTH elements) with the declaration of a vertex format,
// ending with GFXDECL_END.
HResult gfxxDeclaratorFromFvf(u32 fvf, GfxVertexElement* out);
