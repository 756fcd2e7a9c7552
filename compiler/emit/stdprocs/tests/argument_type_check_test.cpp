// Arguments of standard routines checked against type masks, on the variables of a whole compile:
// accepted as they are, converted to a class of the mask (the standard real type, Integer, Int64,
// the string types, Variant, a user's implicit conversion), or reported and replaced.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "argument_type_check.h"
#include "diagnostics.h"
#include "expression_state.h"
#include "name_hash.h"
#include "standard_routine_fixture.h"
#include "symbol.h"
#include "symbol_table.h"
#include "tree_nodes.h"
#include "type_records.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr char kDeclarations[] =
    "type TConv = record V: Integer;\n"
    "  class operator Implicit(A: TConv): Integer; class operator Implicit(A: TConv): Int64; end;\n"
    "var I: Integer; I64: Int64; B: Boolean; S: string; A: AnsiString; C: Char; PA: PAnsiChar; PW: PWideChar;\n"
    "  R: TConv; V: Variant; D: Double;\n"
    "class operator TConv.Implicit(A: TConv): Integer; begin Result := A.V; end;\n"
    "class operator TConv.Implicit(A: TConv): Int64; begin Result := A.V; end;\n"
    "procedure P; begin end;\n";

// What came back: "same" for the argument itself, "error" for the error node, else the form and
// size of the converted value.
struct Checked {
    std::string result;
    std::vector<std::string> messages;
};

class ArgumentTypeCheckTest : public StdProcTest {
protected:
    // Each variable checked against its mask while the compile's state is live.
    std::vector<Checked> CheckAll(const std::vector<std::pair<const char*, std::uint32_t>>& arguments) {
        std::vector<Checked> out;
        duringP = [&] {
            for (const auto& [name, mask] : arguments) {
                Symbol* v = Own(symtabState.curUnit, name);
                if (!v) {
                    out.push_back({std::string("no ") + name, {}});
                    continue;
                }
                host.messages.clear();
                ClearMultipleMessageSupressionCache();
                Node* e = SymNode(v);
                Node* checked = CheckArgType(e, mask);
                std::string result;
                if (checked == e)
                    result = "same";
                else if (checked == ErrorNode())
                    result = "error";
                else
                    result = "form " + std::to_string(NodeTypeOf(checked)->form) + " size " +
                             std::to_string(NodeTypeOf(checked)->size);
                out.push_back({result, Messages()});
            }
        };
        EXPECT_TRUE(CompileMainUnit(kDeclarations));
        return out;
    }
};

std::string Form(int form, int size) { return "form " + std::to_string(form) + " size " + std::to_string(size); }

TEST_F(ArgumentTypeCheckTest, ClassesConversionsAndRefusals) {
#ifdef QX_TARGET_X86
    const std::string standardReal = Form(kFormReal, 10);
    const int pointer = 4;
#else
    const std::string standardReal = Form(kFormReal, 8);
    const int pointer = 8;
#endif
    struct Case {
        const char* name;
        std::uint32_t mask;
        std::string result;
        const char* message = nullptr;  // the one message reported, when there is one
    } cases[] = {
        // The class of the type's form, or any argument at all.
        {"I", 0x1A, "same"},
        {"B", 0x7FFFFFFF, "same"},
        {"B", 0xFFFFFFFF, "same"},
        {"R", 0x80000, "same"},
        // Integer to the standard real type, Int64 to Integer, Integer to Int64; not for a variable.
        {"I", 0x8, standardReal},
        {"V", 0x8, standardReal},
        {"I64", 0x2, Form(kFormInteger, 4)},
        {"I", 0x10, Form(kFormInt64, 8)},
        {"I", 0x80000008, "error"},
        // A pointer to characters stands for the string classes whose character it points to.
        {"PA", 0x200100, "same"},
        {"PW", 0x200400, "same"},
        {"PA", 0x200500, "same"},
        {"PW", 0x100, Form(kFormUnicodeString, pointer)},
        {"PA", 0x400, Form(kFormAnsiString, pointer)},
        // Wide values become UnicodeString, narrow ones AnsiString, whatever the string bit: a
        // string of either kind stays as it is.
        {"C", 0x400, Form(kFormUnicodeString, pointer)},
        {"S", 0x100, "same"},
        {"A", 0x400, "same"},
        {"S", 0x80, Form(kFormShortString, 256),
         "W1058 Implicit string cast with potential data loss from 'string' to 'ShortString'"},
        {"I", 0x40000, Form(kFormVariant, pointer == 8 ? 24 : 16)},
        // A user's implicit conversions, the first of the mask's classes that has one.
        {"R", 0x1A, Form(kFormInteger, 4)},
        {"R", 0x18, Form(kFormInt64, 8)},
        {"R", 0x1, "error"},
        {"B", 0x2, "error"},
        {"D", 0x10, "error"},
    };
    std::vector<std::pair<const char*, std::uint32_t>> arguments;
    for (const Case& c : cases) arguments.emplace_back(c.name, c.mask);
    std::vector<Checked> checked = CheckAll(arguments);
    ASSERT_EQ(checked.size(), std::size(cases));
    for (std::size_t i = 0; i < checked.size(); ++i) {
        SCOPED_TRACE(std::string(cases[i].name) + " " + std::to_string(cases[i].mask));
        EXPECT_EQ(checked[i].result, cases[i].result);
        if (cases[i].result == "error")
            EXPECT_THAT(checked[i].messages, ElementsAre("E2008 Incompatible types"));
        else if (cases[i].message)
            EXPECT_THAT(checked[i].messages, ElementsAre(cases[i].message));
        else
            EXPECT_THAT(checked[i].messages, IsEmpty());
    }
}

// A list literal with no type of its own passes a mask with the dynamic-array bit: Length counts
// its elements later.
TEST_F(ArgumentTypeCheckTest, AnUntypedListLiteralPassesTheDynamicArrayMask) {
    ASSERT_TRUE(
        CompileMainUnit("procedure P; var N: NativeInt; begin N := Length([1, 2, 3]); N := Length(TObject); end;\n"));
    EXPECT_THAT(Messages(), ElementsAre("E2008 Incompatible types"));
}

}  // namespace
