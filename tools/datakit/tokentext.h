// Writer of text files for the game's data-file tokenizer (sound-pad files and the like):
// each value becomes exactly one token when read back, tokens are separated by blanks,
// and comments take lines of their own.
#pragma once
#include <string>

namespace datakit {

constexpr size_t TOKEN_TEXT_MAX = 127;  // longer tokens are cut by the reader

class TokenTextWriter {
public:
    // A word: a letter, then letters and digits.
    TokenTextWriter& word(const std::string& w);
    TokenTextWriter& integer(long long v);
    // Written with up to 9 significant digits ("%.9g"); not finite: refused.
    TokenTextWriter& number(double v);
    // A quoted string; it may not hold a double quote.
    TokenTextWriter& quoted(const std::string& s);
    // A character that is a token of its own (not a letter, digit, blank, '-', '.',
    // '"' or '#').
    TokenTextWriter& punct(char c);
    // "# text" on a line of its own; the text may not hold a line break.
    TokenTextWriter& comment(const std::string& text);
    TokenTextWriter& newline();

    // False once a value could not be written as one token (it was then left out).
    bool ok() const { return ok_; }
    const std::string& text() const { return text_; }
    bool write(const std::string& path) const;

private:
    void token(const std::string& t);
    std::string text_;
    bool lineStart_ = true;
    bool ok_ = true;
};

}  // namespace datakit
