/*
 * Checks the core helpers with small inputs whose results can be worked out by hand: text
 * formatting and parsing, checksums, a free-list pool, a pair bit set, table and vector maths,
 * vertex formats and frame-arena boxes. Parsing tests pass one cursor from call to call, so each
 * expectation depends on where the previous read stopped. Some helpers work on global state: tests
 * that allocate from game memory set up the arenas first, and the tie-break test seeds the
 * generator before each measured sequence.
 */
#include "core/util.h"

#include "core/maths.h"
#include "core/mem.h"
#include "core/rand.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

TEST(StrFormat, CutsAtTheBufferSize) {
    std::string big(3000, 'x');
    // The full text would be 3002 characters long. What comes back is one short of the buffer
    // size, because the last byte holds the terminator.
    const char* out = strFormat("%s%d", big.c_str(), 42);
    EXPECT_EQ(std::strlen(out), static_cast<size_t>(STRFORMAT_BUFFER_SIZE - 1));
    EXPECT_STREQ(strFormat("%d-%s", 7, "a"), "7-a");
}

TEST(StrReadToken, ReadsWordsSeparatedByWhiteSpace) {
    const char* text = "  hello\tworld\n\r\v\f 42  ";
    const char* cursor = text;
    char word[32];
    EXPECT_EQ(strReadToken(&cursor, word, sizeof word), 5);
    EXPECT_STREQ(word, "hello");
    // Two leading spaces and five letters make 7: the cursor stops right behind the word, on the
    // tab, and the next call skips the white space.
    EXPECT_EQ(cursor, text + 7);
    EXPECT_EQ(strReadToken(&cursor, word, sizeof word), 5);
    EXPECT_STREQ(word, "world");
    EXPECT_EQ(strReadToken(&cursor, word, sizeof word), 2);
    EXPECT_STREQ(word, "42");
    EXPECT_EQ(strReadToken(&cursor, word, sizeof word), -1);
    EXPECT_EQ(cursor, text + std::strlen(text));  // past the trailing white space
    // Reading again at the end keeps returning -1, so a loop may use that value as its end
    // condition.
    EXPECT_EQ(strReadToken(&cursor, word, sizeof word), -1);

    const char* empty = "";
    EXPECT_EQ(strReadToken(&empty, word, sizeof word), -1);
}

TEST(StrReadToken, LongWordIsCutWithoutWritingPastTheBuffer) {
    const char* text = "abcdefghijkl next";
    const char* cursor = text;
    char buffer[12];
    std::memset(buffer, '#', sizeof buffer);
    // A size of 8 leaves room for 7 characters and the terminator. The result counts the
    // characters stored, not the 12 in the word.
    EXPECT_EQ(strReadToken(&cursor, buffer, 8), 7);
    EXPECT_STREQ(buffer, "abcdefg");
    for (int i = 8; i < 12; i++) EXPECT_EQ(buffer[i], '#') << i;
    EXPECT_EQ(cursor, text + 12);  // past the whole word
    EXPECT_EQ(strReadToken(&cursor, buffer, 8), 4);
    EXPECT_STREQ(buffer, "next");
}

TEST(StrReadInt, ReadsBaseTenValues) {
    // The eight words cover the edge cases: 017 is decimal 17 and not octal 15, 12abc gives its
    // leading digits and is consumed whole, abc gives 0, and the two long numbers are held at the
    // i32 limits. The ninth expected value, 0, comes from reading after the text has ended.
    const char* cursor = " 42 -7 +3 017 12abc abc 99999999999 -99999999999";
    const i32 expected[] = {42, -7, 3, 17, 12, 0, 2147483647, -2147483647 - 1, 0};
    for (i32 v : expected) EXPECT_EQ(strReadInt(&cursor), v);
}

TEST(StrReplaceTail, ReplacesFromTheFirstOccurrence) {
    char text[32] = "level.raw.raw";
    // The match at index 5 decides where the text is cut; everything from there on goes, including
    // the second .raw.
    strReplaceTail(text, sizeof text, ".raw", ".txt");
    EXPECT_STREQ(text, "level.txt");
    strReplaceTail(text, sizeof text, ".bin", ".x");
    EXPECT_STREQ(text, "level.txt");
    strReplaceTail(text, sizeof text, "level", "");
    EXPECT_STREQ(text, "");
}

