#include "props/debris.h"

// Stand-ins until debris exists: a level holds none.
void debrisMake() {}
void debrisLevelReset() {}
void debrisLevelRestart() {}
void debrisLevelRestart2() {}
void debrisPreload() {}
void debrisResetAfter() {}
void debrisRestartAfter() {}
void debrisUpdate() {}
void debrisSimulate() {}
void debrisDraw() {}
void debrisDrawPieces() {}
