#include "core/view.h"

void viewInit() {}
void viewReset() {}
void viewSetRect(Viewport*, i32, i32, i32, i32) {}
