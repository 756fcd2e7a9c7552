#pragma once
// Constant expressions inside directives: the $IF/$ELSEIF condition and the integer arguments of
// directives, read with the scanner repositioned into the comment.

#include <cstdint>

// The value of a directive expression as the directive code reads it.
enum DirectiveValueKind : std::uint8_t {
    kDirValueError = 0,  // not evaluable (undeclared name, malformed text)
    kDirValueBoolean,
    kDirValueInteger,
    kDirValueString,
    kDirValueSet,
    kDirValueOther,  // a constant of a type the directives do not use
};

struct DirectiveValue {
    DirectiveValueKind kind;
    std::uint8_t flags;  // 0x1 or 0x4: the value is a constant
    std::int64_t value;  // Boolean 0/1, integer, or for a set the bits of its ordinals 0 to 63
};

// Parses a constant expression at the current token (the scanner positioned and Scan called)
// and leaves the token after it. Until the expression analyser installs its own, a parser of
// literals, constant names, True, False, Defined, Declared, not, and, or, xor, comparisons,
// + - * div mod, parentheses and set constructors serves.
extern DirectiveValue (*directiveConstExpr)();
DirectiveValue DirectiveConstExprStandIn();

// 1 when the condition at p is a constant Boolean true; the read position is left on the
// character that ended the expression.
int EvalCondExpr(char* p);
// The integer constant expression at p (0 when it is not one); the read position is left on the
// character that ended it.
std::int64_t EvalIntExpr(char* p);
// Runs the expression parser at p with the given scan mode; the read position is left on the
// character that ended the expression.
DirectiveValue EvalDirectiveExpr(char* p, std::uint8_t scanMode);
