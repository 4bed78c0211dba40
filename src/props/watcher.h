// Watchers (objects of type 512): the type registration.
#pragma once
#include "core/types.h"

void propType512Make();
