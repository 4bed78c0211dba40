// Script images: the check every script image passes before it runs.
#include "fuzz/fuzz.h"

#include "vm/vm.h"

void fuzzOne(const uint8_t* data, size_t size) {
    const char* why = nullptr;
    vmCheckImage(reinterpret_cast<const u32*>(fuzzGameCopy(data, size)), static_cast<u32>(size), &why);
}
