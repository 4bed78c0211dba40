#include "props/watcher.h"

// Stand-in until watchers exist: nothing registers.
void propType512Make() {}
