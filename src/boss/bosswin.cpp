// The game's answers to the window layer: screen size and activation.
#include "boss/boss.h"

#include "camera/camera.h"
#include "game/game.h"
#include "hud/ingamemenu.h"
#include "sound/music.h"

void bossScreenResized(i32 width, i32 height) { camScreenResized(width, height); }

void bossActivated() { musicResume(); }

void bossDeactivated() {
    if (g_gameRunningLevel <= 100 && !(g_gameSetupCurrent.flags & GAMESETUP_FLAG_CUTSCENE)) ingamemenuOpenPda();
    musicPause();
}
