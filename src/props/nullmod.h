// The empty object module: every entry point returns at once.
#pragma once
#include "core/types.h"

void nullmodMake();
