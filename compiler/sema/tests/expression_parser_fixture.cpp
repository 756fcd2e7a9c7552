// The expression parser's test fixture.

#include "expression_parser_fixture.h"

#include <cstring>
#include <sstream>

#include "code_insight.h"
#include "constant_expressions.h"
#include "include_files.h"
#include "scanner.h"
#include "scanner_state.h"
#include "source_reader.h"
#include "tree_nodes.h"
#include "type_records.h"
#include "variable_addresses.h"

void ExprParserTest::SetUp() {
    PrimitivesTest::SetUp();
    exprParserHooks = {};
}

void ExprParserTest::TearDown() {
    exprParserHooks = {};
    dbugExprFlag = 0;
    PrimitivesTest::TearDown();
}

Node* ExprParserTest::Parse(const std::string& text, std::uint8_t context, int* unwound) {
    Node* n = nullptr;
    int r = Protected([&] {
        Open(text);
        n = Expr(context);
    });
    if (unwound)
        *unwound = r;
    else
        EXPECT_EQ(r, 0) << text;
    return n;
}

bool ExprParserTest::ParseAtInsightPoint(std::string text, std::uint8_t context) {
    std::size_t column = text.find('|');
    text.erase(column, 1);
    host.Add("insight.pas", text);
    bool ended = false;
    EXPECT_EQ(Protected([&] {
                  ScannerCleanup();
                  OpenSource("insight.pas");
                  SetTamblor(scannerState.fileName, 1, static_cast<std::int32_t>(column));
                  ScannerCleanup();
                  OpenSource("insight.pas");
                  Scan();
                  try {
                      Expr(context);
                  } catch (const TamblorUnwind&) {
                      ended = true;
                  }
              }),
              0)
        << text;
    return ended;
}

std::string ExprParserTest::Dump(Node* n) {
    if (!n) return "null";
    if (IsSymbolLeaf(n)) return NodeSym(n)->name;
    std::ostringstream out;
    if (n->kind == kNodeConst) {
        if (IsNil(n)) return "nil";
        TypeRecord* t = n->type;
        if (t && (typeDesc[t->form] & kTdOrdinal)) {
            out << GetInt64Value(n);
        } else if (t && t->form == kFormReal) {
            long double v = 0;
            std::memcpy(&v, n->value, 10);
            out << static_cast<double>(v);
        } else {
            out << "const";
        }
        return out.str();
    }
    out << "(" << static_cast<int>(n->kind);
    if (n->kind == kNodeStmtList) {
        for (Node* s = n->op1; s; s = s->op4) out << " " << Dump(s);
        return out.str() + ")";
    }
    if (n->op1 || n->op2) out << " " << Dump(n->op1);
    if (n->op2) out << " " << Dump(n->op2);
    return out.str() + ")";
}

void ExprParserTest::DeclareSystemStringTypes() {
    Resume(sys);
    DeclareType("WideString", NewWideStringType());
    DeclareType("PAnsiChar", NewPointerType(StdType(kStdAnsiChar), nullptr));
    DeclareType("PWideChar", NewPointerType(StdType(kStdWideChar), nullptr));
    Resume(main);
}

std::vector<std::string> ExprParserTest::Codes() const {
    std::vector<std::string> out;
    for (const std::string& t : Texts()) out.push_back(t.substr(0, t.find(' ')));
    return out;
}
