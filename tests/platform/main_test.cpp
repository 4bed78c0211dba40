#include "platform/win32_main.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

std::vector<std::string> split(const char* line) {
    int argc = 0;
    char** argv = nullptr;
    winSplitCommandLine(line, &argc, &argv);
    std::vector<std::string> out;
    for (int i = 1; i < argc; ++i) out.emplace_back(argv[i]);
    EXPECT_EQ(argv[argc], nullptr);
    winFreeCommandLine(argv);
    return out;
}

TEST(CmdLine, SplitsOnSpaceOnly) {
    struct Case { const char* line; std::vector<std::string> args; };
    const Case cases[] = {
        {"", {}},
        {"   ", {}},
        {"5", {"5"}},
        {"a  b", {"a", "b"}},
        {"a\tb", {"a\tb"}},
        {"  -log", {"-log"}},
        {"\t\x01-log 3 ", {"-log", "3"}},
        {"\"quoted words\"", {"\"quoted", "words\""}},
        {"\xC3\xA9t\xC3\xA9 x", {"t\xC3\xA9", "x"}},  // bytes from 128 up count as blanks before a word
    };
    for (const Case& c : cases) EXPECT_EQ(split(c.line), c.args) << c.line;
}

TEST(CharQueue, KeepsTheFirstSixteenAndFiltersOnRead) {
    winCharQueueClear();
    const char* typed = "abcdefghijklmnopqrstuvwxyz";
    for (const char* p = typed; *p; ++p) winCharQueuePush(static_cast<u32>(*p));
    std::string got;
    for (int i = 0; i < 16; ++i) got += static_cast<char>(winCharQueuePop());
    EXPECT_EQ(got, "abcdefghijklmnop");
    EXPECT_EQ(winCharQueuePop(), 0u);

    const u32 codes[] = {'Z', '7', '.', 8, 32, 13, 9, 0xE9, 'q'};
    const u32 expected[] = {'Z', 0, 0, 8, 32, 13, 0, 0, 'q'};
    for (u32 c : codes) winCharQueuePush(c);
    for (u32 e : expected) EXPECT_EQ(winCharQueuePop(), e);
    EXPECT_EQ(winCharQueuePop(), 0u);

    winCharQueuePush('a');
    winCharQueueClear();
    EXPECT_EQ(winCharQueuePop(), 0u);
}

}  // namespace
