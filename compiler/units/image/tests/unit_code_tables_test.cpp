// Code bytes and emitter tables in compiled-unit images: every table comes back value for value,
// the conditions that leave tables out, and damaged tables that are refused.

#include <algorithm>
#include <cstring>
#include <sstream>

#include "attributes.h"
#include "memory.h"
#include "name_hash.h"
#include "options.h"
#include "symbol.h"
#include "symbol_table.h"
#include "type_records.h"
#include "unit.h"
#include "unit_code_tables.h"
#include "unit_image.h"
#include "unit_image_fixture.h"
#include "unit_image_tags.h"
#include "unit_symbol_entries.h"

namespace {

// Builds units whose emitter tables are filled by hand, writes them to an image, reads the image
// back and compares the two units. TablesUnit supplies one unit with data in the tables under
// test, WriteImage turns it into bytes, and TablesText flattens a unit to text so that a single
// string comparison covers nearly all fields. FindTag lets tests look at or alter the encoded
// bytes themselves. Writing depends on global state, namely the L switch and the installed coder
// and symbol-entry services, so the fixture sets these up before each test and clears them
// afterwards.
class UnitCodeTablesTest : public UnitImageTest {
protected:
    void SetUp() override {
        UnitImageTest::SetUp();
        InstallUnitImageCoder();
        InstallUnitSymbolEntries();
        // Switches are indexed by letter, so L is slot 11. It must be on for the round trip to
        // carry the full set of tables; ConditionsLeaveTablesOut turns it off itself.
        compOptions.switches['L' - 'A'] = 1;
    }
    void TearDown() override {
        compOptions.switches['L' - 'A'] = 0;
        ResetAttributes();
        // The options, attributes and services are globals that outlive the fixture object, so
        // they are put back here, before the base class tears down, or the next test would start
        // with this one's settings.
        unitImageServices = UnitImageServices{};
        UnitImageTest::TearDown();
    }

    // Allocates a table in the unit's own zone and hooks it into the given slot. The count is in
    // records but EmittedTable holds a length in bytes, which is why readers of a table divide by
    // the record size. The caller fills the records through the returned pointer after the slot is
    // already set.
    template <typename T>
    T* Table(UnitRecord* unit, int slot, std::int32_t count) {
        auto* t = static_cast<T*>(HZAllocAlignedZ(unit->zone, static_cast<std::int32_t>(sizeof(T)) * count));
        unit->emitted[slot] = EmittedTable{t, static_cast<std::int32_t>(sizeof(T)) * count};
        return t;
    }

    // Appends a symbol to the unit's scope list. symTail points at the last next pointer, so the
    // new symbol is stored through it and the tail then moves to the symbol's own next. Calling
    // order is therefore list order.
    Symbol* AddSym(UnitRecord* unit, std::uint8_t kind, const char* name, std::uint8_t flags = 0) {
        Symbol* s = NewSymbol(kind, nullptr, name);
        s->flags = flags;
        s->next = nullptr;
        // A routine gets a procedure type that points back to its symbol.
        if (kind == kSymProc) {
            s->type = NewProcedureType();
            s->type->typeSym = s;
            s->type->proc.resultType = nullptr;  // no type entries in these images
        }
        *unit->unitScope->symTail = s;
        unit->unitScope->symTail = &s->next;
        return s;
    }

    // References: symbol, word, value and positions, packed as the emitter keeps them.
    void References(UnitRecord* unit, const std::vector<std::pair<Symbol*, std::vector<std::uint32_t>>>& refs) {
        // Records vary in length, a header plus four bytes for each position, so the total is
        // summed first and the table allocated as one block. For the lists in TablesUnit, with
        // 16-byte headers, that is 28 + 20 + 16 = 64 bytes.
        std::int32_t size = 0;
        for (auto& r : refs) size += kReferenceHeaderSize + 4 * static_cast<std::int32_t>(r.second.size());
        auto* table = static_cast<std::uint8_t*>(HZAllocAlignedZ(unit->zone, size));
        std::uint8_t* p = table;
        for (auto& r : refs) {
            auto* rec = reinterpret_cast<ReferenceRecord*>(p);
            rec->symbol = r.first;
            rec->word = 0x1234;
            rec->value = 200;
            rec->count = static_cast<std::uint32_t>(r.second.size());
            // An empty vector may return a null data pointer, which memcpy must not be given even
            // for zero bytes. Such a record is a header alone.
            if (!r.second.empty()) std::memcpy(p + kReferenceHeaderSize, r.second.data(), 4 * r.second.size());
            p += kReferenceHeaderSize + 4 * r.second.size();
        }
        unit->emitted[kEmitReferences] = EmittedTable{table, size};
    }

