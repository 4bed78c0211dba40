// Dead bodies: the type registration.
#pragma once
#include "core/types.h"

void bodyMake();
