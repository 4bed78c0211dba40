// Bodies left by characters as they die: what the character code calls, and a hook by which
// a test hears of each request.
#pragma once
#include "props/body.h"

typedef void (*BodyCreateListener)(PropRecord* chrProp);
void bodyCreateSetListenerForTests(BodyCreateListener fn);
