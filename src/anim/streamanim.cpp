#include "anim/streamanim.h"

// Stand-ins until animations stream: no request is ever active.
void streamanimReset() {}
void streamanimRestart() {}
void streamanimUpdate() {}
void streamAnimFlush() {}
