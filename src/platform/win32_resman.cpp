#include "platform/win32_resman.h"

#include "host/gfx.h"

#include <algorithm>
#include <list>

namespace {
std::list<GfxUnknown*>& resources() {
    static std::list<GfxUnknown*> s;
    return s;
}
}  // namespace

void resmanRegister(GfxUnknown* resource) {
    if (!resource) return;
    std::list<GfxUnknown*>& list = resources();
    if (std::find(list.begin(), list.end(), resource) != list.end()) return;
    list.push_back(resource);
}

void resmanClean() {
    std::list<GfxUnknown*>& list = resources();
    for (GfxUnknown* r : list) r->Release();
    list.clear();
}

int resmanCount() { return static_cast<int>(resources().size()); }
