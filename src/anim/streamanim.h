// Streamed animation service.
#pragma once
#include "core/types.h"

void streamanimReset();
void streamanimRestart();
void streamanimUpdate();
void streamAnimFlush();
