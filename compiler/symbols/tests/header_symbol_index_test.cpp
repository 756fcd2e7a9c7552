// The special-symbol list of a long unit answers as a walk of the list would: the same entries in the
// same order, the same joins of a new note into an older entry, and the same answer to every symbol,
// while entries are added, pushed from a unit image and dropped before a package is written.

#include <string>
#include <vector>

#include "compiler_fixture.h"
#include "header_symbols.h"
#include "memory.h"
#include "name_hash.h"
#include "package_writing.h"
#include "header_symbol_index.h"
#include "symbol_table.h"
#include "type_records.h"
#include "unit.h"
#include "unit_symbols.h"

namespace {

constexpr std::uint8_t kNoteUnaligned = 1;
constexpr std::uint8_t kNoteNotPlaced = 2;

// The list as the walk keeps it: newest first, a note joining the newest entry it matches (by
// symbol for the kinds 2 and 4, by name for the others).
struct ModelEntry {
    const Symbol* symbol;
    std::uint8_t kind;
};

bool ModelMatches(const ModelEntry& e, const Symbol* sym, std::uint8_t kind) {
    if (kind & 0x06) return e.symbol == sym;
    return NameCmp(e.symbol->name, sym->name) == 0;
}

void ModelAdd(std::vector<ModelEntry>* model, const Symbol* sym, std::uint8_t kind) {
    for (ModelEntry& e : *model)
        if (ModelMatches(e, sym, kind)) {
            e.kind |= kind;
            return;
        }
    model->insert(model->begin(), ModelEntry{sym, kind});
}

std::uint8_t ModelAsk(const std::vector<ModelEntry>& model, const Symbol* sym) {
    for (const ModelEntry& e : model)
        if (e.symbol == sym || ModelMatches(e, sym, e.kind)) return e.kind;
    return 0;
}

class SpecialSymIndexTest : public CompilerTest {
protected:
    void SetUp() override {
        CompilerTest::SetUp();
        main = NewUnit("Main");
        StartSymtab(main);
        main->unitSym = NewSymbol(kSymUnit, nullptr, "Main");
        // Names repeat in another case, so that notes by name meet other symbols of that name.
        for (int i = 0; i < 300; ++i) {
            std::string name = (i % 3 == 0 ? "ROUTINE" : "Routine") + std::to_string(i / 2);
            Symbol* s = NewSymbol(kSymType, NewRecordType(nullptr), name.c_str());
            s->level = 0;
            symbols.push_back(s);
        }
        Symbol* wide = NewSymbol(kSymType, NewRecordType(nullptr), "\xC3\x84rger");
        wide->level = 0;
        symbols.push_back(wide);
        Symbol* wideUpper = NewSymbol(kSymType, NewRecordType(nullptr), "\xC3\xA4RGER");
        wideUpper->level = 0;
        symbols.push_back(wideUpper);
    }
    void Add(std::size_t i, std::uint8_t kind) {
        NewSpecialSymInfo(main, symbols[i], kind, nullptr);
        ModelAdd(&model, symbols[i], kind);
    }
    void ExpectSameAsTheWalk(const char* when) {
        std::vector<ModelEntry> list;
        for (const SpecialSymInfo* e = main->specialSyms; e; e = e->next) list.push_back({e->symbol, e->kind});
        ASSERT_EQ(list.size(), model.size()) << when;
        for (std::size_t i = 0; i < list.size(); ++i) {
            EXPECT_EQ(list[i].symbol, model[i].symbol) << when << ": entry " << i;
            EXPECT_EQ(list[i].kind, model[i].kind) << when << ": entry " << i;
        }
        for (const Symbol* s : symbols) {
            std::uint8_t kind = ModelAsk(model, s);
            EXPECT_EQ(IsSpecialSymEx(main, s, 0xFF), kind) << when << ": " << s->name;
            EXPECT_EQ(IsSpecialSymEx(main, s, kSpecialExternalSym), kind & kSpecialExternalSym) << when;
            EXPECT_EQ(IsSpecialSymEx(main, s, kNoteUnaligned), kind & kNoteUnaligned) << when;
        }
    }
    UnitRecord* main = nullptr;
    std::vector<Symbol*> symbols;
    std::vector<ModelEntry> model;
};

TEST_F(SpecialSymIndexTest, ALongListAnswersAsItsWalk) {
    // Placement notes of every routine, then the header's marks on some of them, asked about in
    // between as the section writer does.
    for (std::size_t i = 0; i < symbols.size(); ++i) {
        Add(i, kNoteUnaligned);
        if (i % 50 == 49) ExpectSameAsTheWalk("while the notes are added");
    }
    ASSERT_NE(main->specialIndex, nullptr);
    for (std::size_t i = 0; i < symbols.size(); i += 7) Add(i, kSpecialExternalSym);
    for (std::size_t i = 1; i < symbols.size(); i += 11) Add(i, kSpecialNoDefine);
    for (std::size_t i = 2; i < symbols.size(); i += 13) Add(i, kNoteNotPlaced);
    ExpectSameAsTheWalk("after the header's marks");
}

TEST_F(SpecialSymIndexTest, EntriesPushedFromAUnitImageAreFound) {
    for (std::size_t i = 0; i < 40; ++i) Add(i, kSpecialExternalSym);
    ExpectSameAsTheWalk("before the pushes");
    // As the unit image reader puts its entries at the head, past the index.
    for (std::size_t i = 100; i < 130; ++i) {
        auto* e = static_cast<SpecialSymInfo*>(HZAllocAlignedZ(main->zone, sizeof(SpecialSymInfo)));
        e->kind = kSpecialNoDefine;
        e->symbol = symbols[i];
        e->next = main->specialSyms;
        main->specialSyms = e;
        model.insert(model.begin(), ModelEntry{symbols[i], kSpecialNoDefine});
    }
    ExpectSameAsTheWalk("after the pushes");
    Add(120, kNoteUnaligned);
    Add(200, kNoteUnaligned);
    ExpectSameAsTheWalk("after more notes");
}

TEST_F(SpecialSymIndexTest, DroppedPlacementNotesAreNotFound) {
    for (std::size_t i = 0; i < 200; ++i) Add(i, i % 4 == 0 ? kSpecialExternalSym : kNoteUnaligned);
    for (std::size_t i = 0; i < 200; i += 8) Add(i, kNoteUnaligned);
    ExpectSameAsTheWalk("before the package is written");
    RemoveNoAlignSpecialSymInfo(main);
    std::vector<ModelEntry> kept;
    for (ModelEntry e : model) {
        if (e.kind == kNoteUnaligned) continue;
        e.kind &= static_cast<std::uint8_t>(~kNoteUnaligned);
        kept.push_back(e);
    }
    model = kept;
    ExpectSameAsTheWalk("after the placement notes are dropped");
    Add(5, kNoteUnaligned);
    ExpectSameAsTheWalk("after a new note");
}

TEST_F(SpecialSymIndexTest, ForwardMarksOfTheHeaderReachTheLongList) {
    for (std::size_t i = 0; i < 100; ++i) Add(i, kNoteUnaligned);
    Symbol* rec = EnterTypeSymToUnitScope("TMarked", NewRecordType(nullptr), 0);
    NewSpecialSymFwdInfo("TMarked", kSpecialExternalSym, nullptr);
    NewSpecialSymFwdInfo("TMarked", kSpecialNoDefine, nullptr);
    EXPECT_EQ(IsSpecialSym(rec, 0xFF), kSpecialExternalSym | kSpecialNoDefine);
    EXPECT_EQ(IsSpecialSym(rec, kSpecialNoInclude), 0);
    EXPECT_EQ(main->specialSyms->symbol, rec);
    ModelAdd(&model, rec, kSpecialExternalSym);
    ModelAdd(&model, rec, kSpecialNoDefine);
    symbols.push_back(rec);
    ExpectSameAsTheWalk("with the forward marks");
}

}  // namespace
