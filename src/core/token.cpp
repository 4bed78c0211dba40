/*
 * Splits a text in memory into tokens. After tokInit sets the range, tokNext moves the cursor and
 * fills the current token, which tokIs compares. tokPeek runs the same reader on a copy of the
 * cursor and fills a separate buffer, so the current token survives a look ahead.
 */
#include "core/token.h"

#include <cstring>

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Reads one token starting at *cursor into out (TOKEN_SIZE bytes); returns its length.
i32 tokRead(const char** cursor, const char* end, char* out) {
    const char* c = *cursor;
    for (;;) {
        while (c < end && isBlank(*c)) ++c;
        bool comment = c < end && (*c == '#' || (*c == '/' && c + 1 < end && c[1] == '/'));
        if (!comment) break;
        while (c < end && *c != '\n') ++c;
    }
    i32 n = 0;
    // Characters past the limit are dropped, but the loops still advance, so an overlong token is
    // consumed whole.
    auto keep = [&](char ch) {
        if (n < TOKEN_SIZE - 1) out[n++] = ch;
    };
    if (c < end) {
        char first = *c++;
        if (first == '"') {
            while (c < end && *c != '"') keep(*c++);
            if (c < end) ++c;  // the closing quote
        } else if (isDigit(first) || first == '-' || first == '.') {
            keep(first);
            char last = first;
            // A sign continues a number only right after 'e': 1e-5 is one token, while 3-4 gives 3
            // and then -4.
            while (c < end && (isDigit(*c) || *c == 'e' || *c == '.' || ((*c == '+' || *c == '-') && last == 'e'))) {
                last = *c++;
                keep(last);
            }
        } else if (isLetter(first)) {
            keep(first);
            while (c < end && (isLetter(*c) || isDigit(*c))) keep(*c++);
        } else {
            keep(first);
        }
    }
    out[n] = 0;
    *cursor = c;
    // Length 0 means the end of the text or an empty quoted string.
    return n;
}

}  // namespace

void tokInit(Tokenizer* t, const char* text, u32 length) {
    t->cursor = text;
    t->end = text ? text + length : text;
    t->token[0] = 0;
    t->scan[0] = 0;
    t->scanLength = 0;
}

// Trailing blanks and comments still count as text, so 0 here does not promise another token.
i32 tokAtEnd(const Tokenizer* t) { return t->cursor >= t->end ? 1 : 0; }

const char* tokNext(Tokenizer* t) {
    tokRead(&t->cursor, t->end, t->token);
    return t->token;
}

const char* tokPeek(Tokenizer* t) {
    const char* c = t->cursor;
    t->scanLength = tokRead(&c, t->end, t->scan);
    return t->scan;
}

i32 tokIs(const Tokenizer* t, const char* text) { return text && std::strcmp(t->token, text) == 0 ? 1 : 0; }
