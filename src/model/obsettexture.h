// A model instance's own texture list entry (the screen of a terminal, the menus' render
// texture on a menu model).
#pragma once
#include "core/types.h"

struct ModelInstance;

void obSetInstanceTexture(ModelInstance* instance, i32 slot, i32 texture);
