/*
 * Checks pointers and function pointers that are stored in 32 bits, and the allocators that supply
 * memory they can address. Such a field can only hold an address below 4 GiB. Storing a higher one
 * ends the process with a message instead of cutting the address short.
 */
#include "core/lowmem.h"
#include "core/types.h"

#include <gtest/gtest.h>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

struct Node {
    Ptr32<Node> next;
    Fn32<int (*)(int)> fn;
    u32 value;
};
// Three fields of 4 bytes each; native 64-bit pointers would make it 24.
static_assert(sizeof(Node) == 12);

int twice(int x) { return 2 * x; }

TEST(Ptr32, HoldsLowAddressesAndFunctions) {
    auto* nodes = static_cast<Node*>(lowmemMap(sizeof(Node) * 2));
    ASSERT_NE(nodes, nullptr);
    EXPECT_LT(reinterpret_cast<std::uintptr_t>(nodes), 0x100000000ull);
    nodes[0].next = &nodes[1];
    nodes[0].fn = twice;
    nodes[1].value = 7;
    EXPECT_EQ(nodes[0].next->value, 7u);
    EXPECT_EQ(nodes[0].fn(21), 42);
    nodes[0].next = nullptr;
    EXPECT_FALSE(nodes[0].next);
    lowmemUnmap(nodes, sizeof(Node) * 2);
}

TEST(Ptr32DeathTest, RefusesAddressAbove4GiBWithTheFieldType) {
    Node n{};
    // Only stored, never dereferenced, so nothing has to be mapped there.
    auto* high = reinterpret_cast<Node*>(std::uintptr_t{0x123456789000});
    EXPECT_DEATH(n.next = high, "Ptr32<.*Node>.*above 4 GiB");
}

}  // namespace

namespace {

TEST(LowHeap, BlocksStayLowAlignedAndAreReused) {
    std::vector<void*> blocks;
    for (std::size_t size : {1u, 16u, 17u, 200u, 4000u, 70000u, 1u << 22}) {
        void* p = lowmemAlloc(size);
        ASSERT_NE(p, nullptr) << size;
        EXPECT_LT(reinterpret_cast<std::uintptr_t>(p) + size, 0x100000000ull) << size;
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 16, 0u) << size;
        std::memset(p, 0xAB, size);  // the whole block is writable
        blocks.push_back(p);
    }
    // The 17-byte block. A request for 20 bytes gets it back, so both sizes are served from the
    // same group of free blocks.
    void* small = blocks[2];
    for (void* p : blocks) lowmemFree(p);
    EXPECT_EQ(lowmemAlloc(20), small);  // the freed block of that size comes back first
    lowmemFree(small);
    lowmemFree(nullptr);
}

}  // namespace
