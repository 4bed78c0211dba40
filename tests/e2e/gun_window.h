// The window tests whose player looks through the sample pistol in first person.
#pragma once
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
        gunGiveWeapon(chr, PISTOL);
        chr->ammo[PISTOL_AMMO] = 11;
        chr->weapon = PISTOL;
        playerSetDefaultControls(1, &p->controlMap);
        ctrlBindKeyToButton(KEY_MOUSE_BUTTON1, JOY_L);
        FlowInput aim;
        aim.buttonsDown = {1};
        windowFrames(1, aim);
        for (i32 f = 0; f < 200 && p->gunHand[1].state != GUN_STATE_READY; ++f) windowFrames(1);
        ASSERT_EQ(p->gunHand[1].state, GUN_STATE_READY);
        currentPlayer = p;
        playerEnterFirstPerson(p);
    }
};
