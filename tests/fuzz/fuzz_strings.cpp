// String tables: the language's table read at a level start, every text looked up and
// used in a formatted line.
#include "fuzz/fuzz.h"

#include "core/lang.h"
#include "platform/win32_main.h"

#include <cstring>

void fuzzOne(const uint8_t* data, size_t size) {
    g_stringTable = {nullptr, 0};  // its buffer went with the game memory
    winLanguage = 0;
    char name[TEXT_FILE_NAME_SIZE];
    textLanguageFileName(0, name, sizeof name);
    fuzzPut(name, data, size);
    textLoadLanguage();
    size_t total = 0;
    for (i32 id = 0; id < TEXT_STRING_COUNT; ++id) total += std::strlen(textGet(id));
    char line[256];
    textFormat(line, sizeof line, textGet(1), "dsd", static_cast<int>(total), textGet(2), 7);
}
