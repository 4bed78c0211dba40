// A tokenizer over a text in memory: numbers, words, quoted strings and single
// punctuation characters; blanks and comment lines ('#' or "//" to the end of the line)
// are skipped. Never reads past the end of the text.
#pragma once
#include "core/types.h"

constexpr i32 TOKEN_SIZE = 128;  // tokens keep at most 127 characters; the rest is dropped

struct Tokenizer {
    const char* cursor;
    const char* end;         // one past the last byte
    char token[TOKEN_SIZE];  // current token
    char scan[TOKEN_SIZE];   // the token tokPeek saw
    i32 scanLength;
};

void tokInit(Tokenizer* t, const char* text, u32 length);
i32 tokAtEnd(const Tokenizer* t);                // 1 when the cursor has reached the end
const char* tokNext(Tokenizer* t);               // the next token (empty at the end)
const char* tokPeek(Tokenizer* t);               // the next token; the cursor stays
i32 tokIs(const Tokenizer* t, const char* text); // 1 when the current token equals text
