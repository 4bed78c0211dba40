// The string table loaded as a fresh process would load it from the working folder's data.
// The game sizes the table's buffer once, from the largest table present at its first load
// (its files never change while it runs); tests in one process change the data set from case
// to case, so a case whose tables outgrow an earlier case's buffer takes a new one first.
#pragma once
#include "core/lang.h"
#include "core/packfile.h"

inline void textLoadLanguageFresh() {
    char name[TEXT_FILE_NAME_SIZE];
    for (i32 i = 0; i < TEXT_LANGUAGE_COUNT; ++i)
        if (textLanguageFileName(i, name, sizeof name) && packfileGetSize(name) > static_cast<i32>(g_stringTable.size)) {
            g_stringTable = StringTable{nullptr, 0};
            break;
        }
    textLoadLanguage();
}