TEST(StrReplaceTail, CutsAReplacementThatDoesNotFit) {
    char buffer[16];
    std::memset(buffer, '#', sizeof buffer);
    std::strcpy(buffer, "ab.cd");
    // The two characters before the match stay, so 7 of the replacement's 11 characters fit in
    // front of the terminator.
    strReplaceTail(buffer, 10, ".cd", ".0123456789");
    EXPECT_STREQ(buffer, "ab.012345");  // 9 characters and the terminator fill the 10 bytes
    for (int i = 10; i < 16; i++) EXPECT_EQ(buffer[i], '#') << i;
}

TEST(Crc32, MatchesTheStandardChecksum) {
    struct Case { const char* text; u32 crc; };
    const Case cases[] = {
        {"123456789", 0xCBF43926u},
        {"a", 0xE8B7BE43u},
        {"abc", 0x352441C2u},
        {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
        {"", 0u},
    };
    for (const Case& c : cases) {
        u32 length = static_cast<u32>(std::strlen(c.text));
        EXPECT_EQ(crc32(c.text, length), c.crc) << c.text;
        EXPECT_EQ(crc32Check(c.text, length, c.crc), 1) << c.text;
        // Flipping the lowest bit of the expected sum must be enough to make the check fail.
        EXPECT_EQ(crc32Check(c.text, length, c.crc ^ 1), 0) << c.text;
    }
    // Zero bytes still change the checksum, so four of them do not give the 0 of empty input; the
    // explicit length makes them count.
    const u8 zeros[4] = {0, 0, 0, 0};
    EXPECT_EQ(crc32(zeros, 4), 0x2144DF1Cu);
}

namespace {
// Room for three elements of 16 bytes, used by both pool tests; each calls poolInit on it before
// anything else.
alignas(16) u8 s_poolStorage[3 * 16];  // static data lies below 4 GiB
}

TEST(FreeListPool, HandsOutFromTheEndDownAndReusesFreedElements) {
    FreeListPool pool;
    poolInit(&pool, 16, s_poolStorage, 3);
    EXPECT_EQ(poolFreeCount(&pool), 3u);
    EXPECT_EQ(poolUsedCount(&pool), 0u);
    EXPECT_EQ(poolAlloc(&pool), s_poolStorage + 32);
    EXPECT_EQ(poolAlloc(&pool), s_poolStorage + 16);
    EXPECT_EQ(poolAlloc(&pool), s_poolStorage + 0);
    EXPECT_EQ(poolAlloc(&pool), nullptr);
    EXPECT_EQ(poolFreeCount(&pool), 0u);
    EXPECT_EQ(poolUsedCount(&pool), 3u);

    // Freeing offset 16 and then offset 0 puts 0 at the head of the list, in front of 16.
    poolFree(&pool, s_poolStorage + 16);
    poolFree(&pool, s_poolStorage + 0);
    EXPECT_EQ(poolUsedCount(&pool), 1u);
    EXPECT_EQ(poolAlloc(&pool), s_poolStorage + 0);  // last freed, first out
    EXPECT_EQ(poolAlloc(&pool), s_poolStorage + 16);
    EXPECT_EQ(poolAlloc(&pool), nullptr);

    // Resetting hands the storage address back and leaves a pool with no elements: both counts are
    // 0, rather than three free.
    EXPECT_EQ(poolReset(&pool), s_poolStorage);
    EXPECT_EQ(pool.memory, nullptr);
    EXPECT_EQ(pool.freeHead, nullptr);
    EXPECT_EQ(poolFreeCount(&pool), 0u);
    EXPECT_EQ(poolUsedCount(&pool), 0u);
    EXPECT_EQ(poolAlloc(&pool), nullptr);
}

TEST(FreeListPool, EmptyPoolHasNothingToGive) {
    FreeListPool pool;
    poolInit(&pool, 16, s_poolStorage, 0);
    EXPECT_EQ(poolAlloc(&pool), nullptr);
    EXPECT_EQ(poolUsedCount(&pool), 0u);
}

namespace {

class PairBitSetTest : public ::testing::Test {
protected:
    // Runs before each test, because pairSetInit takes its bytes from this arena and the tests
    // measure what it uses.
    void SetUp() override {
        memInit(memGameBuffer(), MEM_BUFFER_SIZE);
        memReset();
    }
};

}  // namespace

TEST_F(PairBitSetTest, ByteCountAndLevelMemory) {
    struct Case { u32 n, bytes; };
    // n members form n*(n-1)/2 unordered pairs, one bit each, rounded up to whole bytes: 9 members
    // give 36 pairs and 5 bytes, 100 give 4950 pairs and 619 bytes.
    const Case cases[] = {{0, 0}, {1, 0}, {2, 1}, {4, 1}, {5, 2}, {9, 5}, {100, 619}};
    for (const Case& c : cases) {
        u32 before = memGetSharedFree();
        PairBitSet set;
        pairSetInit(&set, c.n);
        EXPECT_EQ(set.n, c.n);
        EXPECT_EQ(set.byteCount, c.bytes) << c.n;
        // The arena gives out multiples of 16 bytes, so a set of 619 bytes takes 624 and an empty
        // one takes nothing.
        EXPECT_EQ(before - memGetSharedFree(), (c.bytes + 15) & ~15u) << c.n;
    }
}

TEST_F(PairBitSetTest, PairsAreUnorderedAndBitsFollowTheTriangle) {
    PairBitSet set;
    pairSetInit(&set, 6);  // 15 pairs, 2 bytes
    pairSetClear(&set);
    pairSetAdd(&set, 1, 0);
    EXPECT_EQ(set.bits[0], 0x01);  // {1, 0} is bit 0
    pairSetAdd(&set, 3, 5);        // 5*4/2 + 3 = bit 13
    // Bit 13 lies in byte 13/8 = 1 at position 13%8 = 5, which is 0x20.
    EXPECT_EQ(set.bits[1], 0x20);
    EXPECT_EQ(pairSetHas(&set, 3, 5), 1);
    EXPECT_EQ(pairSetHas(&set, 5, 3), 1);
    EXPECT_EQ(pairSetHas(&set, 0, 1), 1);
    EXPECT_EQ(pairSetHas(&set, 2, 5), 0);

    pairSetAdd(&set, 4, 4);  // a member with itself: ignored
    EXPECT_EQ(pairSetHas(&set, 4, 4), 0);
    pairSetAdd(&set, 7, 0);  // bit 21, byte 2: outside the set
    EXPECT_EQ(pairSetHas(&set, 7, 0), 0);
    EXPECT_EQ(set.bits[2], 0);  // the rounding bytes of the block are untouched
    // This pair's bit would be 5000049999, which does not fit in 32 bits; a wrapped index must not
    // pass for one inside the set.
    EXPECT_EQ(pairSetHas(&set, 100000, 99999), 0);

    pairSetClear(&set);
    EXPECT_EQ(pairSetHas(&set, 1, 0), 0);
    EXPECT_EQ(pairSetHas(&set, 3, 5), 0);
}

// The product 70000*69999 is 4899930000, above the 32-bit limit of 4294967295; the real set needs
// 306245625 bytes. EXPECT_EXIT runs the statement in a child process, so the exit does not end the
// test run.
TEST_F(PairBitSetTest, CountBeyondMemoryFailsLikeAnyAllocation) {
    // 70000 members: the pair count overflows 32 bits, which would ask for a set far
    // too small; the true size cannot be met and ends the process.
    EXPECT_EXIT(
        {
            PairBitSet set;
            pairSetInit(&set, 70000);
        },
        ::testing::ExitedWithCode(1), "");
}

TEST(TableLerp, InterpolatesAndHoldsTheEnds) {
    // Three values span two segments, so t is scaled by 2: 0.75 becomes 1.5, halfway from 10 to
    // 40, which is 25. Outside 0 to 1 the end values hold, and NaN gives the first value.
    const f32 values[] = {0.0f, 10.0f, 40.0f};
    struct Case { f32 t, value; };
    const Case cases[] = {
        {0.0f, 0.0f}, {0.25f, 5.0f}, {0.5f, 10.0f}, {0.75f, 25.0f}, {1.0f, 40.0f},
        {2.0f, 40.0f}, {-0.5f, 0.0f}, {-0.1f, 0.0f},
        {std::numeric_limits<f32>::quiet_NaN(), 0.0f},
        {std::numeric_limits<f32>::infinity(), 40.0f},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(tableLerp(values, 3, c.t), c.value) << c.t;
        EXPECT_FLOAT_EQ(tableLerpStep(values, 3, c.t), c.value) << c.t;
    }
    // A single value leaves no segment to interpolate, so it is returned whatever t is.
    const f32 one[] = {7.0f};
    EXPECT_EQ(tableLerp(one, 1, 0.5f), 7.0f);
    EXPECT_EQ(tableLerpStep(one, 1, 0.5f), 7.0f);
    EXPECT_EQ(tableLerp(one, 1, 0.0f), 7.0f);
}

TEST(MathIndexOfMin, TiesAreBrokenByOneDrawOfTheMainGenerator) {
    EXPECT_EQ(mathIndexOfMin(nullptr, 0), -1);

    const f32 distinct[] = {3.0f, 1.0f, 2.0f};
    randSeed(9);
    u64 before = randState;
    EXPECT_EQ(mathIndexOfMin(distinct, 3), 1);
    EXPECT_EQ(randState, before);  // no tie, no draw

    const f32 tied[] = {2.0f, 1.0f, 1.0f};
    for (u32 seed = 0; seed < 8; seed++) {
        randSeed(seed);
        // Replaying the seed predicts the choice: an odd draw takes the later of the two equal
        // minima, an even one the earlier.
        i32 expected = (randNext() & 1) ? 2 : 1;
        randSeed(seed);
        EXPECT_EQ(mathIndexOfMin(tied, 3), expected) << seed;
        randSeed(seed);
        randNext();
        // The state after exactly one draw; any extra or missing draw would shift every later
        // random number.
        u64 afterOne = randState;
        randSeed(seed);
        mathIndexOfMin(tied, 3);
        EXPECT_EQ(randState, afterOne) << seed;
    }
}

TEST(MathBitCount, CountsSetBits) {
    struct Case { u32 v; i32 n; };
    const Case cases[] = {{0, 0}, {1, 1}, {0x80000001u, 2}, {0xF0F0u, 8}, {0xFFFFFFFFu, 32}};
    for (const Case& c : cases) EXPECT_EQ(mathBitCount(c.v), c.n) << c.v;
}

TEST(MathFovScale, ConvertsTheFieldOfViewAcrossTheOtherAxis) {
    EXPECT_NEAR(mathFovScale(90.0f, 1.0f), 90.0f, 1e-4f);
    EXPECT_NEAR(mathFovScale(60.0f, 1.0f), 60.0f, 1e-4f);
    // The half angle's tangent is divided by the aspect ratio: tan 45 degrees is 1, 1/(16/9) is
    // 0.5625, and twice its arctangent is about 58.7 degrees.
    f64 expected = 2.0 * std::atan(std::tan(90.0 * M_PI / 360.0) / (16.0 / 9.0)) * 180.0 / M_PI;
    EXPECT_NEAR(mathFovScale(90.0f, 16.0f / 9.0f), expected, 1e-4);
    EXPECT_NEAR(mathFovScale(50.0f, 0.5f), 2.0 * std::atan(std::tan(25.0 * M_PI / 180.0) * 2.0) * 180.0 / M_PI, 1e-4);
}

TEST(VecBasisFromNormal, GivesAnOrthonormalBasis) {
    auto dot = [](const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; };
    const Vector3 normals[] = {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}, {0.3f, -0.8f, 0.52f}, {-2, 1, 3}, {0, -5, 0}};
    // Taken by value because the call normalises the vector it is given; several of the inputs are
    // not of unit length.
    for (Vector3 n : normals) {
        Vector3 a, b;
        vecBasisFromNormal(&a, &b, &n, 0);
        EXPECT_NEAR(dot(n, n), 1.0f, 1e-5f);
        EXPECT_NEAR(dot(a, a), 1.0f, 1e-5f);
        EXPECT_NEAR(dot(b, b), 1.0f, 1e-5f);
        EXPECT_NEAR(dot(a, n), 0.0f, 1e-5f);
        EXPECT_NEAR(dot(b, n), 0.0f, 1e-5f);
        EXPECT_NEAR(dot(a, b), 0.0f, 1e-5f);
    }
}

