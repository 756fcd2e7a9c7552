// C#-syntax expressions from text to tree: the scanner's tokens and what it copies out, literal
// values, the trees the grammar builds, the driver's failures and the engine's error text.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "CSNode.h"
#include "CSParse.h"
#include "CSParseState.h"
#include "CSTokens.h"
#include "CSTreeShape.h"
#include "ExprEng.h"

// Named, not anonymous: the test files share unity batches.
namespace csparsetest {

using cstreeshape::shape;

struct Scanned {
    std::vector<std::pair<int, std::string>> tokens;  // number and text (for identifiers and literals)
    std::string echoed;
};

Scanned scan(const std::string& text) {
    CSParseState st;
    st.input = text.c_str();
    st.inputLen = text.size();
    Scanned out;
    if (!csScanStart(st)) return out;
    for (;;) {
        CSSemVal v{};
        int tok = csScanToken(&v, st.scanner);
        if (tok == Tok_EOF) break;
        bool hasText = tok >= Tok_IDENT && tok <= Tok_REAL_LIT;
        out.tokens.emplace_back(tok, hasText ? v.text : "");
        if (hasText) std::free(v.text);
    }
    csScanEnd(st);
    out.echoed = st.echoed;
    return out;
}

// Parses text to the tree's shape, or "error: <message>" when it fails.
std::string parsed(const std::string& text) {
    CSParseOutcome out = csParse(text.c_str());
    std::string s = out.root ? shape(out.root) : "error: " + out.error;
    freeTree(out.root);
    return s;
}

TEST(CsScanner, LongestMatchFirstRuleWins) {
    using Toks = std::vector<std::pair<int, std::string>>;
    struct Case {
        const char* text;
        Toks tokens;
        const char* echoed;
    };
    const Case cases[] = {
        {"10UU", {{Tok_INTEGER_LIT, "10U"}, {Tok_IDENT, "U"}}, ""},
        {"0x1fL 5LU 5ul", {{Tok_INTEGER_LIT, "0x1fL"}, {Tok_INTEGER_LIT, "5LU"}, {Tok_INTEGER_LIT, "5ul"}}, ""},
        {"1.", {{Tok_INTEGER_LIT, "1"}, {Tok_DOT, ""}}, ""},
        {"1e", {{Tok_INTEGER_LIT, "1"}, {Tok_IDENT, "e"}}, ""},
        {"5f 1e10 .5e2f 1.5m 2e-3D",
         {{Tok_REAL_LIT, "5f"},
          {Tok_REAL_LIT, "1e10"},
          {Tok_REAL_LIT, ".5e2f"},
          {Tok_REAL_LIT, "1.5m"},
          {Tok_REAL_LIT, "2e-3D"}},
         ""},
        {"int Int INT integer", {{Tok_INT, ""}, {Tok_IDENT, "Int"}, {Tok_IDENT, "INT"}, {Tok_IDENT, "integer"}}, ""},
        {"rank_specifier rank_specifiers", {{Tok_RANK_SPECIFIER, ""}, {Tok_IDENT, "rank_specifiers"}}, ""},
        {">>= >> > <<= -> --",
         {{Tok_SHR_ASSIGN, ""}, {Tok_SHR, ""}, {Tok_GT, ""}, {Tok_SHL_ASSIGN, ""}, {Tok_ARROW, ""}, {Tok_DEC, ""}},
         ""},
        // Escapes are recognised, not translated; a line break may stand inside a string.
        {"'\\x41' '\\u0041' \"a\\\"b\nc\"",
         {{Tok_CHAR_LIT, "'\\x41'"}, {Tok_CHAR_LIT, "'\\u0041'"}, {Tok_STRING_LIT, "\"a\\\"b\nc\""}},
         ""},
        // No literal: the quote and the backslash are copied out, the rest scans as other tokens.
        {"'\\q'", {{Tok_IDENT, "q"}}, "'\\'"},
        {"\"abc", {{Tok_IDENT, "abc"}}, "\""},
        {"\"\\u041\"", {{Tok_IDENT, "u041"}}, "\"\\\""},
        {"a $ b#\x80", {{Tok_IDENT, "a"}, {Tok_IDENT, "b"}}, "$#\x80"},
        // Vertical tab and form feed are no whitespace.
        {"a\v\fb", {{Tok_IDENT, "a"}, {Tok_IDENT, "b"}}, "\v\f"},
    };
    for (const Case& c : cases) {
        Scanned s = scan(c.text);
        EXPECT_EQ(s.tokens, c.tokens) << c.text;
        EXPECT_EQ(s.echoed, c.echoed) << c.text;
    }
}

TEST(CsScanner, EveryKeywordAndPunctuatorHasItsNumber) {
    const char* const punct[] = {".",   "&",  "+",  "?",  ":",  "*",  "(",  ")",  "@",  ";",  "{",  "}",
                                 "<",   ">",  "-",  "/",  "%",  "|",  "!",  "~",  "^",  "=",  "[",  "]",
                                 ",",   "+=", "-=", "*=", "/=", "%=", "^=", "&=", "|=", "<<", ">>", ">>=",
                                 "<<=", "==", "!=", "<=", ">=", "&&", "||", "++", "--", "->"};
    const char* const keywords[] = {
        "abstract", "as",      "base",    "bool",       "break",    "byte",     "case",      "catch",     "char",
        "checked",  "class",   "const",   "continue",   "decimal",  "default",  "delegate",  "do",        "double",
        "else",     "enum",    "event",   "explicit",   "extern",   "false",    "finally",   "fixed",     "float",
        "for",      "foreach", "goto",    "if",         "implicit", "in",       "int",       "interface", "internal",
        "is",       "lock",    "long",    "namespace",  "new",      "null",     "object",    "operator",  "out",
        "override", "params",  "private", "protected",  "public",   "readonly", "ref",       "return",    "sbyte",
        "sealed",   "short",   "sizeof",  "stackalloc", "static",   "string",   "struct",    "switch",    "this",
        "throw",    "true",    "try",     "typeof",     "uint",     "ulong",    "unchecked", "unsafe",    "ushort",
        "using",    "virtual", "void",    "volatile",   "while"};
    ASSERT_EQ(std::size(punct), 46u);
    ASSERT_EQ(std::size(keywords), 77u);
    for (size_t i = 0; i < std::size(punct); ++i) {
        Scanned s = scan(punct[i]);
        ASSERT_EQ(s.tokens.size(), 1u) << punct[i];
        EXPECT_EQ(s.tokens[0].first, int(Tok_DOT + i)) << punct[i];
    }
    for (size_t i = 0; i < std::size(keywords); ++i) {
        Scanned s = scan(keywords[i]);
        ASSERT_EQ(s.tokens.size(), 1u) << keywords[i];
        EXPECT_EQ(s.tokens[0].first, int(Tok_ABSTRACT + i)) << keywords[i];
    }
}

TEST(CsLiterals, ValuesAndElementTypes) {
    const std::pair<const char*, const char*> cases[] = {
        {"2147483647", "I4 2147483647"},
        {"2147483648", "U4 2147483648"},
        {"4294967295", "U4 4294967295"},
        {"4294967296", "I8 4294967296"},
        {"9223372036854775808", "U8 9223372036854775808"},
        {"0xFFFFFFFFFFFFFFFF", "U8 18446744073709551615"},
        {"18446744073709551617", "I4 1"},  // modulo 2^64
        {"5u", "U4 5"},
        {"5L", "I8 5"},
        {"5LU", "U8 5"},
        {"5ul", "U8 5"},
        // A suffixed value too wide for the suffix's own type takes the wider one of its family.
        {"4294967296u", "U8 4294967296"},
        {"0xFFFFFFFFFFFFFFFFL", "U8 18446744073709551615"},
        {"0X1F", "I4 31"},
        {"012", "I4 12"},
        {"1.5f", "R8 0x3ff8000000000000"},
        {"1.5m", "R8 0x3ff8000000000000"},
        {".5e2f", "R8 0x4049000000000000"},
        {"'A'", "CHAR 65"},
        {"'\\n'", "CHAR 92"},
        {"\"a\\nb\"", "STRING a\\nb"},
        {"true", "BOOLEAN true"},
        {"false", "BOOLEAN false"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(parsed(text), expected) << text;
    CSParseOutcome s = csParse("\"a\\nb\"");
    ASSERT_TRUE(s.root);
    EXPECT_EQ(s.root->constant->size, 5u);  // four characters and the terminating zero
    freeTree(s.root);
    CSParseOutcome c = csParse("'A'");
    ASSERT_TRUE(c.root);
    EXPECT_EQ(c.root->constant->size, 2u);
    freeTree(c.root);
}

TEST(CsGrammar, Trees) {
    const std::pair<const char*, const char*> cases[] = {
        {"a.b.c", "OP(.)[OP(.)[a, b], c]"},
        {"a.b(1, 2)", "LIST(()[OP(.)[a, b], OP(,)[I4 1, I4 2]]"},
        {"f()", "LIST(()[f]"},
        {"a.b(1).c[2, x]", "LIST([)[OP(.)[LIST(()[OP(.)[a, b], I4 1], c], OP(,)[I4 2, x]]"},
        {"this.x", "OP(.)[this, x]"},
        {"x = y = 3", "OP(=)[x, OP(=)[y, I4 3]]"},
        {"x += 1", "OP(?\?(31))[x, I4 1]"},
        {"1 - 2 - 3", "OP(-)[OP(-)[I4 1, I4 2], I4 3]"},
        {"a + b * c << 1 < d == e & f ^ g | h && i || j",
         "OP(||)[OP(&&)[OP(|)[OP(^)[OP(&)[OP(==)[OP(<)[OP(<<)[OP(+)[a, OP(*)[b, c]], I4 1], d], e], f], g], h], i], "
         "j]"},
        {"-!~x", "OP(-)[OP(!)[OP(~)[x]]]"},
        {"++x--", "OP(?\?(49))[OP(?\?(50))post[x]]"},
        {"*p + &q", "OP(+)[OP(*)[p], OP(&)[q]]"},
        {"(int)x", "OP(cast)[VEC[int, null], x]"},
        {"(a.B)x", "OP(cast)[VEC[OP(.)[a, B]], x]"},
        {"(a)-x", "OP(-)[a, x]"},
        {"(a)(-x)", "OP(cast)[VEC[a], OP(-)[x]]"},
        {"(int rank_specifier) x", "OP(cast)[VEC[int, rank_specifier], x]"},
        {"(int*)p", "OP(cast)[VEC[int, OP(*)], p]"},
        {"(a*)p", "OP(cast)[VEC[a, OP(*)], p]"},
        {"(a.b rank_specifier)x", "OP(cast)[VEC[OP(.)[a, b], rank_specifier, null], x]"},
        {"(void*)p", "OP(cast)[VEC[void, OP(*)], p]"},
        {"x, h", "OP(,)[x, h]"},
        {"a = b, fmt", "OP(,)[OP(=)[a, b], fmt]"},
        {"int.MaxValue", "OP(.)[int, MaxValue]"},
        {"string.Empty", "OP(.)[string, Empty]"},
        {"new a.B(1, 2) == null", "OP(==)[new, null]"},
        {"f(ref x, out y)", "LIST(()[f, OP(,)[ref, out]]"},
        {"sizeof(int)", "int"},
        {"x is a.B", "OP(?\?(88))[x, OP(.)[a, B]]"},
        {"x as int rank_specifier", "OP(?\?(53))[x, int]"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(parsed(text), expected) << text;
}

TEST(CsGrammar, Failures) {
    const std::pair<std::string, const char*> cases[] = {
        {"x, 1", "error: syntax error"},
        {"a $ b", "error: syntax error"},
        {"", "error: syntax error"},
        {" \t\r\n", "error: syntax error"},
        {"(int[]) x", "error: syntax error"},
        {"10UU", "error: syntax error"},
        {"a.", "error: syntax error"},
        {"f(x", "error: syntax error"},
        // A conditional makes no tree, and no message of the parser's own.
        {"c ? a : b", "error: "},
        {"x = (c ? a : b) + 1", "error: "},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(parsed(text), expected) << text;
}

TEST(CsGrammar, StackDeeperThan500EntriesOverflows) {
    // n parentheses around x take n + 3 entries at the deepest: the first state, the parentheses,
    // the innermost expression and its closing parenthesis.
    auto nested = [](int n) { return std::string(size_t(n), '(') + "x" + std::string(size_t(n), ')'); };
    EXPECT_EQ(parsed(nested(497)), "x");
    EXPECT_EQ(parsed(nested(498)), "error: yacc stack overflow");
    EXPECT_EQ(parsed(nested(5000)), "error: yacc stack overflow");
    // Nesting through the right of an assignment grows the stack the same way.
    std::string chain;
    for (int i = 0; i < 400; ++i) chain += "a = ";
    EXPECT_EQ(parsed(chain + "1").substr(0, 6), "error:");
}

TEST(CsGrammar, TokensLongerThanTheBufferGrowIt) {
    std::string name(100000, 'n');
    std::string text = "a." + name + " + \"" + std::string(40000, 's') + "\"";
    CSParseOutcome out = csParse(text.c_str());
    ASSERT_TRUE(out.root) << out.error;
    ASSERT_EQ(out.root->chVec.size(), 2u);
    EXPECT_EQ(shape(out.root->chVec[0]->chVec[1]), name);
    EXPECT_EQ(out.root->chVec[1]->constant->size, 40001u);
    freeTree(out.root);
}

class CsParseEngine : public ExprEng {
public:
    CsParseEngine() : ExprEng("C#ExprEng") {}
    WMCVal* mkVal() override { return nullptr; }
    WMCEvaluator* evaluator() override { return nullptr; }
};

TEST(CsParseExpr, RecordsTheFirstErrorAsTheEnginesError) {
    CsParseEngine eng;
    const std::string deep(600, '(');
    struct Case {
        const char* text;
        bool tree;
        const char* error;
        bool parseErr;
    };
    const Case cases[] = {
        {"a.b", true, "", false},
        {"a $ b", false, "syntax error", true},
        {"c ? a : b", false, "invalid expression", false},
        {deep.c_str(), false, "yacc stack overflow", true},
    };
    for (const Case& c : cases) {
        eng.setErr("left from before");
        bool parseErr = !c.parseErr;
        Node* root = parseExpr(eng, c.text, &parseErr);
        EXPECT_EQ(root != nullptr, c.tree) << c.text;
        EXPECT_STREQ(eng.errText, c.error) << c.text;
        EXPECT_EQ(parseErr, c.parseErr) << c.text;
        freeTree(root);
    }
}

TEST(CsTreeDump, NodeLines) {
    CSParseOutcome out = csParse("f(x, 1)[(int)y]");
    ASSERT_TRUE(out.root);
    auto addr = [](const Node* p) {
        char b[32];
        std::snprintf(b, sizeof b, "0x%x", unsigned(reinterpret_cast<uintptr_t>(p)));
        return std::string(b);
    };
    const Node* list = out.root;
    const Node* call = list->chVec[0];
    const Node* args = call->chVec[1];
    const Node* cast = list->chVec[1];
    const Node* vec = cast->chVec[0];
    EXPECT_EQ(csNodeLine(list), addr(list) + " LIST-[ ch 2( " + addr(call) + " " + addr(cast) + " )");
    EXPECT_EQ(csNodeLine(call->chVec[0]), addr(call->chVec[0]) + " id f ch 0( )");
    EXPECT_EQ(csNodeLine(args), addr(args) + " op , ch 2( " + addr(args->chVec[0]) + " " + addr(args->chVec[1]) + " )");
    EXPECT_EQ(csNodeLine(args->chVec[1]), addr(args->chVec[1]) + " const 1 ch 0( )");
    EXPECT_EQ(csNodeLine(cast), addr(cast) + " op cast ch 2( " + addr(vec) + " " + addr(cast->chVec[1]) + " )");
    EXPECT_EQ(csNodeLine(vec), addr(vec) + " VEC ch 2( " + addr(vec->chVec[0]) + " 0x0 )");
    EXPECT_EQ(csNodeLine(vec->chVec[0]), addr(vec->chVec[0]) + " RESERVED-?\?(85) ch 0( )");
    freeTree(out.root);
}

}  // namespace csparsetest
