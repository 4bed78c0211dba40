#include "platform/win32_dl.h"

void dlInit() {}
