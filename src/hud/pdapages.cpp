// Until the information device lists its pages, the enabled names are kept in a small set.
#include "hud/pdapages.h"

#include <cstring>

namespace {
constexpr i32 NAME_MAX = 16;
char s_pages[PDA_PAGES_MAX][NAME_MAX];
i32 s_count;
}  // namespace

void pdaEnablePage(const char* name) {
    if (!name || !*name || pdaPageEnabled(name) || s_count >= PDA_PAGES_MAX) return;
    std::strncpy(s_pages[s_count], name, NAME_MAX - 1);
    s_pages[s_count][NAME_MAX - 1] = 0;
    ++s_count;
}

u32 pdaPageEnabled(const char* name) {
    if (!name) return 0;
    for (i32 i = 0; i < s_count; ++i)
        if (std::strncmp(s_pages[i], name, NAME_MAX - 1) == 0) return 1;
    return 0;
}

i32 pdaEnabledPageCount() { return s_count; }
void pdaClearPages() { s_count = 0; }
