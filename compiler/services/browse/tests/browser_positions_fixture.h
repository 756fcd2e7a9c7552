#pragma once
// Compiled units with positions the browser can give and take: every unit of the unit list is one
// source file of symbol table 1, its file index its place in the list (from 1), its flat lines
// the file's lines; reference and scope tables are written by hand, so that each test states the
// entries it walks.

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <ostream>
#include <vector>

#include "call_stack_symbols.h"
#include "compile_fixture.h"
#include "symbol.h"
#include "type_records.h"
#include "unit.h"
#include "unit_code_tables.h"
#include "unit_list.h"

// Positions compare and print field by field.
inline bool operator==(const CodePos& a, const CodePos& b) {
    return a.file_index == b.file_index && a.line_no == b.line_no && a.symtab_no == b.symtab_no;
}
inline void PrintTo(const CodePos& p, std::ostream* os) {
    *os << "{" << p.file_index << ", " << p.line_no << ", " << p.symtab_no << "}";
}

namespace browser_positions {

inline const LineRun kWholeFile[] = {{1, 1 << 20, 0}};
inline std::vector<FileTabEntry> files;

inline const LineRun* Runs(UnitRecord*, std::int32_t* count) {
    *count = 1;
    return kWholeFile;
}
inline const FileTabEntry* Files(UnitRecord*, std::int32_t* count) {
    *count = static_cast<std::int32_t>(files.size());
    return files.data();
}
inline std::int32_t Symtab(UnitRecord*) { return 1; }

}  // namespace browser_positions

class BrowserPositionsTest : public CompileTest {
protected:
    // After the compile: numbers the listed units and serves their positions.
    void InstallPositions() {
        browser_positions::files.clear();
        for (UnitRecord* u = unitList; u; u = u->next) browser_positions::files.push_back(FileTabEntry{u, 0, 0});
        callStackSymbols = kNoCallStackSymbols;
        callStackSymbols.lineRuns = browser_positions::Runs;
        callStackSymbols.fileTab = browser_positions::Files;
        callStackSymbols.symtabOfUnit = browser_positions::Symtab;
    }
    void TearDown() override {
        callStackSymbols = kNoCallStackSymbols;
        for (auto& [unit, saved] : savedTables) {
            unit->emitted[kEmitReferences] = saved.first;
            unit->emitted[kEmitScopes] = saved.second;
        }
        CompileTest::TearDown();
    }
    static CodePos At(const UnitRecord* unit, std::uint32_t line) {
        std::uint32_t index = 1;
        for (const UnitRecord* u = unitList; u && u != unit; u = u->next) ++index;
        return CodePos{index, line, 1};
    }
    // Appends a reference entry to the unit's table (installed at once): the symbol or, with a
    // member number, the member of the type symbol; declaring is the index of the declaring line.
    void Reference(UnitRecord* unit, const Symbol* sym, std::vector<std::uint32_t> lines, std::uint16_t member = 0,
                   std::uint8_t declaring = 255) {
        Keep(unit);
        ReferenceRecord r{};
        r.symbol = const_cast<Symbol*>(sym);
        r.word = member;
        r.value = declaring;
        r.count = static_cast<std::uint32_t>(lines.size());
        std::vector<std::uint8_t>& bytes = references[unit];
        std::size_t at = bytes.size();
        bytes.resize(at + kReferenceHeaderSize + 4 * lines.size());
        std::memcpy(bytes.data() + at, &r, sizeof r);
        if (!lines.empty()) std::memcpy(bytes.data() + at + kReferenceHeaderSize, lines.data(), 4 * lines.size());
        std::vector<std::uint64_t>& storage = referenceStorage[unit];
        storage.assign(bytes.size() / 8 + 1, 0);
        std::memcpy(storage.data(), bytes.data(), bytes.size());
        unit->emitted[kEmitReferences] = EmittedTable{storage.data(), static_cast<std::int32_t>(bytes.size())};
    }
    // Appends a scope entry whose members are those of the type.
    void Scope(UnitRecord* unit, TypeRecord* type, std::uint32_t first, std::uint32_t last) {
        Keep(unit);
        std::vector<ScopeRecord>& table = scopes[unit];
        table.push_back(ScopeRecord{type, nullptr, 0, first, last});
        unit->emitted[kEmitScopes] =
            EmittedTable{table.data(), static_cast<std::int32_t>(table.size() * sizeof(ScopeRecord))};
    }

private:
    void Keep(UnitRecord* unit) {
        if (!savedTables.count(unit)) savedTables[unit] = {unit->emitted[kEmitReferences], unit->emitted[kEmitScopes]};
    }
    std::map<UnitRecord*, std::pair<EmittedTable, EmittedTable>> savedTables;
    std::map<UnitRecord*, std::vector<std::uint8_t>> references;
    std::map<UnitRecord*, std::vector<std::uint64_t>> referenceStorage;
    std::map<UnitRecord*, std::vector<ScopeRecord>> scopes;
};

// The member of that name declared in the type symbol's own member list, or null.
inline Symbol* MemberOf(const Symbol* typeSym, const char* name) {
    for (Symbol* m = typeSym->type->st.members; m; m = m->next)
        if (std::strcmp(m->name, name) == 0) return m;
    return nullptr;
}
