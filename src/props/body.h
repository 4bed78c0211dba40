// Dead bodies: the type registration.
#pragma once
#include "core/types.h"

void bodyInit();   // the body type's registrations (none yet)
void bodyMake();   // the start-up list's step: bodyInit