    // Fills the tables with values chosen to be distinct and often at the edge of their width or
    // sign, so that a swapped field, a lost high bit or a wrong sign shows up in TablesText. The
    // three symbols also differ on purpose: V alone carries flag 0x40, P is a routine and Local a
    // plain variable.
    UnitRecord* TablesUnit() {
        UnitRecord* unit = MakeImageUnit("Tables");
        Symbol* v = AddSym(unit, kSymVar, "V", 0x40);
        Symbol* p = AddSym(unit, kSymProc, "P");
        Symbol* local = AddSym(unit, kSymVar, "Local");
        static const std::uint8_t code[] = {0x55, 0x48, 0x89, 0xE5, 0xC3};
        auto* bytes = static_cast<std::uint8_t*>(HZAllocAlignedZ(unit->zone, sizeof code));
        std::memcpy(bytes, code, sizeof code);
        unit->emitted[kEmitCode] = EmittedTable{bytes, sizeof code};
        auto* f = Table<FixupRecord>(unit, kEmitFixups, 2);
        // The kind sits in the top byte and the delta in the low 24 bits, giving 0x07ABCDEF. The
        // second fixup has kind 0 and delta 4.
        f[0] = FixupRecord{0x00ABCDEF | 7u << 24, v};
        f[1] = FixupRecord{4, p};
        auto* l = Table<LineRecord>(unit, kEmitLines, 2);
        l[0] = LineRecord{-3, 0xFFFF};
        l[1] = LineRecord{120, 4};
        auto* c = Table<CorrespondenceRecord>(unit, kEmitCorrespondence, 1);
        c[0] = CorrespondenceRecord{0xFFFFFFFF, 7, 0x8000};
        auto* s = Table<ScopeRecord>(unit, kEmitScopes, 1);
        s[0] = ScopeRecord{nullptr, p, 3, 0x10, 0x30};
        // The three lists cover several positions, a single one and none; 0x10000 does not fit in
        // 16 bits.
        References(unit, {{v, {1, 2, 0x10000}}, {local, {9}}, {p, {}}});
        // Three records make only two entries: a routine's entry takes two consecutive records,
        // the second viewed as VarLocationMore, while a variable's takes one.
        auto* vl = Table<VarLocationRecord>(unit, kEmitVarLocations, 3);
        vl[0].symbol = p;
        vl[0].routine.first = 11;
        vl[0].routine.second = 12;
        auto* more = reinterpret_cast<VarLocationMore*>(&vl[1]);
        more->third = 13;
        more->fourth = 14;
        more->fifth = -15;
        more->sixth = 16;
        more->seventh = 17;
        more->eighth = -18;
        vl[2].symbol = local;
        vl[2].plain.first = 0xFFFF;
        vl[2].plain.second = -2;
        auto* sec = Table<SectionRecord>(unit, kEmitSections, 2);
        sec[0] = SectionRecord{".text", 0, 4, 0x60000020};
        sec[1] = SectionRecord{".data", 0, 4, 0xC0000040};
        auto* ls = Table<LinkSymbolRecord>(unit, kEmitLinkSymbols, 1);
        ls[0] = LinkSymbolRecord{p, 1, 3, 21, 1, 5, 22, 0x400};
        unit->unitDirectory = "/src/dir";
        for (int i = 0; i < kUnitSections; ++i)
            unit->sectionInfo[i] = SectionLinkInfo{0x1000u * i + 1, 0x20u * i, 0xEEEE};
        return unit;
    }

    ImageBytes WriteImage(UnitRecord* unit, std::uint32_t mask = kSectAll) {
        ImageBytes out;
        // The write runs under Protected so that a trap ends up in trapResult. If it traps before
        // the copy, the result is an empty image, so callers check trapResult before using the
        // bytes.
        trapResult = Protected([&] {
            std::uint8_t* image = WrUnit(unit, mask);
            // The word at byte 4 of the image is its total length, so the first eight bytes are
            // enough to learn how much to copy before the buffer is freed.
            out.assign(image, image + ImageWord(ImageBytes(image, image + 8), 4));
            MemFree(image);
        });
        return out;
    }

