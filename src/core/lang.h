// Language string tables ("data/strov" + one of six suffixes) addressed by text id, and
// textFormat, which fills the numbered placeholders %1..%9 of a template.
#pragma once
#include "core/types.h"

constexpr i32 TEXT_STRING_COUNT = 6526;    // text ids 0 .. 6525
constexpr i32 TEXT_LANGUAGE_COUNT = 6;
constexpr i32 TEXT_FORMAT_MAX_ARGS = 9;
constexpr u32 TEXT_FILE_NAME_SIZE = 128;

// The loaded table: TEXT_STRING_COUNT string pointers (the file's offsets turned into
// addresses), followed by the texts. Entries that the file leaves invalid, and every entry
// before the first load, point at g_textEmpty.
struct StringTable {
    Ptr32<const char>* strings;  // in eternal memory; null before the first textLoadLanguage
    u32 size;                    // bytes: the largest language file rounded up to 16
};

extern StringTable g_stringTable;
extern const char* g_textEmpty;  // "" for modules with no string to show

// Suffix of language index 0..5 ("pxe.bs" ...), null outside.
const char* textLanguageSuffix(i32 language);
// "data/strov<suffix>" into out; false for a language outside 0..5.
bool textLanguageFileName(i32 language, char* out, u32 outSize);

// Loads the file of winLanguage into the table (the buffer is made on the first call;
// with winLanguage -1 nothing is loaded). A file that is not a valid table is logged and
// leaves every entry empty.
void textLoadLanguage();
void textPreloadLanguages();  // registers all six files with the preload list

// The string of a text id; g_textEmpty outside the table or before a load.
const char* textGet(i32 id);

// Builds a text into dest (at most destSize - 1 characters and a terminator). Each
// character of `kinds` takes the next argument: 'c' a character (passed as a 32-bit value),
// 'd' a signed 32-bit integer, 's' a string; others take none. They fill slots %1, %2 ...
// (at most 9). "%%" gives '%'; a '%' followed by anything but 1..9 ends the text there.
// Texts are copied as bytes; nothing from a template or an argument is ever handed to a
// printf-style formatter.
void textFormat(char* dest, u32 destSize, const char* templ, const char* kinds, ...);
