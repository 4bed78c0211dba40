// The sample level's pickups: the pistol by the start and the box of its rounds at the top of
// the steps show their own models; the box, held by the player's telekinesis, is taken when
// it is brought to the player and not before, by a crawling player but not by one out of its
// body.
#include "boss/flow_fixture.h"
#include "e2e/sample_run.h"

#include "character/chrrecord.h"
#include "player/player.h"
#include "player/psi.h"
#include "props/pickup.h"
#include "props/prop.h"
#include "world/pad.h"

#include <vector>

namespace {

constexpr i32 PISTOL_MODEL_DEF = 143, PISTOL_ROUNDS_DEF = 126;

class PickupSample : public FlowTest {
protected:
    void SetUp() override {
        FlowTest::SetUp();
        writeWholeSampleDataSet(".", "mkdata.out");
        ASSERT_FALSE(HasFatalFailure()) << TempDir::read("mkdata.out");
        startLevel(setupFor(10));
        runFrames(2);
    }
    static PropRecord* loose(u32 kind) {
        for (i32 i = 0; i < propCount(); ++i) {
            PropRecord* q = propGetByIndex(i);
            const PickupRecord* r = q && !(q->flags & PROP_FLAG_FREE) ? pickupOf(q) : nullptr;
            if (r && r->kind == kind && r->state == PICKUP_RESTING) return q;
        }
        return nullptr;
    }
};

TEST_F(PickupSample, ThePistolAndItsRoundsLieAtTheirPadsInTheirOwnModels) {
    PropRecord* pistol = loose(PICKUP_KIND_WEAPON);
    PropRecord* rounds = loose(PICKUP_KIND_AMMO);
    ASSERT_TRUE(pistol && rounds);
    EXPECT_EQ(pistol->def, PISTOL_MODEL_DEF);
    EXPECT_EQ(rounds->def, PISTOL_ROUNDS_DEF);
    EXPECT_TRUE(pistol->model && rounds->model);
    const PadRecord* steps = padFindById(1003);
    ASSERT_NE(steps, nullptr);
    EXPECT_NEAR(rounds->position[0], steps->x, 0.01f);
    EXPECT_NEAR(rounds->position[2], steps->z, 0.01f);
}

TEST_F(PickupSample, ABoxHeldByTelekinesisIsTakenWhenItMeetsThePlayer) {
    PropRecord* box = loose(PICKUP_KIND_AMMO);
    PlayerRecord* pl = playerGet(0);
    ASSERT_TRUE(box && pl && pl->chrProp);
    PropRecord* me = pl->chrProp.get();
    currentPlayer = pl;
    pl->psi.power = PSI_TELEKINESIS;
    pl->psi.inUse = 1;
    pl->powerTarget = box->handle;
    ASSERT_TRUE(playerIsPowerOnProp(PSI_TELEKINESIS, -1, box));
    // Far from the player (a reach of its own does not count while it is held), and just
    // clear of the player's box.
    EXPECT_EQ(pickupCheckTouch(box), -1);
    box->position[0] = me->position[0] + me->centreOffset[0] - box->centreOffset[0];
    box->position[1] = me->position[1] + me->centreOffset[1] - box->centreOffset[1];
    box->position[2] = me->position[2] + me->centreOffset[2] - box->centreOffset[2] + me->halfExtents[2] +
                       box->halfExtents[2] + 0.01f;
    EXPECT_EQ(pickupCheckTouch(box), -1);
    EXPECT_EQ(pickupOf(box)->state, PICKUP_RESTING);
    // Brought into the player's box: not while the player is out of its body; crawling, yes.
    box->position[2] -= 0.05f;
    const ChrRecord* mine = chrRecordOf(me);
    ASSERT_NE(mine, nullptr);
    pl->flags2 |= PLAYER_FLAG2_SPIRIT;
    EXPECT_EQ(pickupCheckTouch(box), -1) << "out of its body";
    pl->flags2 &= ~PLAYER_FLAG2_SPIRIT;
    pl->flags |= PLAYER_FLAG_CRAWL;
    EXPECT_EQ(pickupCheckTouch(box), mine->slot);
    pl->flags &= ~PLAYER_FLAG_CRAWL;
    EXPECT_EQ(pickupOf(box)->state, PICKUP_TAKEN);
    pl->psi.inUse = 0;
    pl->powerTarget = 0;
}

}  // namespace
