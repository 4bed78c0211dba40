// A weapon raised by the player as a test wants it: given and chosen, the aim held on the
// profile's first control scheme's mouse button (bound to the aim as the sample configuration
// binds it) until the gun is ready. `frame(input)` runs one frame with that input.
#pragma once
#include "boss/flow_fixture.h"

#include "character/chrrecord.h"
#include "core/ctrl.h"
#include "player/player.h"
#include "player/playergun.h"
#include "weapon/gun.h"
#include "weapon/gunhand.h"

template <class Frame>
bool raiseWithAimHeld(PlayerRecord* p, ChrRecord* chr, i32 weapon, i32 ammo, u32 rounds, Frame frame) {
    gunGiveWeapon(chr, weapon);
    chr->ammo[ammo] = rounds;
    chr->weapon = weapon;
    playerSetDefaultControls(1, &p->controlMap);
    ctrlBindKeyToButton(KEY_MOUSE_BUTTON1, JOY_L);
    FlowInput aim;
    aim.buttonsDown = {1};
    frame(aim);
    for (i32 f = 0; f < 200 && p->gunHand[1].state != GUN_STATE_READY; ++f) frame(FlowInput{});
    return p->gunHand[1].state == GUN_STATE_READY;
}

// Trigger pulls (the fire control down for one frame, then let go for three) until a round of
// `ammo` leaves the gun hand's clip; false when none did in ten pulls. `frames(n)` runs n frames.
template <class Frames> bool pullUntilARoundLeaves(ChrRecord* chr, i32 ammo, Frames frames) {
    const auto rounds = chr->handB.loaded[ammo];
    for (i32 pull = 0; pull < 10 && chr->handB.loaded[ammo] == rounds; ++pull) {
        playerSetFireForTests(1, 1);
        frames(1);
        playerSetFireForTests(0, 0);
        frames(3);
    }
    return chr->handB.loaded[ammo] + 1 == rounds;
}