    // Symbols are printed by name, with a dash for null, because the unit read back has symbol
    // objects of its own and pointers would never match. Fields the reader does not return
    // unchanged, such as a link symbol's codeOffset, are left out and checked separately.
    static std::string TablesText(const UnitRecord* unit) {
        std::ostringstream o;
        auto name = [](const Symbol* s) { return std::string(s ? s->name : "-"); };
        const auto& code = unit->emitted[kEmitCode];
        o << "code";
        for (std::int32_t i = 0; i < code.length; ++i) o << " " << int(static_cast<const std::uint8_t*>(code.data)[i]);
        auto n = [&](int slot, std::size_t size) {
            return static_cast<std::size_t>(unit->emitted[slot].length) / size;
        };
        auto* f = static_cast<const FixupRecord*>(unit->emitted[kEmitFixups].data);
        for (std::size_t i = 0; i < n(kEmitFixups, sizeof *f); ++i)
            o << "\nfixup " << std::hex << f[i].deltaAndKind << std::dec << " " << name(f[i].target);
        auto* l = static_cast<const LineRecord*>(unit->emitted[kEmitLines].data);
        for (std::size_t i = 0; i < n(kEmitLines, sizeof *l); ++i) o << "\nline " << l[i].line << " " << l[i].offset;
        auto* c = static_cast<const CorrespondenceRecord*>(unit->emitted[kEmitCorrespondence].data);
        for (std::size_t i = 0; i < n(kEmitCorrespondence, sizeof *c); ++i)
            o << "\ncorr " << c[i].first << " " << c[i].second << " " << c[i].third;
        auto* s = static_cast<const ScopeRecord*>(unit->emitted[kEmitScopes].data);
        for (std::size_t i = 0; i < n(kEmitScopes, sizeof *s); ++i)
            o << "\nscope " << name(s[i].symbol) << " " << s[i].kind << " " << s[i].start << ".." << s[i].end;
        auto* r = static_cast<const std::uint8_t*>(unit->emitted[kEmitReferences].data);
        // There is no step in the loop header: the body advances by the record header and then by
        // four for each position, landing on the next record.
        for (std::int32_t at = 0; at < unit->emitted[kEmitReferences].length;) {
            auto* rec = reinterpret_cast<const ReferenceRecord*>(r + at);
            o << "\nref " << name(rec->symbol) << " " << rec->word << " " << int(rec->value) << ":";
            at += kReferenceHeaderSize;
            for (std::uint32_t k = 0; k < rec->count; ++k, at += 4) {
                std::uint32_t pos;
                std::memcpy(&pos, r + at, 4);
                o << " " << pos;
            }
        }
        auto* vl = static_cast<const VarLocationRecord*>(unit->emitted[kEmitVarLocations].data);
        for (std::size_t i = 0; i < n(kEmitVarLocations, sizeof *vl); ++i) {
            if (vl[i].symbol && vl[i].symbol->kind == kSymProc) {
                auto* m = reinterpret_cast<const VarLocationMore*>(&vl[i + 1]);
                o << "\nvarloc " << name(vl[i].symbol) << " " << vl[i].routine.first << " " << vl[i].routine.second
                  << " " << m->third << " " << m->fourth << " " << int(m->fifth);
                // Without this format flag the image carries only five of the eight values, so
                // comparing the last three would fail on data that was never stored.
                if (kImageFormatFlags & 0x8000) o << " " << m->sixth << " " << int(m->seventh) << " " << int(m->eighth);
                // Skips the second half of the routine's entry, which would otherwise be printed
                // as an entry with a meaningless symbol.
                ++i;
            } else {
                o << "\nvarloc " << name(vl[i].symbol) << " " << vl[i].plain.first << " " << vl[i].plain.second;
            }
        }
        auto* sec = static_cast<const SectionRecord*>(unit->emitted[kEmitSections].data);
        for (std::size_t i = 0; i < n(kEmitSections, sizeof *sec); ++i)
            o << "\nsection " << sec[i].name << " " << int(sec[i].attribute) << " " << sec[i].flags;
        auto* ls = static_cast<const LinkSymbolRecord*>(unit->emitted[kEmitLinkSymbols].data);
        for (std::size_t i = 0; i < n(kEmitLinkSymbols, sizeof *ls); ++i)
            o << "\nlink " << name(ls[i].symbol) << " " << ls[i].section << " " << int(ls[i].alignCode) << " "
              << ls[i].first << " " << ls[i].lastFixup << " " << ls[i].size << " " << ls[i].fourth;
        o << "\ndir " << (unit->unitDirectory ? unit->unitDirectory : "-");
        for (const SectionLinkInfo& i : unit->sectionInfo) o << " " << i.address << "/" << i.size;
        return o.str();
    }
};

// Returns the first byte equal to the tag, past the 16 bytes at the front, without parsing. An
// ordinary data byte can match too, so callers narrow the search by starting from a tag known to
// come earlier.
std::size_t FindTag(const ImageBytes& image, std::uint8_t tag, std::size_t from = 16) {
    for (std::size_t i = from; i < image.size(); ++i)
        if (image[i] == tag) return i;
    return std::string::npos;
}

}  // namespace

