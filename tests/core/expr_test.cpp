/*
 * Checks the expression evaluator, which runs postfix programs of 32-bit words on a bounded stack.
 * The helpers build those words: a number is stored as its own float bits, an operator as a code
 * under an all-ones exponent. Programs then go through one call that yields a float, and failed
 * programs yield 0 instead of an error. Level time and the random states are globals, so the tests
 * that depend on them set them first.
 */
#include "core/expr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/rand.h"
#include "core/time.h"

namespace {

// Copies the bits unchanged with memcpy, which avoids the aliasing trouble of a pointer cast.
u32 num(f32 v) {
    u32 w;
    std::memcpy(&w, &v, sizeof w);
    return w;
}

// An all-ones exponent marks infinities and NaNs, so no finite number can be mistaken for an
// operator. The code has to fit the 23 bits below it.
u32 op(u32 code) {
    return 0x7F800000u | code;
}

f32 run(const std::vector<u32>& words) {
    return exprEvaluate(words.data(), (i32)words.size());
}

// The member initializer of saved runs before the constructor body, so it holds the old tick count
// when the destructor restores it.
struct LevelTicks {
    u32 saved = gameLevelTicks;
    explicit LevelTicks(u32 ticks) { gameLevelTicks = ticks; }
    ~LevelTicks() { gameLevelTicks = saved; }
};

}  // namespace

