// Seated, and the desk sitter (behaviour 37): not built yet. The handlers answer 0 (not handled) and the updates do nothing.
#include "enemy/aiint.h"

i32 aiSeatedHandler(PropRecord*, i32, void*, i32) { return 0; }
void aiSeatedUpdate(PropRecord*) {}
void aiDeskSitterUpdate(PropRecord*) {}
