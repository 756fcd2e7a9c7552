// Reading a unit's reference table (entries, positions, member matching, a truncated entry) and
// its scope table (the chain of scopes around a line).

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "browser_tables.h"
#include "compile_fixture.h"
#include "symbol.h"
#include "type_records.h"
#include "unit.h"
#include "unit_code_tables.h"

namespace {

// Compiles a unit C for its real symbols, then swaps its emitted reference and scope tables for
// ones built by hand and reads these back through the table functions. Reference appends entries
// to bytes, InstallReferences copies them to storage and points the unit there, and LinesOf walks
// the installed table; a test must therefore install after its last entry and before it reads.
// SetUp keeps the unit's own tables and TearDown puts them back.
constexpr char kTablesSystem[] =
    "unit System; interface type TObject = class end; IInterface = interface end; implementation end.";
constexpr char kTablesUnit[] =
    "unit C;\ninterface\ntype\n  TFoo = class\n    F: Integer;\n    procedure M;\n  end;\n"
    "  TBar = class\n    G: Integer;\n    H: Integer;\n  end;\nimplementation\nprocedure TFoo.M;\nbegin\nend;\nend.\n";

// Walks the linked list of a type's members and gives null when the name is missing. The symbol
// must have a type whose record holds members, such as a class.
Symbol* Member(Symbol* typeSym, const char* name) {
    for (Symbol* m = typeSym->type->st.members; m; m = m->next)
        if (std::strcmp(m->name, name) == 0) return m;
    return nullptr;
}

class BrowserTablesTest : public CompileTest {
protected:
    void SetUp() override {
        CompileTest::SetUp();
        AddRuntimeUnits();
        Source("System", kTablesSystem);
        Source("C", kTablesUnit);
        unit = Compile("C");
        ASSERT_NE(unit, nullptr) << ::testing::PrintToString(Messages());
        saved[0] = unit->emitted[kEmitReferences];
        saved[1] = unit->emitted[kEmitScopes];
    }
    void TearDown() override {
        // gtest runs TearDown even after a fatal failure in SetUp, so unit may still be null here.
        if (unit) {
            // The installed tables lie in memory of the test, and the scope table's vector is
            // already gone by now. Restoring comes before the base class's TearDown, so that it
            // finds the unit's own tables.
            unit->emitted[kEmitReferences] = saved[0];
            unit->emitted[kEmitScopes] = saved[1];
        }
        CompileTest::TearDown();
    }
    // Appends an entry with the given positions; count overrides the stored count.
    void Reference(Symbol* sym, std::uint16_t member, std::vector<std::uint32_t> lines, std::int64_t count = -1) {
        ReferenceRecord r{};
        r.symbol = sym;
        r.word = member;
        r.value = 255;
        // A negative count means the true number of positions. Any other value is stored as it is,
        // which lets a test write an entry that claims more than it holds.
        r.count = count < 0 ? static_cast<std::uint32_t>(lines.size()) : static_cast<std::uint32_t>(count);
        std::size_t at = bytes.size();
        // An entry is a header followed by four bytes for each position, so two positions take the
        // header size plus 8. Entries follow each other without padding.
        bytes.resize(at + kReferenceHeaderSize + 4 * lines.size());
        std::memcpy(bytes.data() + at, &r, sizeof r);
        std::memcpy(bytes.data() + at + kReferenceHeaderSize, lines.data(), 4 * lines.size());
    }
    void InstallReferences() {
        // Whole 64-bit words give the table the alignment that reading records in place may need,
        // which a byte vector does not promise. Dividing by 8 and adding 1 covers any remainder
        // (20 bytes take 3 words) and leaves one word even for an empty table. The size installed
        // below is still the exact number of bytes.
        storage.assign(bytes.size() / 8 + 1, 0);
        std::memcpy(storage.data(), bytes.data(), bytes.size());
        unit->emitted[kEmitReferences] = EmittedTable{storage.data(), static_cast<std::int32_t>(bytes.size())};
    }
    // Every line of every entry matching the symbol, in table order.
    std::vector<std::uint32_t> LinesOf(const Symbol* sym) const {
        std::vector<std::uint32_t> lines;
        for (const ReferenceRecord* r = FirstReference(unit); r; r = NextReference(unit, r))
            if (ReferenceMatches(r, sym))
                for (std::uint32_t i = 0; i < r->count; ++i) lines.push_back(ReferencePosition(r, i));
        return lines;
    }
    UnitRecord* unit = nullptr;
    EmittedTable saved[2]{};
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint64_t> storage;
};

TEST_F(BrowserTablesTest, ReferenceEntriesMatchTheSymbolOrAMemberOfTheirType) {
    Symbol* foo = Own(unit, "TFoo");
    Symbol* bar = Own(unit, "TBar");
    ASSERT_TRUE(foo && bar);
    Symbol* f = Member(foo, "F");
    Symbol* m = Member(foo, "M");
    Symbol* h = Member(bar, "H");
    ASSERT_TRUE(f && m && h);
    // Member number 0 marks an entry about the symbol itself, so F can only be told apart from its
    // type if its own number is not 0.
    ASSERT_NE(f->memberNo, 0);

    Reference(foo, 0, {10, 12});
    Reference(foo, f->memberNo, {11});
    Reference(foo, m->memberNo, {13, 14, 15});
    // Same member number, but TBar holds no F: never F's entry.
    Reference(bar, f->memberNo, {20});
    Reference(bar, h->memberNo, {21});
    // The second way to refer to F: directly, with member number 0, instead of through TFoo and
    // F's number. Both entries count for F, so its lines are 11 and 30.
    Reference(f, 0, {30});
    InstallReferences();

    EXPECT_EQ(LinesOf(foo), (std::vector<std::uint32_t>{10, 12}));
    EXPECT_EQ(LinesOf(f), (std::vector<std::uint32_t>{11, 30}));
    EXPECT_EQ(LinesOf(m), (std::vector<std::uint32_t>{13, 14, 15}));
    EXPECT_EQ(LinesOf(h), (std::vector<std::uint32_t>{21}));
    // TBar occurs only in entries about members, and those do not count as references to the type.
    EXPECT_EQ(LinesOf(bar), std::vector<std::uint32_t>{});
    EXPECT_EQ(LinesOf(nullptr), std::vector<std::uint32_t>{});
}

TEST_F(BrowserTablesTest, AnEntryRunningPastTheTableIsNotRead) {
    Symbol* foo = Own(unit, "TFoo");
    Reference(foo, 0, {10});
    Reference(foo, 0, {11}, 5);  // claims five positions, holds one
    InstallReferences();
    EXPECT_EQ(LinesOf(foo), (std::vector<std::uint32_t>{10}));

    bytes.clear();
    InstallReferences();
    EXPECT_EQ(FirstReference(unit), nullptr);
    // One byte less than a header: the size alone must stop the reader, since storage is still
    // there to be read.
    unit->emitted[kEmitReferences] = EmittedTable{storage.data(), kReferenceHeaderSize - 1};
    EXPECT_EQ(FirstReference(unit), nullptr);
}

TEST_F(BrowserTablesTest, ScopesAroundALineRunInnermostFirst) {
    // The last two numbers are the first and last line of a scope. An enclosing scope stands
    // before the scopes inside it, as 1 to 100 does before 5 to 20 and 8 to 12.
    std::vector<ScopeRecord> scopes = {
        {nullptr, nullptr, 0, 1, 100}, {nullptr, nullptr, 0, 5, 20},  {nullptr, nullptr, 0, 8, 12},
        {nullptr, nullptr, 0, 30, 40}, {nullptr, nullptr, 0, 32, 35},
    };
    unit->emitted[kEmitScopes] =
        EmittedTable{scopes.data(), static_cast<std::int32_t>(scopes.size() * sizeof(ScopeRecord))};
    struct Case {
        std::uint32_t line;
        std::vector<std::size_t> chain;
    };
    const Case cases[] = {
        {33, {4, 3, 0}}, {10, {2, 1, 0}}, {12, {2, 1, 0}}, {13, {1, 0}}, {25, {0}}, {1, {0}}, {0, {}}, {101, {}},
    };
    for (const Case& c : cases) {
        const ScopeRecord* found[8];
        std::int32_t n = ScopesAtLine(unit, c.line, found, 8);
        std::vector<std::size_t> chain;
        // The browser returns pointers into the installed table, so subtracting its start gives
        // the index of the record.
        for (std::int32_t i = 0; i < n; ++i) chain.push_back(static_cast<std::size_t>(found[i] - scopes.data()));
        EXPECT_EQ(chain, c.chain) << "line " << c.line;
    }
    // The count goes on past the room given.
    const ScopeRecord* one[1];
    EXPECT_EQ(ScopesAtLine(unit, 33, one, 1), 3);
    EXPECT_EQ(one[0], &scopes[4]);
}

}  // namespace
