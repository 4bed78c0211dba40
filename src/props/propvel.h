// Moving objects: the type registration.
#pragma once
#include "core/types.h"

void propvelMake();
