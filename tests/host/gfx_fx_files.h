// The effect files of data/win32/fx for host tests: reading them, an include handler
// over the folder, and loading every effect the game loads into one pool.
#pragma once
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "host/gfxx.h"

inline std::string fxPath(const std::string& file) { return std::string(ORVANE_SOURCE_DIR "/data/win32/fx/") + file; }

inline bool fxReadFile(const std::string& path, std::string* out) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    std::ostringstream s;
    s << f.rdbuf();
    *out = s.str();
    return true;
}

// Reads includes from the effect folder (or from a map of texts, when given).
class FxFolderInclude final : public GfxxInclude {
public:
    std::map<std::string, std::string> texts;  // overrides: name -> text
    std::vector<std::string> opened;
    int open = 0;
    HResult Open(GfxxIncludeType, const char* name, const void*, const void** data, u32* bytes) override {
        opened.push_back(name);
        std::string* s = new std::string;
        auto it = texts.find(name);
        if (it != texts.end()) *s = it->second;
        else if (!fxReadFile(fxPath(name), s)) {
            delete s;
            return HR_E_FAIL;
        }
        held_.push_back(s);
        *data = s->data();
        *bytes = static_cast<u32>(s->size());
        ++open;
        return HR_OK;
    }
    HResult Close(const void* data) override {
        for (size_t i = 0; i < held_.size(); ++i)
            if (held_[i]->data() == data) {
                delete held_[i];
                held_.erase(held_.begin() + static_cast<long>(i));
                --open;
                return HR_OK;
            }
        return HR_E_FAIL;
    }
    ~FxFolderInclude() {
        for (std::string* s : held_) delete s;
    }
private:
    std::vector<std::string*> held_;
};

// Every effect the game loads, in its order.
inline const std::vector<std::string>& fxGameEffects() {
    static const std::vector<std::string> names = {
        "_startup", "_default", "_default_notex", "_default_nocol", "_default_nocoltex", "bead", "litbead",
        "litbead_fixa", "bead_tm", "litbead_tm", "fillet", "litfillet", "litfillet_fixa", "litdirfillet",
        "shadowgen_bead", "shadowgen_fillet", "shadowproj_bead", "shadowproj_fillet", "proj_bead", "proj_fillet",
        "monochrome", "_default_nocolbb"};
    return names;
}

// Loads one effect file; the error text (if any) goes to `error`.
inline GfxxEffect* fxLoadFile(GfxDevice* dev, const std::string& name, GfxxEffectPool* pool, std::string* error) {
    std::string text;
    if (!fxReadFile(fxPath(name + ".fx"), &text)) {
        *error = "no file " + name;
        return nullptr;
    }
    FxFolderInclude inc;
    GfxxEffect* e = nullptr;
    GfxxBuffer* errors = nullptr;
    HResult hr = gfxxCreateEffect(dev, text.data(), static_cast<u32>(text.size()), nullptr, &inc,
                                  GFXXSHADER_SKIPVALIDATION, pool, &e, &errors);
    if (errors) {
        *error = static_cast<const char*>(errors->GetBufferPointer());
        errors->Release();
    }
    if (hrFailed(hr)) return nullptr;
    return e;
}
