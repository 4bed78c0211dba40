/*
 * Checks how a text is cut into words, numbers, quoted strings and single characters, and that the
 * text writer's output reads back as the tokens put in. The helper tokens() runs a Tokenizer over
 * a whole text and collects the results for comparison with an expected list. The tests of the
 * text's end, of peeking and of the current token call the tokenizer directly.
 */
#include "core/token.h"
#include "datakit/tokentext.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> tokens(const std::string& text) {
    Tokenizer t;
    tokInit(&t, text.data(), static_cast<u32>(text.size()));
    std::vector<std::string> out;
    // The end is asked for before each read, so that a read past it can be checked to give an
    // empty token. The guard ends the loop even if the tokenizer fails to advance.
    for (int guard = 0; guard < 1000; ++guard) {
        bool end = tokAtEnd(&t);
        std::string tok = tokNext(&t);
        if (end) {
            EXPECT_EQ(tok, "");
            break;
        }
        if (tok.empty() && tokAtEnd(&t)) break;  // only blanks or comments were left
        out.push_back(tok);
    }
    return out;
}

TEST(Tokenizer, SplitsTexts) {
    struct Case {
        std::string text;
        std::vector<std::string> tokens;
    };
    // A leading minus joins its number, while a plus joins only after a small 'e', so 1+2 gives
    // three tokens. Digits may continue a word, as in a1b2, but 12room splits where the letters
    // begin.
    const Case cases[] = {
        {"room 12\n", {"room", "12"}},
        {"-1.5e-3", {"-1.5e-3"}},
        {"1+2", {"1", "+", "2"}},
        {"2.5E+3", {"2.5", "E", "+", "3"}},  // only a small 'e' is an exponent
        {"1e+5 .5 -", {"1e+5", ".5", "-"}},
        {"# a comment line\n   pad 3 // to the end\n// another\nroom", {"pad", "3", "room"}},
        {"abc", {"abc"}},
        {"a1b2_c", {"a1b2", "_", "c"}},
        {"12room", {"12", "room"}},
        {"\"two words\" \"\" \"x\"", {"two words", "", "x"}},
        {"\"unterminated", {"unterminated"}},
        {"{ x= \xe9 }", {"{", "x", "=", "\xe9", "}"}},
        {"a/b / c", {"a", "/", "b", "/", "c"}},
        {"  \t\r\n", {}},
        {"#only a comment", {}},
        {"/", {"/"}},
    };
    for (const Case& c : cases) EXPECT_EQ(tokens(c.text), c.tokens) << c.text;
}

TEST(Tokenizer, OverlongTokensAreCut) {
    std::string word(300, 'w');
    std::string text = word + " next \"" + std::string(200, 's') + "\" 1" + std::string(150, '0');
    std::vector<std::string> got = tokens(text);
    ASSERT_EQ(got.size(), 4u);
    // A token keeps at most 127 characters; the rest is skipped rather than returned as another
    // token, so "next" comes second.
    EXPECT_EQ(got[0], std::string(127, 'w'));
    EXPECT_EQ(got[1], "next");
    EXPECT_EQ(got[2], std::string(127, 's'));
    EXPECT_EQ(got[3], "1" + std::string(126, '0'));
}

TEST(Tokenizer, NeverReadsPastTheEnd) {
    // Only the first `length` bytes belong to the text; what follows must not be read.
    const char text[] = "ab/cd\"ef9";
    struct Case {
        u32 length;
        std::vector<std::string> tokens;
    };
    const Case cases[] = {
        {1, {"a"}}, {3, {"ab", "/"}}, {6, {"ab", "/", "cd", ""}}, {8, {"ab", "/", "cd", "ef"}}, {0, {}},
    };
    for (const Case& c : cases) {
        Tokenizer t;
        tokInit(&t, text, c.length);
        // Unlike tokens(), this loop keeps an empty token at the end: with length 6 the text stops
        // right after the opening quote, which gives one.
        std::vector<std::string> got;
        while (!tokAtEnd(&t)) got.push_back(tokNext(&t));
        EXPECT_EQ(got, c.tokens) << c.length;
        EXPECT_EQ(t.cursor, text + c.length);
        EXPECT_STREQ(tokNext(&t), "");
    }
    Tokenizer t;
    // Five bytes end inside the comment, with no line break to close it.
    tokInit(&t, "# open comment", 5);
    EXPECT_STREQ(tokNext(&t), "");
    EXPECT_EQ(tokAtEnd(&t), 1);
}

TEST(Tokenizer, PeekAndIs) {
    const std::string text = "sound 3";
    Tokenizer t;
    tokInit(&t, text.data(), static_cast<u32>(text.size()));
    EXPECT_STREQ(tokPeek(&t), "sound");
    EXPECT_EQ(t.scanLength, 5);
    EXPECT_EQ(tokIs(&t, "sound"), 0);  // peeking leaves the current token
    tokNext(&t);
    EXPECT_EQ(tokIs(&t, "sound"), 1);
    EXPECT_EQ(tokIs(&t, "soun"), 0);
    EXPECT_STREQ(tokPeek(&t), "3");
    EXPECT_STREQ(tokNext(&t), "3");
    EXPECT_EQ(tokAtEnd(&t), 1);
}

TEST(TokenText, WriterRoundTrip) {
    datakit::TokenTextWriter w;
    w.comment("sound pads of a level").word("soundpad").integer(-12).number(2.5e-7).number(-0.5).newline();
    w.quoted("a name with spaces").punct('{').punct('}').word("end2").comment("done");
    ASSERT_TRUE(w.ok());
    // Comments vanish and quotes are stripped on reading; 2.5e-7 comes back in the writer's
    // spelling, 2.5e-07.
    EXPECT_EQ(tokens(w.text()),
              (std::vector<std::string>{"soundpad", "-12", "2.5e-07", "-0.5", "a name with spaces", "{", "}", "end2"}));

    datakit::TokenTextWriter bad;
    bad.word("two_words");
    EXPECT_FALSE(bad.ok());
    const auto refuse = [](auto&& write) {
        datakit::TokenTextWriter x;
        write(x);
        return !x.ok() && x.text().empty();
    };
    // These would not read back as one token: 9lives would split after the 9, an inner quote would
    // end the string, and 128 characters exceed the limit of 127.
    EXPECT_TRUE(refuse([](datakit::TokenTextWriter& x) { x.word("9lives"); }));
    EXPECT_TRUE(refuse([](datakit::TokenTextWriter& x) { x.quoted("say \"hi\""); }));
    EXPECT_TRUE(refuse([](datakit::TokenTextWriter& x) { x.punct('-'); }));
    EXPECT_TRUE(refuse([](datakit::TokenTextWriter& x) { x.number(1.0 / 0.0); }));
    EXPECT_TRUE(refuse([](datakit::TokenTextWriter& x) { x.word(std::string(128, 'w')); }));
}

}  // namespace
