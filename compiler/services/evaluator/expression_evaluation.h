// The evaluator's front door: a watch expression parsed in evaluator mode against the stopped
// debuggee, evaluated, and answered with its text, modifiability, address and size; the same
// machinery changes an item (Modify) and tests a breakpoint condition (EvalCondition).
#pragma once

#include <cstdint>

#include "expression_values.h"
#include "host_callbacks.h"

struct FormatSpec;
struct Node;
struct TypeRecord;

// The value of the last Evaluate; Modify assigns to the item it describes.
extern ExprValue lastEvaluateVal;
// The types of the register pseudo-variables, made with the debug symbol tables (null until then).
extern TypeRecord* regType8;
extern TypeRecord* regType16;
extern TypeRecord* regType32;
extern TypeRecord* regType64;

// An item's debuggee address (or register number) as the target's exports give it: 64 bits in the
// 64-bit library, 32 in the x86 one.
using EvalAddress = std::uintptr_t;

// The position the kernel passes; opaque here (the scope is selected beforehand).
struct EvalCodePos {
    std::uint32_t words[4];
};

extern "C" std::uint32_t QX_HOSTCALL Evaluate(const char* expr, char* result, std::uint32_t resultSize,
                                              std::int32_t* modifiable, std::int32_t mode, const EvalCodePos* position,
                                              const char* options, EvalAddress* address, std::int32_t* size);
extern "C" std::uint32_t QX_HOSTCALL EvaluateEx(const char* expr, char* result, std::uint32_t resultSize,
                                                std::int32_t* modifiable, std::int32_t mode,
                                                const EvalCodePos* position, const char* options, EvalAddress* address,
                                                std::int32_t* size, char* typeText, std::uint32_t typeTextSize);
extern "C" std::int32_t QX_HOSTCALL Modify(const char* expr, char* result, std::uint32_t resultSize);
extern "C" std::int32_t QX_HOSTCALL EvalCondition(const char* expr, char* result, std::uint32_t resultSize);

// Parses and evaluates into value: 0 on success, 1 on failure.
int ExprEval(const char* expr, ExprValue* value, FormatSpec* format, std::int32_t mode);
std::uint32_t EvaluateImpl(const char* expr, char* result, std::uint32_t resultSize, std::int32_t* modifiable,
                           std::int32_t mode, const char* options, EvalAddress* address, std::int32_t* size,
                           char* typeText, std::uint32_t typeTextSize);
std::int32_t ModifyExpression(ExprValue* target, Node* propertyNode, const char* expr, char* result,
                              std::uint32_t resultSize);
std::int32_t EvalConditionImpl(const char* expr, char* result, std::uint32_t resultSize);

bool ModifiableValue(ExprValue* value);
bool ModifiableExpr(Node* tree);
bool CanModifyExpression(Node* propertyNode, Node* tree, ExprValue* value);
// The debugger's number of a register-held item: the compiler's number in 0 to 31, else -1.
std::int32_t MapToDbgReg(std::int32_t reg, std::int32_t size);
