// Level start and end sequence: the frame driver runs cpuMainInit before a level's first
// frame and cpuMainEnd after its last.
#pragma once

void cpuMainInit();
void cpuMainEnd();
