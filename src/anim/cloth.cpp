#include "anim/cloth.h"

// Stand-ins until cloth simulates: no cloth exists.
void clothLevelReset() {}
void clothLevelRestart() {}
void clothPreload() {}
void clothReset() {}
void clothPushSegment(const Vector3*, const Vector3*) {}
