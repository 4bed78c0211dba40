/*
 * Collects device-object references in one list, built on first use, until a clean releases them.
 */
#include "platform/win32_resman.h"

#include "host/gfx.h"

#include <list>

namespace {
std::list<GfxUnknown*>& resources() {
    static std::list<GfxUnknown*> s;
    return s;
}
}  // namespace

void resmanRegister(GfxUnknown* resource) {
    // Null is dropped here because resmanClean calls Release on each entry unchecked.
    if (resource) resources().push_back(resource);
}

void resmanClean() {
    std::list<GfxUnknown*>& list = resources();
    for (GfxUnknown* r : list) r->Release();
    list.clear();
}

int resmanCount() { return static_cast<int>(resources().size()); }
