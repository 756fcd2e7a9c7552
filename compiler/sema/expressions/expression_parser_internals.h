#pragma once
// What the parts of the expression parser share: the leading phase at the first token of a
// construct, and the recovery at a token that cannot start one.

#include <cstdint>

struct Node;

// The node of the first token's construct; *finished set when Expr returns it as it stands.
Node* ExprLeadingPhase(std::uint8_t context, bool* finished);
// Skips to a token that can start a construct: the construct parsed there, or (none found) an
// empty statement in a statement context and the error node elsewhere.
Node* ExprRecover(std::uint8_t context);
// Expr without a nesting level of its own: a unary operator's operand that begins with "(", whose
// parenthesised expression counts the level, so that "-(" nests as deep as "(".
Node* ExprAtSameLevel(std::uint8_t context);
// One statement through the statement parser's hook.
Node* ExprStmt(std::uint8_t context);
