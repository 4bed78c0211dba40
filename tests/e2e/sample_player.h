// Level 10 of the whole sample data set, started with its strings, and player 0 with its
// character; the level's weapon set can be replaced by guns that character owns. Each test
// class says how long the level runs before its cases start.
#pragma once
#include "core/lang_fresh.h"
#include "boss/flow_fixture.h"
#include "e2e/sample_run.h"

#include "character/chrrecord.h"
#include "core/lang.h"
#include "lv/lvplace.h"
#include "platform/win32_main.h"
#include "player/player.h"

#include <vector>

class SamplePlayerTest : public FlowTest {
protected:
    // The whole sample data set written into the test's folder, once.
    void writeSampleData() {
        if (sampleWritten_) return;
        writeWholeSampleDataSet(".", "mkdata.out");
        ASSERT_FALSE(HasFatalFailure()) << TempDir::read("mkdata.out");
        sampleWritten_ = true;
    }
    void startSample(int frames) {
        writeSampleData();
        ASSERT_FALSE(HasFatalFailure());
        winLanguage = 0;
        textLoadLanguageFresh();
        startLevel(setupFor(10));
        runFrames(frames);
        p0 = playerGet(0);
        ASSERT_NE(p0, nullptr);
        chr = p0->chrProp ? chrRecordOf(p0->chrProp) : nullptr;
        ASSERT_NE(chr, nullptr);
    }
    void TearDown() override {
        if (WeaponSet* set = const_cast<WeaponSet*>(lvGetWeaponSet())) *set = {};
        FlowTest::TearDown();
    }
    // The level's weapon set, and the player's character owning each gun of it.
    void setWeapons(const std::vector<i32>& ids) {
        WeaponSet* set = const_cast<WeaponSet*>(lvGetWeaponSet());
        ASSERT_NE(set, nullptr);
        *set = {};
        set->count = static_cast<i32>(ids.size());
        for (size_t i = 0; i < ids.size(); ++i) {
            set->weapons[i] = ids[i];
            if (ids[i] > 0 && ids[i] < 23) chr->gunOwned[ids[i]] = 1;
        }
    }

    PlayerRecord* p0 = nullptr;
    ChrRecord* chr = nullptr;
    bool sampleWritten_ = false;
};