TEST(VecBasisFromNormal, ChoosesTheAxisByTheLargerOfXAndY) {
    Vector3 n = {0, 0, 2}, a, b;
    vecBasisFromNormal(&a, &b, &n, 0);
    EXPECT_EQ(n.z, 1.0f);  // normalised in place
    EXPECT_EQ(a.x, -1.0f);
    EXPECT_EQ(a.y, 0.0f);
    EXPECT_EQ(a.z, 0.0f);
    EXPECT_EQ(b.x, 0.0f);
    EXPECT_EQ(b.y, -1.0f);
    EXPECT_EQ(b.z, 0.0f);

    n = {0, 1, 0};
    // With 1 as the last argument the normal is not normalised, which suits this one as its length
    // is already 1.
    vecBasisFromNormal(&a, &b, &n, 1);
    EXPECT_EQ(a.x, 0.0f);
    EXPECT_EQ(a.y, 0.0f);
    EXPECT_EQ(a.z, -1.0f);
    EXPECT_EQ(b.x, -1.0f);

    n = {0, 0, 2};
    vecBasisFromNormal(&a, &b, &n, 1);  // taken as it is
    EXPECT_EQ(n.z, 2.0f);
}

TEST(MeshVertexFormat, BuildsTheFormatFromFlags) {
    struct Case { u32 flags, format; };
    // The flags add up independently on a base of 0x102: 2 adds 0x8004, 4 adds 0x10 and 8 adds
    // 0x40, so 14 gives 0x8156. Flag 1 changes nothing.
    const Case cases[] = {
        {0, 0x102}, {2, 0x8106}, {4, 0x112}, {8, 0x142}, {6, 0x8116}, {14, 0x8156}, {1, 0x102},
    };
    for (const Case& c : cases) EXPECT_EQ(meshVertexFormat(c.flags), c.format) << c.flags;
}

