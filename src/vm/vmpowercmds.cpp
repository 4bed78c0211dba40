/*
 * Gives scripts two commands on player record 0, one raising a power's level and one stopping
 * telekinesis; vmPowerCommandsInstall enters them at 210 and 470.
 */
#include "vm/vmpowercmds.h"

#include "player/player.h"
#include "vm/vm.h"
#include "vm/vmint.h"

namespace {
constexpr i32 CMD_GAIN_POWER = 210, CMD_CLEAR_POWER_TARGET = 470;
}  // namespace

void vmPlayerGainPower(lvVm* vm) {
    const i32 power = static_cast<i32>(vmPopOr(vm, 0));
    if (PlayerRecord* p = playerGet(0)) psiRaiseLevel(&p->psi, power);
}

void vmPlayerClearPowerTarget(lvVm*) { psiStopTelekinesis(playerGet(0)); }

void vmPowerCommandsInstall() {
    vmCommandInstall(CMD_GAIN_POWER, vmPlayerGainPower);
    vmCommandInstall(CMD_CLEAR_POWER_TARGET, vmPlayerClearPowerTarget);
}
