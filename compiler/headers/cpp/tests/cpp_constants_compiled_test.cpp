// The constants of a compiled unit in its header, written through the library's own declaration
// writer: the choice between a #define and a typed constant, the value texts of each form and
// the attributes of a deprecated constant.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cpp_header_fixture.h"
#include "declaration_status.h"
#include "hpp_constants.h"
#include "hpp_declaration_writers.h"
#include "hpp_state.h"
#include "options.h"
#include "symbol.h"
#include "type_records.h"

namespace {

class CppConstantsCompiledTest : public CppHeaderTest {
protected:
    void SetUp() override {
        CppHeaderTest::SetUp();
        HandleOption("-JPHN");
        // The types' declarations are not written yet; a declared type is known by its name.
        hppDeclarationWriters.printTypedef = [](Symbol* sym) {
            hpp::SetInx(sym->type, hpp::DefinedStatusOf(sym->type));
        };
    }
    void TearDown() override {
        hppDeclarationWriters.printTypedef = nullptr;
        HandleOption("-J-");
        CppHeaderTest::TearDown();
    }
    // The header's lines of the var, const and procedure section.
    std::vector<std::string> Constants(const char* file) const {
        std::vector<std::string> lines = Lines(Written(file));
        auto begin = std::find(lines.begin(), lines.end(),
                               "//-- var, const, procedure ---------------------------------------------------");
        if (begin == lines.end()) return {"<not found>"};
        return std::vector<std::string>(begin + 1, lines.end());
    }
    static bool Has(const std::vector<std::string>& lines, const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    static std::string Joined(const std::vector<std::string>& lines) {
        std::string text;
        for (const std::string& line : lines) text += line + "\n";
        return text;
    }
};

TEST_F(CppConstantsCompiledTest, EachFormGetsItsDeclarationAndValueText) {
    std::string longText(200, 'x');
    UnitRecord* unit = CompileWithHeader("Unit1",
                                         "unit Unit1; interface\n"
                                         "type TB = 0..255; TColor = (Red, Green); TKind = (kA, kB, kC);\n"
                                         "  TFoo = class public const S = 2.5; end;\n"
                                         "var CurV: Currency; SingleV: Single;\n"
                                         "const\n"
                                         "  B = 255;\n"
                                         "  S = 1.5;\n"
                                         "  Cur = 2.5;\n"
                                         "  C2 = Green;\n"
                                         "  Big = 10000000000;\n"
                                         "  Neg = -10000000000;\n"
                                         "  Small = -5;\n"
                                         "  Flag = True;\n"
                                         "  Letter = AnsiChar('A');\n"
                                         "  Nul = AnsiChar(#0);\n"
                                         "  Long = '" +
                                             longText +
                                             "';\n"
                                             "  Pair = #$D83D#$DE00;\n"
                                             "  Both = [kA, kC];\n"
                                             "  Digits = [1, 3];\n"
                                             "implementation end.");
    ASSERT_NE(unit, nullptr) << ::testing::PrintToString(Messages());
    // Value casts do not fold in constant sections yet: the cast constants get their types here.
    Symbol* b = Own(unit, "B");
    b->type = Own(unit, "TB")->type;
    // A literal of two decimals folds to a scaled Currency value: S gets a Single value of its own.
    Symbol* single = Own(unit, "S");
    single->type = Own(unit, "SingleV")->type;
    static long double unscaled;
    unscaled = 1.5L;
    single->value = reinterpret_cast<std::uintptr_t>(&unscaled);
    Symbol* cur = Own(unit, "Cur");
    cur->type = Own(unit, "CurV")->type;
    static long double scaled;
    scaled = 15000.0L;
    cur->value = reinterpret_cast<std::uintptr_t>(&scaled);
    ASSERT_EQ(WriteHeader(unit, "Unit1.pas"), 0) << ::testing::PrintToString(Messages());
    std::vector<std::string> lines = Constants("Unit1.hpp");
    std::string text = Joined(lines);
    EXPECT_TRUE(Has(lines, "static const TB B = TB(0xff);")) << text;
    EXPECT_NE(text.find(" S = 1.500000E+00;"), std::string::npos) << text;
    EXPECT_TRUE(Has(lines, "#define Cur  (1.500000E+00)")) << text;
    EXPECT_TRUE(Has(lines, "static const TColor C2 = (TColor)(1);")) << text;
    EXPECT_EQ(text.find("Green"), std::string::npos) << text;
    EXPECT_TRUE(Has(lines, "static const __int64 Big = 0x00000002540be400LL;")) << text;
    EXPECT_TRUE(Has(lines, "static const __int64 Neg = -0x00000002540be400LL;")) << text;
    EXPECT_NE(text.find(" Small = "), std::string::npos) << text;
    EXPECT_NE(text.find("(-5);"), std::string::npos) << text;
    EXPECT_NE(text.find(" Flag = true;"), std::string::npos) << text;
    EXPECT_NE(text.find(" Letter = '\\x41';"), std::string::npos) << text;
    EXPECT_NE(text.find(" Nul = '\\0';"), std::string::npos) << text;
    EXPECT_TRUE(Has(lines, "#define Pair L\"\\U0001f600\"")) << text;
    EXPECT_TRUE(Has(lines, "#define Both (System::Set<TKind, TKind::kA, TKind::kC>() << TKind::kA << TKind::kC )"))
        << text;
    EXPECT_TRUE(Has(lines, "#define Digits (System::Set<System::Byte, 0, 255>() << 0x1 << 0x3 )")) << text;
    // A string constant is a wide literal: the 200 characters in chunks of 58, each continued line
    // ending with a quote and a backslash and the next one beginning with a TAB.
    std::string chunk = std::string(58, 'x');
    EXPECT_TRUE(Has(lines, "#define Long L\"" + chunk + "\"\\")) << text;
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "\tL\"" + chunk + "\"\\"), 2) << text;
    EXPECT_TRUE(Has(lines, "\tL\"" + std::string(200 - 3 * 58, 'x') + "\"")) << text;
}

