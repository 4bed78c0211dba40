// Saving frames as image files (the screenshot hook of the framework).
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wsign-compare"
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

#include "host/common/host_internal.h"

namespace {

// Ignores case, so "SHOT.PNG" matches ".png". The length test must come first, or s + n - t would
// point before the start of a short name.
bool hostEndsWith(const char* s, const char* tail) {
    size_t n = std::strlen(s), t = std::strlen(tail);
    return n >= t && strcasecmp(s + n - t, tail) == 0;
}

}  // namespace

bool hostSaveImage(const char* path, const u32* pixels, u32 width, u32 height) {
    if (!path || !pixels || width == 0 || height == 0) return false;
    // Widened before multiplying, so the product is not cut to 32 bits.
    std::vector<u8> rgb(static_cast<size_t>(width) * height * 3);
    for (size_t i = 0, n = static_cast<size_t>(width) * height; i < n; ++i) {
        // The narrowing keeps the low byte of each shift: 0xFF102030 gives 0x10, 0x20, 0x30. The
        // top byte, alpha, is dropped.
        rgb[i * 3 + 0] = static_cast<u8>(pixels[i] >> 16);
        rgb[i * 3 + 1] = static_cast<u8>(pixels[i] >> 8);
        rgb[i * 3 + 2] = static_cast<u8>(pixels[i]);
    }
    if (hostEndsWith(path, ".png"))
        return stbi_write_png(path, static_cast<int>(width), static_cast<int>(height), 3, rgb.data(),
                              static_cast<int>(width * 3)) != 0;
    std::FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    bool ok = std::fprintf(f, "P6\n%u %u\n255\n", width, height) > 0 &&
              std::fwrite(rgb.data(), 1, rgb.size(), f) == rgb.size();
    // The file is closed even after a failed write, and the close itself must succeed, since
    // buffered bytes may be written only then.
    return std::fclose(f) == 0 && ok;
}
