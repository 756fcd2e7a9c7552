#pragma once
// A member reached through an instance: fields, class variables, constants, methods and
// properties selected after a dot, through Self or through a with scope.

#include <cstdint>

struct Node;
struct Symbol;

// The access of member through instance (null: none; a class's VMT symbol as a leaf stands for
// the class itself) in the context byte of the enclosing Expr.
Node* ApplyDot(Node* instance, Symbol* member, std::uint8_t context);
