#include "core/util.h"

#include <cstdarg>
#include <cstdio>

static char s_formatBuffer[STRFORMAT_BUFFER_SIZE];

const char* strFormat(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(s_formatBuffer, sizeof s_formatBuffer, format, args);
    va_end(args);
    return s_formatBuffer;
}
