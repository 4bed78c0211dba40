/*
 * Builds a text of space-separated tokens in memory, then writes it to a file. The calls return
 * the writer, so they can be chained; input that fails a check adds nothing and clears ok_, which
 * no method here sets again. token() and newline() share lineStart_, which decides whether a
 * separating space is needed.
 */
#include "datakit/tokentext.h"

#include "datakit/datakit.h"

#include <cmath>
#include <cstdio>

namespace datakit {

namespace {
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

void TokenTextWriter::token(const std::string& t) {
    if (!lineStart_) text_ += ' ';
    text_ += t;
    lineStart_ = false;
}

TokenTextWriter& TokenTextWriter::word(const std::string& w) {
    // The empty test comes first because w[0] is read after it.
    bool valid = !w.empty() && w.size() <= TOKEN_TEXT_MAX && isLetter(w[0]);
    for (char c : w) valid = valid && (isLetter(c) || isDigit(c));
    if (valid) token(w);
    else ok_ = false;
    return *this;
}

TokenTextWriter& TokenTextWriter::integer(long long v) {
    token(std::to_string(v));
    return *this;
}

TokenTextWriter& TokenTextWriter::number(double v) {
    // Infinities and NaN would print as words such as "inf", not as numbers.
    if (!std::isfinite(v)) {
        ok_ = false;
        return *this;
    }
    char text[32];
    // Nine significant digits bring any float back exactly, but can round a double.
    std::snprintf(text, sizeof text, "%.9g", v);
    token(text);
    return *this;
}

TokenTextWriter& TokenTextWriter::quoted(const std::string& s) {
    if (s.find('"') != std::string::npos || s.size() > TOKEN_TEXT_MAX) {
        ok_ = false;
        return *this;
    }
    token("\"" + s + "\"");
    return *this;
}

TokenTextWriter& TokenTextWriter::punct(char c) {
    bool valid = !isLetter(c) && !isDigit(c) && c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '-' &&
                 c != '.' && c != '"' && c != '#' && c != 0;
    if (valid) token(std::string(1, c));
    else ok_ = false;
    return *this;
}

TokenTextWriter& TokenTextWriter::comment(const std::string& text) {
    if (text.find('\n') != std::string::npos || text.find('\r') != std::string::npos) {
        ok_ = false;
        return *this;
    }
    // A comment begins its own line, so an open line is ended first. Its own newline leaves
    // lineStart_ true.
    if (!lineStart_) newline();
    text_ += "# " + text + "\n";
    return *this;
}

TokenTextWriter& TokenTextWriter::newline() {
    text_ += '\n';
    lineStart_ = true;
    return *this;
}

bool TokenTextWriter::write(const std::string& path) const { return writeText(path, text_); }

}  // namespace datakit
