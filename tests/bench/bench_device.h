// One null device with the frame driver's callbacks, made on first use, for benchmarks that
// draw (its draw records what it drew, so draw costs measured on it are an upper bound).
#pragma once
#include <cstdlib>
#include <filesystem>

#include "host/app.h"
#include "host/common/host_internal.h"
#include "platform/device_helper.h"
#include "platform/win32_frame.h"

inline bool benchDevice() {
    static bool made = false;
    if (made) return g_dev != nullptr;
    made = true;
    setenv("ORVANE_HOST", "null", 1);
    hostInit(0, nullptr);
    // The effect files: data/ of the source tree this file lies in.
    const std::filesystem::path source = ORVANE_BENCH_SOURCE_DIR;  // wherever the benchmarks run from
    std::error_code ec;
    std::filesystem::current_path(source / "data", ec);
    // The device of the Win32 entry, with the frame driver's callbacks.
    return winTestMakeDevice(true) == nullptr;
}
