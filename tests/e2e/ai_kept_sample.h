// The sample level for the AI frame's kept answers, headless: the whole data set written, and
// every plain form the kept answers are checked against turned off again after each test.
#pragma once
#include "boss/flow_fixture.h"
#include "e2e/sample_run.h"

#include "enemy/aicore.h"
#include "enemy/aisense.h"
#include "model/obhit.h"

class AiKeptSampleLevel : public FlowTest {
protected:
    void SetUp() override {
        FlowTest::SetUp();
        writeWholeSampleDataSet(".", "mkdata.out");
        ASSERT_FALSE(HasFatalFailure()) << TempDir::read("mkdata.out");
    }
    void TearDown() override {
        aiPairRefreshSetPlain(false);
        aiSpeedMatchSetPlain(false);
        obRayRoomMemoEnable(true);
        FlowTest::TearDown();
    }
};
