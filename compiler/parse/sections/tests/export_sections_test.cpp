// EXPORTS clauses compiled from library sources: entries newest first with their ordinals and
// names, overloads chosen by parameter list, what cannot be exported, the clause inside a
// routine, and the words INDEX, NAME and RESIDENT.

#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "compile_fixture.h"
#include "export_sections.h"
#include "symbol.h"
#include "type_records.h"
#include "unit.h"
#include "unit_freeing.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

struct Exported {
    std::string symbol;
    std::int32_t ordinal;
    std::string name;
    bool operator==(const Exported&) const = default;
};

void PrintTo(const Exported& e, std::ostream* os) { *os << e.symbol << "#" << e.ordinal << " as " << e.name; }

std::vector<Exported> ExportsOfLibrary(const UnitRecord* unit) {
    std::vector<Exported> out;
    for (ExportEntry* e = unit->exports; e; e = e->next) out.push_back({e->symbol->name, e->ordinal, e->name});
    return out;
}

// A library with errors is dropped at the end of its compile: its exports are read as it goes.
std::vector<Exported> exportsOfDroppedLibrary;
void QX_HOSTCALL RecordExportsOfDroppedLibrary(UnitRecord* unit) {
    if (unit->unitSym && std::string(unit->unitSym->name) == "Lib") exportsOfDroppedLibrary = ExportsOfLibrary(unit);
}

class ExportSectionsTest : public CompileTest {
protected:
    void SetUp() override {
        CompileTest::SetUp();
        AddRuntimeUnits();
    }

    // Compiles a library whose declarations are text, followed by an empty main block.
    UnitRecord* Library(const std::string& text) {
        Source("Lib", "library Lib; " + text + " begin end.");
        return Compile("Lib");
    }

    static std::vector<Exported> Exports(const UnitRecord* unit) { return ExportsOfLibrary(unit); }

    // The exports of the library whether it compiled or was dropped for its errors.
    std::vector<Exported> ExportsOfCompiledLibrary(const std::string& text) {
        exportsOfDroppedLibrary.clear();
        UnitFreeHook previous = SetUnitFreeHook(RecordExportsOfDroppedLibrary);
        UnitRecord* lib = Library(text);
        SetUnitFreeHook(previous);
        return lib ? Exports(lib) : exportsOfDroppedLibrary;
    }
};

TEST_F(ExportSectionsTest, EntriesAreRecordedNewestFirstWithOrdinalAndName) {
    UnitRecord* lib = Library(
        "procedure A; begin end; var V: Integer; function F: Integer; begin end;"
        "exports A, V index 5 name 'X'; exports F name 'Fn' resident;");
    ASSERT_NE(lib, nullptr);
    EXPECT_THAT(Exports(lib), ElementsAre(Exported{"F", 0, "Fn"}, Exported{"V", 5, "X"}, Exported{"A", 0, "A"}));
    EXPECT_THAT(Messages(),
                ElementsAre("W1002 Symbol 'INDEX' is specific to a platform", "W1000 Symbol 'RESIDENT' is deprecated"));
}

TEST_F(ExportSectionsTest, OverloadIsChosenByParameterList) {
    const std::string overloads =
        "procedure P(a: Integer); overload; begin end; procedure P(a, b: Integer); overload; begin end;";
    UnitRecord* lib = Library(overloads + "exports P(x, y: Integer) name 'P2', P(x: Integer) name 'P1';");
    ASSERT_NE(lib, nullptr);
    EXPECT_THAT(Messages(), IsEmpty());
    ASSERT_EQ(Exports(lib).size(), 2u);
    EXPECT_EQ(lib->exports->symbol->type->proc.paramCount, 1);
    EXPECT_EQ(lib->exports->next->symbol->type->proc.paramCount, 2);
    EXPECT_NE(lib->exports->symbol, lib->exports->next->symbol);
}

TEST_F(ExportSectionsTest, ErrorsOfTheClause) {
    struct Case {
        const char* text;
        std::vector<std::string> messages;
        std::vector<Exported> exports;
    };
    const Case cases[] = {
        {"procedure P(a: Integer); overload; begin end; procedure P(s: Byte); overload; begin end;"
         "exports P(a, b, c: Integer);",
         {"E2273 No overloaded version of 'P' with this parameter list exists"},
         {{"P", 0, "P"}}},
        {"const C = 1; exports C;", {"E2276 Identifier 'C' cannot be exported"}, {}},
        {"type T = Integer; exports T;", {"E2276 Identifier 'T' cannot be exported"}, {}},
        {"procedure A; begin end; procedure Q; exports A; begin end;",
         {"E2191 EXPORTS allowed only at global scope"},
         {{"A", 0, "A"}}},
        {"procedure A; begin end; procedure B; begin end; exports A B;",
         {"E2029 ',' or ';' expected but identifier 'B' found"},
         {{"A", 0, "A"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<Exported> exports = ExportsOfCompiledLibrary(c.text);
        EXPECT_EQ(Messages(), c.messages);
        EXPECT_EQ(exports, c.exports);
        host.messages.clear();
        ReleaseCompiledUnits();
    }
}

}  // namespace
