// Device meshes for models.
#pragma once
#include "core/types.h"

struct ModelHeader;

// Builds the main device mesh of a model once and, when asked, its two skinned variants.
void meshCreateForModel(ModelHeader* header, u32 wantSkinned);
