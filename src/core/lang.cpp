/*
 * Keeps the texts of one language in a single buffer and builds messages from them.
 * textLoadLanguage fills the buffer from a preloaded copy or from the pack file, then turns the
 * offsets at its start into pointers in place, so g_stringTable.strings is both the file image and
 * the table textGet reads. The buffer is sized for the largest language, which lets a later call
 * switch language without new memory. Pointers from textGet into the buffer therefore lose their
 * meaning at the next load. textFormat is independent of the table and works on any template.
 */
#include "core/lang.h"

#include "core/ctrl.h"
#include "core/mem.h"
#include "core/packfile.h"
#include "core/preload.h"
#include "platform/win32_log.h"
#include "platform/win32_main.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

const char s_empty[1] = "";
const char* const s_suffixes[TEXT_LANGUAGE_COUNT] = {"pxe.bs", "nxa.bs", "pxf.bs", "pxg.bs", "pxi.bs", "pxs.bs"};
constexpr u32 TEXT_OFFSETS_SIZE = TEXT_STRING_COUNT * 4;

void tableSetEmpty() {
    for (i32 i = 0; i < TEXT_STRING_COUNT; ++i) g_stringTable.strings[i] = s_empty;
}

// Turns the offsets of a file of `size` bytes into pointers; an offset that does not
// lead to a terminated text inside the string data gives the empty text.
void tableRelocate(u32 size) {
    // Each pointer overwrites the four bytes its offset was read from. Offsets below
    // TEXT_OFFSETS_SIZE are refused because they would lead into this table, not into text.
    u8* buffer = reinterpret_cast<u8*>(g_stringTable.strings);
    u32 bad = 0;
    for (i32 i = 0; i < TEXT_STRING_COUNT; ++i) {
        u32 offset;
        std::memcpy(&offset, buffer + i * 4, 4);
        bool ok = offset >= TEXT_OFFSETS_SIZE && offset < size && std::memchr(buffer + offset, 0, size - offset);
        if (ok) {
            g_stringTable.strings[i] = reinterpret_cast<const char*>(buffer + offset);
        } else {
            g_stringTable.strings[i] = s_empty;
            ++bad;
        }
    }
    if (bad) logPrintf("textLoadLanguage: %u text offsets outside the file\n", static_cast<unsigned>(bad));
}

struct TextOut {
    char* at;
    char* end;  // room for the terminator is kept beyond it
    // Cuts what does not fit: with destSize 4, "hello" leaves "hel" and the terminator. Once full,
    // further calls copy nothing.
    void put(const char* s, size_t n) {
        size_t room = static_cast<size_t>(end - at);
        if (n > room) n = room;
        std::memcpy(at, s, n);
        at += n;
    }
    void put(char c) { put(&c, 1); }
};

struct TextArg {
    char kind;
    i32 value;
    const char* text;
};

}  // namespace

StringTable g_stringTable = {nullptr, 0};
const char* g_textEmpty = s_empty;

const char* textLanguageSuffix(i32 language) {
    return language >= 0 && language < TEXT_LANGUAGE_COUNT ? s_suffixes[language] : nullptr;
}

bool textLanguageFileName(i32 language, char* out, u32 outSize) {
    const char* suffix = textLanguageSuffix(language);
    if (!suffix || !out) return false;
    int n = std::snprintf(out, outSize, "data/strov%s", suffix);
    // snprintf returns the length it wanted to write, so a name that was cut gives false.
    return n >= 0 && static_cast<u32>(n) < outSize;
}

