// The cutscene animation stream.
#pragma once
#include "core/types.h"

void csanimCloseStream();
