#include "hud/ingamemenu.h"

void ingamemenuOpenPda() {}
