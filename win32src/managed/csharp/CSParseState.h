// What one parse of a C#-syntax expression owns: its input, the scanner, the tree made so far and
// the first error. Every parse has its own, so evaluator threads of several processes parse at once.
#pragma once

#include <cstddef>
#include <string>

struct Node;

// The semantic value of a grammar symbol: a tree, a token's text (identifiers and literals) or a
// token number.
union CSSemVal {
    Node* node;
    char* text;
    int tok;
};

struct CSParseState {
    const char* input = nullptr;
    size_t inputLen = 0;
    size_t inputPos = 0;
    void* scanner = nullptr;  // the scanner's own state
    Node* root = nullptr;
    bool errorFlag = false;
    std::string errorText;  // the first error
    std::string echoed;     // the characters no token takes, as the scanner copied them out
};

// The scanner's next token and its value (CSScanner.l); a scanner failure throws CSScanFailure.
int csScanToken(CSSemVal* lval, void* scanner);
struct CSScanFailure {
    const char* message;
};
// Makes and frees the scanner of one parse.
bool csScanStart(CSParseState& st);
void csScanEnd(CSParseState& st);

// The grammar's error callback and the parser's entry (CSGrammar.y).
void csParseError(CSParseState& st, const char* message);
int csRunParser(CSParseState& st);