void textLoadLanguage() {
    char name[TEXT_FILE_NAME_SIZE];
    // The buffer is eternal: after memory starts afresh it is taken again.
    static u32 s_bufferStart = 0;
    if (!g_stringTable.strings || s_bufferStart != memInitCount()) {
        s_bufferStart = memInitCount();
        i32 largest = 0;
        for (i32 i = 0; i < TEXT_LANGUAGE_COUNT; ++i) {
            textLanguageFileName(i, name, sizeof name);
            i32 size = packfileGetSize(name);
            if (size > largest) largest = size;
        }
        // Rounds up to a multiple of 16, for example 100 to 112. The next line keeps room for the
        // full pointer table even if no file was found.
        u32 size = (static_cast<u32>(largest) + 15) & ~15u;
        if (size < TEXT_OFFSETS_SIZE) size = (TEXT_OFFSETS_SIZE + 15) & ~15u;
        g_stringTable.strings = static_cast<Ptr32<const char>*>(memAlloc(size, MEM_ETERNAL));
        g_stringTable.size = size;
        // Makes textGet usable even if no language is chosen and the function returns early.
        tableSetEmpty();
    }
    if (!textLanguageFileName(winLanguage, name, sizeof name)) return;  // no language chosen

    u8* buffer = reinterpret_cast<u8*>(g_stringTable.strings);
    i32 size;
    PreloadRequest* request = preloadFindFile(name);
    if (request && request->data && request->result > 0) {
        size = request->result;
        // A file too large for the buffer is not copied, but its size is kept so that the check
        // below rejects it. The other branch does the same.
        if (static_cast<u32>(size) <= g_stringTable.size) std::memcpy(buffer, request->data, static_cast<size_t>(size));
    } else {
        size = packfileGetSize(name);
        if (size <= static_cast<i32>(g_stringTable.size)) size = packfileRead(name, buffer, size > 0 ? static_cast<u32>(size) : 0);
    }
    // The signed comparison comes first and catches negative sizes before the cast to unsigned.
    if (size < static_cast<i32>(TEXT_OFFSETS_SIZE) || static_cast<u32>(size) > g_stringTable.size) {
        logPrintf("textLoadLanguage: \"%s\" is not a string table (%d bytes)\n", name, static_cast<int>(size));
        // The buffer may already hold part of a bad file, so every entry is reset.
        tableSetEmpty();
    } else {
        tableRelocate(static_cast<u32>(size));
    }
    ctrlBuildKeyTexts();
}

void textPreloadLanguages() {
    for (i32 i = 0; i < TEXT_LANGUAGE_COUNT; ++i) {
        char* name = static_cast<char*>(memAlloc(TEXT_FILE_NAME_SIZE, MEM_LEVEL));
        // The name must match the one textLoadLanguage builds, since it looks the request up by
        // name.
        textLanguageFileName(i, name, TEXT_FILE_NAME_SIZE);
        preloadAddFile(name, nullptr);
    }
}

const char* textGet(i32 id) {
    if (!g_stringTable.strings || id < 0 || id >= TEXT_STRING_COUNT) return s_empty;
    return g_stringTable.strings[id];
}

// kinds gives the argument types in order, and %1 to %9 pick them by position, so a translation
// can reorder them. Kinds "ds" with 5 and "ab" turns "%2: %1%%" into "ab: 5%".
void textFormat(char* dest, u32 destSize, const char* templ, const char* kinds, ...) {
    if (!dest || destSize == 0) return;
    TextArg args[TEXT_FORMAT_MAX_ARGS];
    i32 count = 0;
    va_list list;
    va_start(list, kinds);
    for (const char* k = kinds; k && *k && count < TEXT_FORMAT_MAX_ARGS; ++k) {
        switch (*k) {
        case 'c':
        case 'd': args[count++] = TextArg{*k, static_cast<i32>(va_arg(list, int)), nullptr}; break;
        case 's': args[count++] = TextArg{'s', 0, va_arg(list, const char*)}; break;
        default: break;  // takes no argument
        }
    }
    va_end(list);

    TextOut out{dest, dest + destSize - 1};
    const char* p = templ ? templ : "";
    for (;;) {
        const char* percent = std::strchr(p, '%');
        if (!percent) {
            out.put(p, std::strlen(p));
            break;
        }
        out.put(p, static_cast<size_t>(percent - p));
        char next = percent[1];
        if (next == '%') {
            out.put('%');
            p = percent + 2;
            continue;
        }
        if (next < '1' || next > '9') break;  // a bad placeholder ends the text
        i32 slot = next - '1';
        // A number without an argument prints nothing, and the text goes on after it.
        if (slot < count) {
            const TextArg& a = args[slot];
            if (a.kind == 'c') {
                out.put(static_cast<char>(a.value & 0xFF));
            } else if (a.kind == 'd') {
                // Fits the longest value, "-2147483648", with its terminator.
                char digits[12];
                int n = std::snprintf(digits, sizeof digits, "%d", static_cast<int>(a.value));
                out.put(digits, static_cast<size_t>(n));
            } else if (a.text) {
                out.put(a.text, std::strlen(a.text));
            }
        }
        p = percent + 2;
    }
    *out.at = 0;
}
