// Cutscene info: the text read into a record, and its preload names.
#include "fuzz/fuzz.h"

#include "cutscene/cscamera.h"

void fuzzOne(const uint8_t* data, size_t size) {
    const char* text = reinterpret_cast<const char*>(fuzzGameCopy(data, size));
    static CsInfo info;
    info = CsInfo{};
    csinfoRead(&info, text, static_cast<u32>(size), "fuzz", "cutscenes/fuzz/");
    csinfoForget();
    csinfoPreload(text, static_cast<u32>(size), "cutscenes/fuzz/");
}
