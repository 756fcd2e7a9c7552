// The walk over a unit's line table. Unit U's symbols, in emission order: routine R1 (0x20 bytes),
// a class VMT (0x10 bytes, no lines) and routine R2 (0x18 bytes). Its line table:
//
//   (10, 0)  line 10 at 0          R1 offsets 0-8
//   (1, 8)   line 11 at 8          R1 8-0x10
//   (2, 8)   line 13 at 0x10       R1 0x10-0x20
//   (1, 0x10) line 14 at 0x20      the VMT: never reported
//   (1, 0x10) line 15 at 0x30      R2 0-4
//   (2, 4)   line 17 at 0x34       no code of its own (the next line starts there too)
//   (1, 0)   line 18 at 0x34       R2 4-0xA
//   (3, 6)   line 21 at 0x3A       the table's last line: to R2's end

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "compiler_fixture.h"
#include "debug_symbol_services.h"
#include "line_iteration.h"
#include "line_table_symbols.h"
#include "memory.h"
#include "symbol.h"
#include "type_records.h"
#include "unit.h"
#include "unit_code_tables.h"

namespace line_iteration_test {

struct Line {
    std::uint32_t line;
    Symbol* sym;
    std::uint32_t start, end;
    bool operator==(const Line&) const = default;
};

void PrintTo(const Line& l, std::ostream* os) {
    *os << l.line << " " << (l.sym ? l.sym->name : "-") << " [" << l.start << "," << l.end << ")";
}

int Collect(const LineInfo& info, void* data) {
    static_cast<std::vector<Line>*>(data)->push_back({info.flatLine, info.routine, info.offset, info.nextOffset});
    return 1;
}

int StopAtSecond(const LineInfo& info, void* data) {
    auto* seen = static_cast<std::vector<Line>*>(data);
    seen->push_back({info.flatLine, info.routine, info.offset, info.nextOffset});
    return seen->size() < 2;
}

class LineIteration : public CompilerTest {
protected:
    void SetUp() override {
        CompilerTest::SetUp();
        saved = lineTableSymbols;
        lineTableSymbols.iterateLines = IterateUnitLines;
        unit = static_cast<UnitRecord*>(ExprAllocZ(static_cast<std::int32_t>(sizeof(UnitRecord) + 8)));
        unit->sectionInfo[0] = {0x1000, 0x100, 0};
        r1 = Add("R1", kSymProc, 0x1000, 0x20);
        vmt = Add("TFoo", kSymClassVmt, 0x1020, 0x10);
        r2 = Add("R2", kSymProc, 0x1030, 0x18);
        unit->emitted[kEmitLinkSymbols] =
            EmittedTable{links.data(), static_cast<std::int32_t>(links.size() * sizeof(LinkSymbolRecord))};
        unit->emitted[kEmitLines] =
            EmittedTable{lines.data(), static_cast<std::int32_t>(lines.size() * sizeof(LineRecord))};
    }
    void TearDown() override {
        lineTableSymbols = saved;
        CompilerTest::TearDown();
    }

    Symbol* Add(const char* name, std::uint8_t kind, std::uint32_t address, std::uint32_t size) {
        auto* s = static_cast<Symbol*>(ExprAllocZ(kSymFixedSize + static_cast<std::int32_t>(std::strlen(name)) + 1));
        s->kind = kind;
        s->flags = kSymPresent;
        s->value = address;
        std::strcpy(s->name, name);
        LinkSymbolRecord record{};
        record.symbol = s;
        record.size = size;
        links.push_back(record);
        return s;
    }

    std::vector<Line> Walk(std::uint32_t minLine, Symbol* only) {
        std::vector<Line> seen;
        EXPECT_EQ(IterateUnitLines(unit, minLine, only, Collect, &seen), 1);
        return seen;
    }