TEST(ModelFrameBox, StoresHalvedAxesAndTheExtraVectorsInTheFrameArena) {
    memInit(memGameBuffer(), MEM_BUFFER_SIZE);
    memReset();
    memdbReset(0);
    Matrix4 axes;
    // Sixteen different values, so that a swapped row or column shows up.
    for (int i = 0; i < 16; i++) axes.m[i] = static_cast<f32>(i + 1);
    const Vector3 extra[3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    Ptr32<ModelFrameBox> owner = nullptr;
    // Read before the call, since the box is expected at the very start of the current half.
    u8* half = memdbGetCurrentHalf();
    modelFrameBox(&owner, &axes, extra);
    ASSERT_NE(owner.get(), nullptr);
    EXPECT_EQ(reinterpret_cast<u8*>(owner.get()), half);
    const ModelFrameBox* box = owner;
    for (int row = 0; row < 3; row++)
        for (int k = 0; k < 3; k++) EXPECT_EQ(box->halfAxes[row][k], axes.m[4 * row + k] * 0.5f);
    // The origin comes from elements 12 to 14, which hold 13, 14 and 15, and is halved like the
    // axes; the extra vectors below are stored unhalved.
    EXPECT_EQ(box->halfOrigin[0], 6.5f);
    EXPECT_EQ(box->halfOrigin[1], 7.0f);
    EXPECT_EQ(box->halfOrigin[2], 7.5f);
    EXPECT_EQ(box->extra[2][1], 8.0f);
    EXPECT_EQ(box->extra[0][0], 1.0f);
    // The next allocation follows the 128 bytes.
    EXPECT_EQ(static_cast<u8*>(memdbAlloc(16)), half + 128);
}
