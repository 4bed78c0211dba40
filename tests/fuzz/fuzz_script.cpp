// Script images: the check every script image passes before it runs.
#include "fuzz/fuzz.h"

#include "vm/vm.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzBegin();
    const char* why = nullptr;
    vmCheckImage(reinterpret_cast<const u32*>(fuzzGameCopy(data, size)), static_cast<u32>(size), &why);
    return 0;
}