    LineTableSymbols saved{};
    UnitRecord* unit = nullptr;
    Symbol *r1 = nullptr, *vmt = nullptr, *r2 = nullptr;
    std::vector<LinkSymbolRecord> links;
    std::vector<LineRecord> lines{{10, 0}, {1, 8}, {2, 8}, {1, 0x10}, {1, 0x10}, {2, 4}, {1, 0}, {3, 6}};
};

TEST_F(LineIteration, LinesWithCodeAreReportedPerSymbolWithTheirOffsets) {
    std::vector<Line> all{{10, r1, 0, 8}, {11, r1, 8, 0x10}, {13, r1, 0x10, 0x20},
                          {15, r2, 0, 4}, {18, r2, 4, 0xA},  {21, r2, 0xA, 0x18}};
    EXPECT_EQ(Walk(1, nullptr), all);
    EXPECT_EQ(Walk(13, nullptr), std::vector<Line>(all.begin() + 2, all.end()));
    EXPECT_EQ(Walk(1, r2), std::vector<Line>(all.begin() + 3, all.end()));
    EXPECT_EQ(Walk(22, nullptr), std::vector<Line>{});

    std::vector<Line> seen;
    EXPECT_EQ(IterateUnitLines(unit, 1, nullptr, StopAtSecond, &seen), 0);
    EXPECT_EQ(seen.size(), 2u);
}

// A unit read from its file has its own symbol back as the routine of its body, without the present
// flag (older unit files kept it as a unit's): its block is the body's code and its lines are the
// body's either way (read back as a routine, the main block lost its lines, and a debugged program
// its entry and its breakpoints); a symbol of either kind that is not the unit's own takes no part.
TEST_F(LineIteration, ALoadedUnitsOwnSymbolHasItsBodysLines) {
    for (const std::uint8_t kind : {std::uint8_t(kSymUnit), std::uint8_t(kSymProc)}) {
        SCOPED_TRACE(int(kind));
        unit->unitSym = nullptr;
        r2->kind = kind;
        r2->flags = 0;
        const std::vector<Line> body{{15, r2, 0, 4}, {18, r2, 4, 0xA}, {21, r2, 0xA, 0x18}};
        EXPECT_EQ(Walk(14, nullptr), std::vector<Line>{}) << "another unit's symbol";
        unit->unitSym = r2;
        EXPECT_EQ(Walk(14, nullptr), body);
        EXPECT_EQ(Walk(1, r2), body);
    }
}

TEST_F(LineIteration, SymbolsOutsideTheCodeSectionsOrWithoutAnAddressHaveNoLines) {
    r2->value = 0x5000;  // not in .text, and the unit has no .itext
    EXPECT_EQ(Walk(15, nullptr), std::vector<Line>{});
    EXPECT_EQ(Walk(15, r2).size(), 3u) << "asked for by name, its lines are walked";
    unit->sectionInfo[1] = {0x5000, 0x100, 0};
    EXPECT_EQ(Walk(15, nullptr).size(), 3u) << "in .itext";

    r2->flags = 0;
    EXPECT_EQ(Walk(15, nullptr), std::vector<Line>{});
    r2->flags = kSymPresent;
    r2->level = -1;  // an imported routine
    EXPECT_EQ(Walk(15, nullptr), std::vector<Line>{});
}

TEST_F(LineIteration, ALineLongerThanItsSymbolIsClippedToTheSymbolsEnd) {
    lines = {{10, 0}, {1, 0x40}};  // line 10 runs past R1 and the VMT into R2
    unit->emitted[kEmitLines] =
        EmittedTable{lines.data(), static_cast<std::int32_t>(lines.size() * sizeof(LineRecord))};
    // R1's only line (0 to 0x40) is cut at 0x20; line 11 is the table's last, lying in R2.
    EXPECT_EQ(Walk(1, nullptr), (std::vector<Line>{{10, r1, 0, 0x20}, {11, r2, 0x10, 0x18}}));
}

TEST_F(LineIteration, LineQueriesTakeTheNearestLineWithCodeAndTheLineHoldingAnOffset) {
    struct Case {
        std::uint32_t wanted;
        std::uint32_t found;  // 0: none
    } cases[] = {{10, 10}, {12, 13}, {14, 15}, {16, 17}, {17, 17}, {21, 21}, {22, 0}, {0, 0}};
    // From line 16 or 17 on, line 15 is not reported, so line 17 (at 4, no code) is not hidden by it.
    for (const Case& c : cases) {
        LineInfo info{};
        EXPECT_EQ(LineNumberToLineInfo(unit, c.wanted, &info) != 0, c.found != 0) << c.wanted;
        if (c.found) {
            EXPECT_EQ(info.flatLine, c.found) << c.wanted;
        }
    }

    LineInfo info{};
    ASSERT_EQ(ProcToLineInfo(unit, r2, 4, &info), 1);
    EXPECT_EQ(info.flatLine, 18u) << "a start equal to the offset";
    ASSERT_EQ(ProcToLineInfo(unit, r2, 0xC, &info), 1);
    EXPECT_EQ(info.flatLine, 21u);
    ASSERT_EQ(ProcToLineInfo(unit, r1, 9, &info), 1);
    EXPECT_EQ(info.flatLine, 11u);
    EXPECT_EQ(ProcToLineInfo(unit, r1, 0x20, &info), 0);

    LineInfo at{}, first{}, last{};
    ASSERT_EQ(ProcToLineInfoRange(unit, r2, 5, &at, &first, &last), 1);
    EXPECT_EQ(at.flatLine, 18u);
    EXPECT_EQ(first.flatLine, 15u);
    EXPECT_EQ(last.flatLine, 21u);
    EXPECT_EQ(ProcToLineInfoRange(unit, r2, 0x18, &at, &first, &last), 0) << "past the routine's last line";
}

TEST_F(LineIteration, SymbolsOfOpenGenericTypesTakeNoRoomInTheWalk) {
    // R1, X and R2 of 0x10 bytes each; line 2 starts at X's code, line 3 at R2's. When X is passed
    // over, R2's code is taken to start where X's does, and line 2 becomes R2's.
    links.clear();
    r1 = Add("R1", kSymProc, 0x1000, 0x10);
    Symbol* x = Add("X", kSymClassVmt, 0x1010, 0x10);
    r2 = Add("R2", kSymProc, 0x1020, 0x10);
    unit->emitted[kEmitLinkSymbols] =
        EmittedTable{links.data(), static_cast<std::int32_t>(links.size() * sizeof(LinkSymbolRecord))};
    lines = {{1, 0}, {1, 0x10}, {1, 0x10}};
    unit->emitted[kEmitLines] =
        EmittedTable{lines.data(), static_cast<std::int32_t>(lines.size() * sizeof(LineRecord))};

    auto* typeParam = static_cast<Symbol*>(ExprAllocZ(kSymFixedSize + 2));
    auto classType = [&](bool open) {
        auto* t = static_cast<TypeRecord*>(ExprAllocZ(sizeof(TypeRecord)));
        t->form = kFormClass;
        if (open) t->gen.typeParams = typeParam;
        return t;
    };
    TypeRecord* open = classType(true);
    TypeRecord* closed = classType(false);
    // A method of each class, for constants nested in it.
    auto methodOf = [&](TypeRecord* owner) {
        auto* proc = static_cast<TypeRecord*>(ExprAllocZ(sizeof(TypeRecord)));
        proc->form = kFormProcedure;
        proc->outerType = owner;
        auto* m = static_cast<Symbol*>(ExprAllocZ(kSymFixedSize + 2));
        m->kind = kSymProc;
        m->type = proc;
        return m;
    };
    Symbol* openMethod = methodOf(open);
    Symbol* closedMethod = methodOf(closed);
    Symbol* other = static_cast<Symbol*>(ExprAllocZ(kSymFixedSize + 2));

    struct Case {
        const char* what;
        std::uint8_t kind;
        std::int8_t level;
        TypeRecord* type;
        Symbol* typeSym;  // x itself when null
        Symbol* next;
        bool counted;
    } cases[] = {
        {"a class's VMT", kSymClassVmt, 0, closed, nullptr, nullptr, true},
        {"an open class's VMT", kSymClassVmt, 0, open, nullptr, nullptr, false},
        {"a unit's typed constant", kSymTypedConst, 0, nullptr, nullptr, nullptr, true},
        {"a constant in a method", kSymTypedConst, 1, nullptr, nullptr, closedMethod, true},
        {"a constant in an open class's method", kSymTypedConst, 1, nullptr, nullptr, openMethod, false},
        {"a global type's information", kSymType, 0, closed, nullptr, nullptr, true},
        {"an open type's", kSymType, 0, open, nullptr, nullptr, false},
        {"a local type's", kSymType, 1, closed, nullptr, nullptr, false},
        {"another name of a type", kSymType, 0, closed, other, nullptr, false},
        {"a resource string", kSymResString, 0, nullptr, nullptr, nullptr, true},
        {"a constant without storage", kSymConst, 0, nullptr, nullptr, nullptr, false},
    };
    for (const Case& c : cases) {
        x->kind = c.kind;
        x->level = c.level;
        x->type = c.type;
        x->next = c.next;
        if (c.type) c.type->typeSym = c.typeSym ? c.typeSym : x;
        std::vector<Line> expected{{1, r1, 0, 0x10}, {c.counted ? 3u : 2u, r2, 0, 0x10}};
        EXPECT_EQ(Walk(1, nullptr), expected) << c.what;
    }
}

}  // namespace line_iteration_test
