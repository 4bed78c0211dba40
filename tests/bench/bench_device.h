<<<<<<< HEAD
// One null device with the frame driver's callbacks, made on first use, for benchmarks that
// draw (its draw records what it drew, so draw costs measured on it are an upper bound).
=======
// One null device made the way the Win32 entry makes it (the frame driver's callbacks, so
// the drawing layer, effects and dynamic buffers exist), with the effect files of the
// source tree's data/, made on first use and kept for the run.
>>>>>>> issue-20
#pragma once
#include <cstdlib>
#include <filesystem>

#include "host/app.h"
#include "host/common/host_internal.h"
#include "platform/device_helper.h"
#include "platform/win32_frame.h"

<<<<<<< HEAD
inline bool benchDevice() {
=======
inline bool benchNullDevice() {
>>>>>>> issue-20
    static bool made = false;
    if (made) return g_dev != nullptr;
    made = true;
    setenv("ORVANE_HOST", "null", 1);
    hostInit(0, nullptr);
<<<<<<< HEAD
    // The effect files: data/ of the source tree this file lies in.
    std::filesystem::path source = std::filesystem::path(__FILE__).parent_path().parent_path().parent_path();
    std::error_code ec;
    std::filesystem::current_path(source / "data", ec);
    // The device of the Win32 entry, with the frame driver's callbacks.
=======
    std::filesystem::path source = std::filesystem::path(__FILE__).parent_path().parent_path().parent_path();
    std::error_code ec;
    std::filesystem::current_path(source / "data", ec);
>>>>>>> issue-20
    return winTestMakeDevice(true) == nullptr;
}
