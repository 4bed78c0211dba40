/*
 * Computes formulas stored as 32-bit words in postfix order, operands before their operator.
 * exprEvaluate walks the words once over a local stack: a number is pushed, while an operator
 * looks up its operand count in the table, pops that many values and pushes what exprApply
 * returns. A missing operand or a full stack ends the run with 0. The time and random operators
 * read outside state, so the same words can give different results.
 */
#include "core/expr.h"

#include <cmath>
#include <cstring>

#include "core/rand.h"
#include "core/time.h"

// The text "-" stands for both subtraction and negation, so only the code tells them apart.
const ExprOperator exprOperators[EXPR_OPERATOR_COUNT] = {
    {EXPR_OP_NONE, "__OT_NONE__", -1, 0},
    {EXPR_OP_ERROR, "__OT_ERROR__", -1, 0},
    {EXPR_OP_NUMBER, "__OT_NUMBER__", 0, 0},
    {EXPR_OP_TIME, "time", 0, 0},
    {EXPR_OP_ADD, "+", 3, 2},
    {EXPR_OP_SUB, "-", 3, 2},
    {EXPR_OP_MUL, "*", 4, 2},
    {EXPR_OP_DIV, "/", 4, 2},
    {EXPR_OP_MOD, "%", 4, 2},
    {EXPR_OP_NEG, "-", 5, 1},
    {EXPR_OP_SIN, "sin", 6, 1},
    {EXPR_OP_COS, "cos", 6, 1},
    {EXPR_OP_TAN, "tan", 6, 1},
    {EXPR_OP_NOISE, "noise", 6, 1},
    {EXPR_OP_CEIL, "ceil", 6, 1},
    {EXPR_OP_FLOOR, "floor", 6, 1},
    {EXPR_OP_OPEN, "(", 1, 0},
    {EXPR_OP_CLOSE, ")", 1, 0},
    {EXPR_OP_RAND, "rand", 6, 1},
};

i32 exprOperandCount(u32 code) {
    for (const ExprOperator& op : exprOperators)
        if (op.code == code)
            return (i32)op.operandCount;
    return -1;
}

// Truncation toward zero; NaN and values beyond the i32 range give the processor's
// "integer indefinite" (the most negative value) instead of undefined behaviour.
static i32 exprTruncToInt(f32 v) {
    // The test is negated so that NaN, which fails both comparisons, lands here too. The lower
    // bound is the next float below -2^31, so -2^31 itself still converts.
    if (!(v > -2147483904.0f && v < 2147483648.0f))
        return (i32)0x80000000u;
    return (i32)v;
}

static f32 exprRemainder(f32 b, f32 a) {
    i32 divisor = exprTruncToInt(a);
    i32 dividend = exprTruncToInt(b);
    // Data never divides by an integer 0; the most negative value by -1 would trap.
    if (divisor == 0 || divisor == -1)
        return 0.0f;
    // 7.9 by 3.5 gives 7 % 3 = 1; the sign follows the dividend, so -7 by 3 gives -1.
    return (f32)(dividend % divisor);
}

// a was popped first and is the right-hand operand: 5 2 - arrives as a = 2, b = 5 and gives 3.
static f32 exprApply(u32 code, f32 a, f32 b) {
    switch (code) {
    case EXPR_OP_TIME: return (f32)gameLevelTicks * 0.016666668f;
    case EXPR_OP_ADD: return b + a;
    case EXPR_OP_SUB: return b - a;
    case EXPR_OP_MUL: return b * a;
    case EXPR_OP_DIV: return b / a;
    case EXPR_OP_MOD: return exprRemainder(b, a);
    case EXPR_OP_NEG: return -a;
    case EXPR_OP_SIN: return std::sin(a);
    case EXPR_OP_COS: return std::cos(a);
    case EXPR_OP_TAN: return std::tan(a);
    case EXPR_OP_NOISE: return noiseOctaves(a, 0.5f, 1);
    case EXPR_OP_CEIL: return std::ceil(a);
    case EXPR_OP_FLOOR: return std::floor(a);
    case EXPR_OP_RAND: return randFxFloat() * a;
    default: return 0.0f;
    }
}

f32 exprEvaluate(const u32* words, i32 count) {
    f32 stack[EXPR_STACK_SIZE];
    i32 depth = 0;
    for (i32 i = 0; i < count; i++) {
        u32 w = words[i];
        f32 value;
        if ((w & EXPR_OPERATOR_MASK) != EXPR_OPERATOR_MASK) {
            std::memcpy(&value, &w, sizeof value);
        } else {
            u32 code = w & EXPR_CODE_MASK;
            i32 operands = exprOperandCount(code);
            if (operands < 0)
                operands = 0;   // unknown codes push 0
            if (operands > depth)
                return 0.0f;
            f32 a = 0.0f;
            f32 b = 0.0f;
            if (operands >= 1) a = stack[--depth];
            if (operands >= 2) b = stack[--depth];
            value = exprApply(code, a, b);
        }
        if (depth == EXPR_STACK_SIZE)
            return 0.0f;
        stack[depth++] = value;
    }
    // Returns the bottom of the stack, not the top: 1 2 without an operator gives 1.
    return depth > 0 ? stack[0] : 0.0f;
}
