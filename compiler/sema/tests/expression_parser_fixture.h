#pragma once
// Expressions read from source text by Expr, with identifiers resolving straight to the symbols
// of the declaration fixture's units, and a dump of the trees: "(kind operand operand)" with
// symbols by name, constants by value and nil as itself.

#include <cstdint>
#include <string>

#include "expression_parser.h"
#include "primitives_fixture.h"

class ExprParserTest : public PrimitivesTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // Parses text in the context; the number Protected gave (0, or 1 after a fatal error).
    Node* Parse(const std::string& text, std::uint8_t context = ctxExpr, int* unwound = nullptr);
    // Parses text in the context with the insight point where "|" stands (removed from the
    // text); true when the parse ended there. The request stays in lastTamblorRequest.
    bool ParseAtInsightPoint(std::string text, std::uint8_t context);
    static std::string Dump(Node* n);
    // WideString, PAnsiChar and PWideChar in the System unit, for the string conversions.
    void DeclareSystemStringTypes();
    // The codes of the messages so far ("E2066", "W1024", ...).
    std::vector<std::string> Codes() const;
};
