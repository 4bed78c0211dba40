// Texture table and render textures.
#pragma once
#include "core/types.h"

void emRecreateRenderTextures();
void emReleaseRenderTextures();
void emLevelEnd();

// Textures by 24-bit id ("textures/%06x.dds") and by file name; the new index (or -1)
// goes through `out`. `description` is the caller's texture record, or null.
void emLoadTextureDds(i32 id, const void* description, i32* out);
void emLoadTextureFile(const char* name, const void* description, i32* out);
