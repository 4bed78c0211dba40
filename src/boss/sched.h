// Level start and end sequence.
#pragma once

void cpuMainInit();
void cpuMainEnd();