// Operands come before their operator: 1 2 3 + * 4 - goes through 1 5, then 5, then 5 4, and ends
// at 1. Remainder drops the fractions first, so 7.9 % 2.5 is 7 % 2 = 1.
TEST(Expr, Programs) {
    struct Case { const char* what; std::vector<u32> words; f32 expected; };
    const Case cases[] = {
        {"2 - 3", {num(2), num(3), op(EXPR_OP_SUB)}, -1.0f},
        {"single number", {num(7.5f)}, 7.5f},
        {"2 + 3", {num(2), num(3), op(EXPR_OP_ADD)}, 5.0f},
        {"2 * 3", {num(2), num(3), op(EXPR_OP_MUL)}, 6.0f},
        {"7 / 2", {num(7), num(2), op(EXPR_OP_DIV)}, 3.5f},
        {"7.9 % 2.5 on integer parts", {num(7.9f), num(2.5f), op(EXPR_OP_MOD)}, 1.0f},
        {"-7 % 2 keeps b's sign", {num(-7), num(2), op(EXPR_OP_MOD)}, -1.0f},
        {"7 % -2", {num(7), num(-2), op(EXPR_OP_MOD)}, 1.0f},
        {"negate", {num(4), op(EXPR_OP_NEG)}, -4.0f},
        {"sin 0", {num(0), op(EXPR_OP_SIN)}, 0.0f},
        {"cos 0", {num(0), op(EXPR_OP_COS)}, 1.0f},
        {"tan 0", {num(0), op(EXPR_OP_TAN)}, 0.0f},
        {"sin pi/2", {num(1.5707964f), op(EXPR_OP_SIN)}, 1.0f},
        {"ceil 0.5", {num(0.5f), op(EXPR_OP_CEIL)}, 1.0f},
        {"floor 0.5", {num(0.5f), op(EXPR_OP_FLOOR)}, 0.0f},
        {"floor -0.5", {num(-0.5f), op(EXPR_OP_FLOOR)}, -1.0f},
        {"1 * (2 + 3) - 4", {num(1), num(2), num(3), op(EXPR_OP_ADD), op(EXPR_OP_MUL), num(4),
                             op(EXPR_OP_SUB)}, 1.0f},
        {"the bottom value is the result", {num(1), num(2)}, 1.0f},
        {"brackets push 0", {num(5), op(EXPR_OP_OPEN), op(EXPR_OP_CLOSE), op(EXPR_OP_ADD)}, 5.0f},
        {"none, error and number codes push 0", {op(EXPR_OP_NONE), num(3), op(EXPR_OP_ERROR),
                                                 op(EXPR_OP_NUMBER), op(EXPR_OP_ADD),
                                                 op(EXPR_OP_ADD), op(EXPR_OP_ADD)}, 3.0f},
        {"unknown code pushes 0", {num(3), op(100), op(EXPR_OP_ADD)}, 3.0f},
        {"the sign bit of an operator word is ignored", {num(2), num(3), 0x80000000u | op(EXPR_OP_ADD)},
         5.0f},
        {"a denormal is a number", {0x00000001u}, 1.4e-45f},
        {"noise", {num(2.5f), op(EXPR_OP_NOISE)}, noiseOctaves(2.5f, 0.5f, 1)},
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(run(c.words), c.expected) << c.what;
}

// Sixty ticks make a second, so 90 ticks read as 1.5. Each block ends the life of its LevelTicks
// before the next one sets a new count.
TEST(Expr, TimeIsLevelSeconds) {
    {
        LevelTicks ticks(60);
        EXPECT_FLOAT_EQ(run({num(1), op(EXPR_OP_TIME), op(EXPR_OP_ADD)}), 2.0f);
    }
    {
        LevelTicks ticks(90);
        EXPECT_FLOAT_EQ(run({op(EXPR_OP_TIME)}), 1.5f);
    }
    {
        LevelTicks ticks(0);
        EXPECT_EQ(run({op(EXPR_OP_TIME), num(3), op(EXPR_OP_MUL)}), 0.0f);
    }
}

// One draw from seed 0 leaves the effects state at 2531011, and 2531011 >> 16 is the 38 in the
// expected value. The game's own state must stay put, so evaluating an expression cannot shift the
// game's random sequence.
TEST(Expr, RandDrawsFromEffectsStream) {
    randSeed(0);
    u64 game = randState;
    EXPECT_FLOAT_EQ(run({num(10), op(EXPR_OP_RAND)}), 38 * 3.051851e-5f * 10);
    EXPECT_EQ(randState, game);
    EXPECT_EQ(randFxState, 2531011u);
}

TEST(Expr, GuardedProgramsGiveZero) {
    // The bottom value differs from the rest, so a result of 9 shows that the full stack was
    // accepted and its bottom read; an overflow gives 0.
    std::vector<u32> full(EXPR_STACK_SIZE, num(4));
    full[0] = num(9);
    std::vector<u32> over = full;
    over.push_back(num(1));
    std::vector<u32> fullThenOp = full;
    fullThenOp.push_back(op(EXPR_OP_ADD));   // pops two, pushes one: fits
    // The time operator pops nothing, so its push needs a slot beyond the full stack.
    std::vector<u32> fullThenZeroOp = full;
    fullThenZeroOp.push_back(op(EXPR_OP_TIME));

    struct Case { const char* what; std::vector<u32> words; f32 expected; };
    // Underflow and overflow make the whole result 0, whereas a remainder by 0 only pushes 0 and
    // the program goes on: 5 % 0, then + 2, gives 2. A divisor of 0.5 counts as 0 once its
    // fraction is dropped.
    const Case cases[] = {
        {"empty program", {}, 0.0f},
        {"underflow, nothing on the stack", {op(EXPR_OP_ADD)}, 0.0f},
        {"underflow, one of two operands", {num(5), op(EXPR_OP_MUL)}, 0.0f},
        {"underflow of a one-operand operator", {op(EXPR_OP_SIN)}, 0.0f},
        {"underflow after a good start", {num(1), num(2), op(EXPR_OP_ADD), op(EXPR_OP_ADD)}, 0.0f},
        {"50 values fit", full, 9.0f},
        {"a 51st value overflows", over, 0.0f},
        {"an operator on a full stack fits", fullThenOp, 9.0f},
        {"a pushing operator on a full stack overflows", fullThenZeroOp, 0.0f},
        {"remainder by 0", {num(5), num(0), op(EXPR_OP_MOD)}, 0.0f},
        {"remainder by a fraction of 1", {num(5), num(0.5f), op(EXPR_OP_MOD)}, 0.0f},
        {"remainder by 0 then on", {num(5), num(0), op(EXPR_OP_MOD), num(2), op(EXPR_OP_ADD)}, 2.0f},
        {"most negative by -1 does not trap", {num(-2147483648.0f), num(-1), op(EXPR_OP_MOD)}, 0.0f},
        {"out of range dividend does not trap", {num(3e9f), num(-1), op(EXPR_OP_MOD)}, 0.0f},
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(run(c.words), c.expected) << c.what;
    // An empty vector's data pointer need not be null, so the null program is passed directly.
    EXPECT_EQ(exprEvaluate(nullptr, 0), 0.0f);

    // Values no integer holds reach the integer steps of noise and remainder safely.
    for (f32 v : {1e20f, -1e20f, 3e9f}) {
        // No result is compared here; the check is that evaluation returns at all, with the large
        // value as noise input, dividend and divisor.
        run({num(v), op(EXPR_OP_NOISE)});
        run({num(v), num(7), op(EXPR_OP_MOD)});
        run({num(7), num(v), op(EXPR_OP_MOD)});
    }
}

// A count of -1 marks a code without an operator; 0x7FFFFF is the largest code an operator word
// can hold.
TEST(Expr, OperandCounts) {
    struct Case { u32 code; i32 count; };
    const Case cases[] = {
        {EXPR_OP_NONE, 0}, {EXPR_OP_TIME, 0}, {EXPR_OP_ADD, 2}, {EXPR_OP_MOD, 2},
        {EXPR_OP_NEG, 1}, {EXPR_OP_NOISE, 1}, {EXPR_OP_OPEN, 0}, {EXPR_OP_RAND, 1},
        {19, -1}, {0x7FFFFF, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(exprOperandCount(c.code), c.count) << c.code;
    // Subtraction and negation share the name "-", so a name alone does not identify an operator.
    EXPECT_STREQ(exprOperators[EXPR_OP_SUB].name, "-");
    EXPECT_STREQ(exprOperators[EXPR_OP_NEG].name, "-");
    EXPECT_EQ(exprOperators[EXPR_OP_NEG].precedence, 5);
}