TEST_F(UnitCodeTablesTest, EveryTableComesBackValueForValue) {
    UnitRecord* unit = TablesUnit();
    ImageBytes image = WriteImage(unit);
    ASSERT_EQ(trapResult, 0) << LastText();
    UnitRecord* back = Read(image);
    ASSERT_NE(back, nullptr) << LastText();
    EXPECT_EQ(TablesText(back), TablesText(unit));
    EXPECT_EQ(static_cast<const LinkSymbolRecord*>(back->emitted[kEmitLinkSymbols].data)->codeOffset, 0u);
    auto* sec = static_cast<const SectionRecord*>(back->emitted[kEmitSections].data);
    EXPECT_EQ(sec[0].hash, HashName(".text"));
    // Three 16-byte headers plus 3 + 1 + 0 positions of four bytes, 64 in all, matching what
    // References allocated.
    EXPECT_EQ(back->emitted[kEmitReferences].length, 3 * 16 + 4 * 4);
    EXPECT_EQ(back->emitted[kEmitFixups].length, static_cast<std::int32_t>(2 * sizeof(FixupRecord)));
    // The scope from 0x10 to 0x30 is stored as its start and length.
    std::size_t scope = FindTag(image, kTagScopes);
    ASSERT_NE(scope, std::string::npos);
    std::size_t refs = FindTag(image, kTagReferences, scope);
    // Small unsigned values are stored doubled in one byte, so the whole scope table takes seven
    // bytes. The start 0x10 appears as 0x20, and the length 0x30 - 0x10 = 0x20 as 0x40.
    ASSERT_EQ(refs, scope + 7);  // tag, count, type, symbol, kind, start, length
    EXPECT_EQ(image[refs - 2], 0x20);
    EXPECT_EQ(image[refs - 1], 0x40);
    // A routine's variable-location entry: eight values, five in the x86 library.
    std::size_t loc = FindTag(image, kTagVarLocations, refs);
    ASSERT_NE(loc, std::string::npos);
    // Tag, count and symbol take three bytes, then come the values, with four extra bytes because
    // the fifth needs five. The next symbol is thus at loc + 15 with eight values and at loc + 12
    // with five.
    std::size_t values = kImageFormatFlags & 0x8000 ? 8 : 5;
    // Each value takes one byte but the fifth, -15 stored as the unsigned form of its sign extension.
    EXPECT_EQ(image[loc + 3 + values + 4], 4 << 1) << "the next entry's symbol follows the routine's values";
#ifdef QX_TARGET_X86
    EXPECT_EQ(values, 5u);
#else
    EXPECT_EQ(values, 8u);
#endif
}

// A unit read from its file keeps its own symbol as a unit's, and the entry of its body stays a
// routine's entry when the unit is written again: it reads back with its second unit, and the
// entries after it stay in step.
TEST_F(UnitCodeTablesTest, TheBodysEntryOfAUnitsOwnSymbolIsARoutinesEntry) {
    UnitRecord* unit = MakeImageUnit("Body");
    Symbol* local = AddSym(unit, kSymVar, "Local");
    // The case depends on this kind: the symbol is not kSymProc, yet its entry must still be
    // treated as the two-record form.
    ASSERT_EQ(unit->unitSym->kind, kSymUnit);
    auto* vl = Table<VarLocationRecord>(unit, kEmitVarLocations, 3);
    vl[0].symbol = unit->unitSym;
    vl[0].routine.first = 48;
    vl[0].routine.second = 16;
    auto* more = reinterpret_cast<VarLocationMore*>(&vl[1]);
    more->third = 2;
    more->fourth = 1;
    more->fifth = 0x38;
    vl[2].symbol = local;
    vl[2].plain.first = 208;
    vl[2].plain.second = 3;
    ImageBytes image = WriteImage(unit);
    ASSERT_EQ(trapResult, 0) << LastText();
    UnitRecord* back = Read(image);
    ASSERT_NE(back, nullptr) << LastText();
    ASSERT_EQ(back->emitted[kEmitVarLocations].length, 3 * 16);
    // Fields are checked one by one because TablesText recognises a two-record entry only by
    // kSymProc and would misread this one.
    auto* read = static_cast<const VarLocationRecord*>(back->emitted[kEmitVarLocations].data);
    EXPECT_EQ(read[0].symbol, back->unitSym);
    EXPECT_EQ(read[0].routine.first, 48u);
    EXPECT_EQ(read[0].routine.second, 16u);
    auto* readMore = reinterpret_cast<const VarLocationMore*>(&read[1]);
    EXPECT_EQ(readMore->third, 2);
    EXPECT_EQ(readMore->fourth, 1u);
    EXPECT_EQ(readMore->fifth, 0x38);
    ASSERT_NE(read[2].symbol, nullptr);
    EXPECT_STREQ(read[2].symbol->name, "Local");
    EXPECT_EQ(read[2].plain.first, 208);
    EXPECT_EQ(read[2].plain.second, 3);
}

