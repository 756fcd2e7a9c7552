// Parsing a C#-syntax expression into its tree.
#pragma once

#include <string>

class ExprEng;
struct Node;

struct CSParseOutcome {
    Node* root = nullptr;  // the caller's, to free with freeTree
    std::string error;     // the first error; empty when the parse simply made no tree
    std::string echoed;    // the characters no token took
};

// One parse with its own scanner, stacks and root: any number run at once.
CSParseOutcome csParse(const char* text);

// The engine's parse: clears the engine's error, then records the parser's error ("syntax error",
// "yacc stack overflow", a scanner failure) or, when no tree came of the text without one,
// "invalid expression". *parseErr (when given) tells whether the parser reported an error.
Node* parseExpr(ExprEng& eng, const char* text, bool* parseErr = nullptr);
