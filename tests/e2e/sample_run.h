// Running the program and mkdata from a test: the whole sample data set written by mkdata
// into a folder, commands' exit codes, and the order of what the log says.
#pragma once
#include <gtest/gtest.h>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <vector>

// The exit code of a shell command, -1 when it did not exit.
inline int sampleRun(const std::string& cmd) {
    int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// mkdata writes the whole sample data set into `folder` (of the current folder).
inline void writeWholeSampleDataSet(const std::string& folder, const std::string& output) {
    const std::filesystem::path mkdata = std::filesystem::path(ORVANE_BINARY).parent_path() / "tools" / "mkdata";
    ASSERT_TRUE(std::filesystem::exists(mkdata)) << mkdata;
    ASSERT_EQ(sampleRun(mkdata.string() + " " ORVANE_SOURCE_DIR "/data/sample " + folder + " >" + output + " 2>&1"), 0);
}

// Each text must appear after the one before it.
inline void expectInOrder(const std::string& log, const std::vector<std::string>& texts) {
    size_t at = 0;
    for (const std::string& t : texts) {
        size_t found = log.find(t, at);
        ASSERT_NE(found, std::string::npos) << "missing in order: " << t << "\n" << log;
        at = found + t.size();
    }
}
