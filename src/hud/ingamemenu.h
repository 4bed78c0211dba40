// In-game menus and the information device.
#pragma once

void ingamemenuOpenPda();  // opens the information device from play
