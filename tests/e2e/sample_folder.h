// A drawing device made in the source's data folder (its effect files), then a data folder
// of the test's own holding the sample data set's textures, written by the writer mkdata
// runs. The folder is removed when the test finishes.
#pragma once
#include "platform/dl_fixture.h"

#include "core/packfile.h"
#include "datakit/dds.h"

#include <gtest/gtest.h>
#include <filesystem>
#include <string>
#include <unistd.h>

class SampleDataFolder : public DlDevice {
protected:
    void enterSampleFolder(const char* name) {
        DlDevice::SetUp();
        createDevice();
        if (HasFatalFailure()) return;
        folder_ = std::filesystem::temp_directory_path() / (std::string(name) + std::to_string(getpid()));
        std::filesystem::create_directories(folder_);
        std::filesystem::current_path(folder_);
        packfileInit();
        std::string error;
        ASSERT_TRUE(datakit::writeSampleTextures(ORVANE_SOURCE_DIR "/data/sample", ".", &error)) << error;
    }
    void leaveSampleFolder() {
        packfileInit();
        DlDevice::TearDown();  // back in the folder of before
        std::error_code ec;
        if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
    }
    std::filesystem::path folder_;
};
