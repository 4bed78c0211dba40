#include "platform/win32_em.h"

void emRecreateRenderTextures() {}
void emReleaseRenderTextures() {}
void emLevelEnd() {}

// Stand-ins until the texture table loads files: no texture is made.
void emLoadTextureDds(i32, const void*, i32* out) {
    if (out) *out = -1;
}
void emLoadTextureFile(const char*, const void*, i32* out) {
    if (out) *out = -1;
}
