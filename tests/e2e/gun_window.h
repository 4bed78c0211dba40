// The window tests whose player looks through the sample pistol in first person.
#pragma once
#include "e2e/aim_raise.h"
#include "e2e/flow_window.h"

#include "character/chrrecord.h"
#include "core/ctrl.h"
#include "player/player.h"
#include "player/playeraim.h"
#include "weapon/gun.h"
#include "weapon/gunhand.h"

class FirstPersonWindowTest : public FlowWindowTest {
protected:
    static constexpr i32 PISTOL = 5, PISTOL_AMMO = 1;

    // The pistol given with eleven rounds and chosen, the aim held on the default controls' mouse
    // button until the gun is ready, then the view taken into first person.
    void raisePistolIntoFirstPerson(PlayerRecord* p, ChrRecord* chr) {
        ASSERT_TRUE(raiseWithAimHeld(p, chr, PISTOL, PISTOL_AMMO, 11, [&](const FlowInput& in) { windowFrames(1, in); }));
        currentPlayer = p;
        playerEnterFirstPerson(p);
    }
};
