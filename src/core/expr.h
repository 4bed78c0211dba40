// Expression evaluator: runs the postfix programs that data files carry precompiled (the
// model layer animates values over time with them).
#pragma once
#include "core/types.h"

// A program word whose float exponent is all ones is an operator (code in the low 23 bits);
// any other word is an f32 number.
constexpr u32 EXPR_OPERATOR_MASK = 0x7F800000u;
constexpr u32 EXPR_CODE_MASK = 0x007FFFFFu;
constexpr int EXPR_STACK_SIZE = 50;
constexpr int EXPR_OPERATOR_COUNT = 19;

enum ExprOperatorCode : u32 {
    EXPR_OP_NONE = 0,
    EXPR_OP_ERROR = 1,
    EXPR_OP_NUMBER = 2,
    EXPR_OP_TIME = 3,
    EXPR_OP_ADD = 4,
    EXPR_OP_SUB = 5,
    EXPR_OP_MUL = 6,
    EXPR_OP_DIV = 7,
    EXPR_OP_MOD = 8,
    EXPR_OP_NEG = 9,
    EXPR_OP_SIN = 10,
    EXPR_OP_COS = 11,
    EXPR_OP_TAN = 12,
    EXPR_OP_NOISE = 13,
    EXPR_OP_CEIL = 14,
    EXPR_OP_FLOOR = 15,
    EXPR_OP_OPEN = 16,
    EXPR_OP_CLOSE = 17,
    EXPR_OP_RAND = 18,
};

// Names and precedences serve the offline compiler; evaluation reads codes and operand counts.
struct ExprOperator {
    u32 code;
    const char* name;
    i32 precedence;
    u32 operandCount;
};

extern const ExprOperator exprOperators[EXPR_OPERATOR_COUNT];

// The value left at the bottom of the stack. A program that pops more than it pushed,
// pushes more than 50 values or is empty gives 0.
f32 exprEvaluate(const u32* words, i32 count);
i32 exprOperandCount(u32 code);   // -1 when the code is not in the table
