// Shared set-up of the host tests: the null backend and a clean message queue,
// hook chain, framework and input state around every case.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>

#include "host/app.h"
#include "host/common/backend.h"
#include "host/common/host_internal.h"
#include "host/input.h"
#include "host/null/null_output.h"
#include "host/win.h"

inline void hostTestReset() {
    appShutdown();
    hostClearMessages();
    hostRemoveAllHooks();
    hostResetAccessibility();
    inputReset();
    inputSetMousePresent(true);
    nullOutputClearCalls();
}

class HostTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("ORVANE_HOST", "null", 1);
        hostInit(0, nullptr);
        ASSERT_EQ(hostBackend(), HOST_BACKEND_NULL);
        hostTestReset();
    }
    void TearDown() override {
        hostTestReset();
        unsetenv("ORVANE_QUIT_AFTER_FRAMES");
        unsetenv("ORVANE_SCREENSHOT");
        unsetenv("ORVANE_CPU_NO_TSC");
    }
};