TEST_F(CppConstantsCompiledTest, RealsOfAClassAreDefinesUnderTheClassMacroName) {
    UnitRecord* unit = CompileWithHeader("Unit1",
                                         "unit Unit1; interface\n"
                                         "type TFoo = class public const S = 2.5; end;\n"
                                         "var SingleV: Single;\n"
                                         "implementation end.");
    ASSERT_NE(unit, nullptr) << ::testing::PrintToString(Messages());
    Symbol* member = nullptr;
    for (Symbol* s = Own(unit, "TFoo")->type->st.members; s; s = s->next)
        if (std::strcmp(s->name, "S") == 0) member = s;
    ASSERT_NE(member, nullptr);
    member->type = Own(unit, "SingleV")->type;
    static long double value;
    value = 1.5L;
    member->value = reinterpret_cast<std::uintptr_t>(&value);
    ScratchFile file;
    hpp::Initialize(unit);
    hpp::out.hppF = file.get();
    hpp::PrintConstDecl(member);
    std::string text = file.Text();
    hpp::out.hppF = nullptr;
    hpp::Finalize();
    EXPECT_EQ(text, "#define TFoo_S  (1.500000E+00)\n");
}

TEST_F(CppConstantsCompiledTest, DeprecationAttributesFollowTheName) {
    UnitRecord* unit = CompileWithHeader("Unit1",
                                         "unit Unit1; interface\n"
                                         "const\n"
                                         "  D1 = 1 deprecated 'use Bar';\n"
                                         "  D2 = 2 deprecated;\n"
                                         "  D3 = 3 deprecated 'Use TFooHelper';\n"
                                         "  D4 = 4 deprecated '\xE4\xB8\xAD';\n"
                                         "implementation end.");
    ASSERT_NE(unit, nullptr) << ::testing::PrintToString(Messages());
    std::string text = Joined(Constants("Unit1.hpp"));
    EXPECT_NE(text.find(" D1 _DEPRECATED_ATTRIBUTE1(\"use Bar\")  = "), std::string::npos) << text;
    EXPECT_NE(text.find(" D2 _DEPRECATED_ATTRIBUTE0  = "), std::string::npos) << text;
    EXPECT_NE(text.find(" D3 = "), std::string::npos) << text;
    // A message the ANSI page holds exactly is a narrow literal in that page (the compilation's page
    // may be UTF-8), any other a wide one.
    EXPECT_TRUE(text.find(" D4 _DEPRECATED_ATTRIBUTE1(\"\xE4\xB8\xAD\")  = ") != std::string::npos ||
                text.find(" D4 _DEPRECATED_ATTRIBUTE1(L\"\\u4e2d\")  = ") != std::string::npos)
        << text;
}

}  // namespace
