#include "boss/boss.h"

int bossMain(int, char**) { return 0; }
void bossFrame() {}