TEST_F(UnitCodeTablesTest, ConditionsLeaveTablesOut) {
    UnitRecord* unit = TablesUnit();
    // Lines and sections are emptied in the unit itself, whereas scopes and variable locations
    // still hold data, so their absence after reading must come from the switch or the section
    // mask.
    unit->emitted[kEmitLines] = EmittedTable{};
    unit->emitted[kEmitSections] = EmittedTable{};
    compOptions.switches['L' - 'A'] = 0;
    ImageBytes image = WriteImage(unit, kSectUnitFile);
    ASSERT_EQ(trapResult, 0) << LastText();
    UnitRecord* back = Read(image);
    ASSERT_NE(back, nullptr) << LastText();
    for (int slot : {kEmitLines, kEmitScopes, kEmitVarLocations, kEmitSections})
        EXPECT_EQ(back->emitted[slot].data, nullptr) << slot;
    EXPECT_EQ(back->unitDirectory, nullptr) << "no compile-state block in a unit file";
    // Only the interface symbol's references are kept, and the header counts only them.
    std::size_t refs = FindTag(image, kTagReferences);
    ASSERT_NE(refs, std::string::npos);
    // One entry with three positions, each number doubled in its byte; the entries of Local and P
    // are gone from both totals.
    EXPECT_EQ(image[refs + 1], 1 << 1);
    EXPECT_EQ(image[refs + 2], 3 << 1);
    EXPECT_EQ(back->emitted[kEmitReferences].length, 16 + 3 * 4);
    EXPECT_EQ(static_cast<const ReferenceRecord*>(back->emitted[kEmitReferences].data)->symbol->name, std::string("V"));

    // A line table entry with a count of 0 leaves the unit without one.
    compOptions.switches['L' - 'A'] = 1;
    // The data pointer is set but the length is zero. The writer still emits the tag, and the
    // reader must turn the zero count into a null table.
    unit->emitted[kEmitLines] = EmittedTable{HZAllocAlignedZ(unit->zone, 4), 0};
    image = WriteImage(unit);
    ASSERT_NE(FindTag(image, kTagLineNumbers), std::string::npos);
    back = Read(image);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->emitted[kEmitLines].data, nullptr);
}

TEST_F(UnitCodeTablesTest, AReferencesTableThatDoesNotFillItsSizeIsAnInternalError) {
    UnitRecord* unit = TablesUnit();
    ImageBytes image = WriteImage(unit);
    ASSERT_EQ(trapResult, 0) << LastText();
    std::size_t refs = FindTag(image, kTagReferences, FindTag(image, kTagScopes));
    ASSERT_LT(refs + 2, image.size());
    // This byte holds the total number of positions over all records, 3 + 1 + 0 = 4, stored
    // doubled.
    ASSERT_EQ(image[refs + 2], 4 << 1);
    // One too few and one too many. The records themselves still hold four positions, so the
    // announced size is 60 or 68 bytes against the 64 they need. Both totals still fit one byte,
    // so nothing after it shifts.
    for (std::uint8_t total : {3, 5}) {
        ImageBytes bad = image;
        bad[refs + 2] = static_cast<std::uint8_t>(total << 1);
        // Old messages are dropped so that LastText can only report what this read produced.
        host.messages.clear();
        EXPECT_EQ(Read(bad), nullptr);
        EXPECT_NE(trapResult, 0);
        EXPECT_EQ(LastText().rfind("F2084 Internal Error: URW", 0), 0u) << LastText();
    }
}

TEST_F(UnitCodeTablesTest, DamagedTablesAreRefusedWithoutReadingPastTheEnd) {
    UnitRecord* unit = TablesUnit();
    const ImageBytes good = WriteImage(unit);
    // The damage checks mean something only if they start from an image that was written
    // completely.
    ASSERT_EQ(trapResult, 0);
    ExpectDamageRefused(good, 124);
}
