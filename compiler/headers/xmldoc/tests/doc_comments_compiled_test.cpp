// The documentation comments a compile keeps: each one goes to the symbol declared after it, in
// source order, through the hooks the library's start-up installs; a compiler-made symbol takes
// none.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "attributes.h"
#include "options.h"
#include "symbol.h"
#include "type_records.h"
#include "unit.h"
#include "xml_doc_fixture.h"

namespace {

using DocCommentsCompiledTest = XmlDocTest;

std::vector<std::string> Docs(const Symbol* sym) {
    std::vector<std::string> texts;
    for (const Attribute* a = sym ? sym->attributes : nullptr; a; a = a->next)
        if (a->key == kAttrDoc) texts.push_back(static_cast<const TextAttr*>(a)->text);
    return texts;
}

const char kDocumentedUnit[] =
    "/// the unit\n"
    "unit Docs; interface\n"
    "type\n"
    "  /// first\n"
    "  {! second }\n"
    "  TShape = class\n"
    "    /// field\n"
    "    FSize: Integer;\n"
    "    (*! method *)\n"
    "    procedure Draw;\n"
    "  end;\n"
    "/// constant\n"
    "const K = 1;\n"
    "/// variable\n"
    "var V: array of Integer;\n"
    "/// routine\n"
    "procedure P;\n"
    "implementation\n"
    "procedure TShape.Draw; begin end;\n"
    "procedure P; begin end;\n"
    "end.";

TEST_F(DocCommentsCompiledTest, EachCommentGoesToTheSymbolDeclaredAfterIt) {
    ASSERT_NE(CompileDocumented("Docs", kDocumentedUnit), nullptr);
    EXPECT_EQ(Docs(unit->unitSym), std::vector<std::string>{" the unit"});
    EXPECT_EQ(Docs(Sym("TShape")), (std::vector<std::string>{" first", " second "}));
    EXPECT_EQ(Docs(Sym("TShape.FSize")), std::vector<std::string>{" field"});
    EXPECT_EQ(Docs(Sym("TShape.Draw")), std::vector<std::string>{" method "});
    EXPECT_EQ(Docs(Sym("K")), std::vector<std::string>{" constant"});
    EXPECT_EQ(Docs(Sym("V")), std::vector<std::string>{" variable"});
    EXPECT_EQ(Docs(Sym("P")), std::vector<std::string>{" routine"});
    // The variable's array type has a symbol of its own, made by the compiler before the variable.
    Symbol* anonymous = Sym("V")->type->typeSym;
    ASSERT_NE(anonymous, nullptr);
    EXPECT_LE(static_cast<unsigned char>(anonymous->name[0]), 64);
    EXPECT_EQ(Docs(anonymous), std::vector<std::string>{});
}

TEST_F(DocCommentsCompiledTest, WithoutTheOptionNoCommentIsKept) {
    defOptions.featureFlags &= ~static_cast<std::uint32_t>(kFeatureDoc);
    ASSERT_NE(CompileDocumented("Docs", kDocumentedUnit), nullptr);
    for (const char* name : {"TShape", "TShape.FSize", "K", "V", "P"})
        EXPECT_EQ(Docs(Sym(name)), std::vector<std::string>{}) << name;
    EXPECT_EQ(Docs(unit->unitSym), std::vector<std::string>{});
}

}  // namespace
