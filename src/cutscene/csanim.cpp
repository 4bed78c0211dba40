#include "cutscene/csanim.h"

// Stand-in until cutscenes stream: no stream is ever open.
void csanimCloseStream() {}
