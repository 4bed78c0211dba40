#include "core/lowmem.h"
#include "core/types.h"

#include <gtest/gtest.h>
#include <cstdint>

namespace {

struct Node {
    Ptr32<Node> next;
    Fn32<int (*)(int)> fn;
    u32 value;
};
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
    auto* high = reinterpret_cast<Node*>(std::uintptr_t{0x123456789000});
    EXPECT_DEATH(n.next = high, "Ptr32<.*Node>.*above 4 GiB");
}

}  // namespace
