// Code bytes and emitter tables in compiled-unit images, on both sides.

#include "unit_code_tables.h"

#include <cstring>

#include "diagnostics.h"
#include "memory.h"
#include "name_hash.h"
#include "options.h"
#include "symbol.h"
#include "unit.h"
#include "unit_image.h"
#include "unit_image_indices.h"
#include "unit_image_stream.h"
#include "unit_image_tags.h"

namespace {

// Moves a unit's machine code and the tables beside it between the slots of UnitRecord::emitted
// and the tagged entries of a unit image. WrCodeTables and WrLinkTables pick tables by section
// mask and write each as a tag, its count or counts and then its values field by field.
// RdCodeTableEntry takes a tag and hands the rest of the entry to the matching reader, which
// allocates the array, hangs it in its slot and fills it in place. A writer and its reader must
// agree on field order and on signed or unsigned form, since nothing in an entry marks where one
// field ends.
constexpr std::uint32_t kFixupDeltaMask = 0xFFFFFF;
// A bit of the image's format flags: when set, the second unit of a routine's variable-location
// entry carries three more fields. Writer and reader both test it, so the two stay in step.
constexpr std::uint32_t kImageLongVarLocations = 0x8000;
constexpr std::int32_t kVarLocUnit = 16;

// Views a slot as an array of T and derives the count from the byte length. The division rounds
// down, so T must be the very record type the slot was filled with.
template <typename T>
T* TableOf(const UnitRecord* unit, int slot, std::uint32_t* count) {
    *count = static_cast<std::uint32_t>(unit->emitted[slot].length) / sizeof(T);
    return static_cast<T*>(unit->emitted[slot].data);
}

// The switches are indexed by letter, so $L is element 11.
bool LocalSymbolsOn() { return compOptions.switches['L' - 'A'] != 0; }

// Each table: the tag and count, then room for the whole table before its records.
void WrTableHead(std::uint8_t tag, std::uint32_t count, std::int32_t room) {
    WrEntryRoom();
    WrByte(tag);
    WrUnsigned(count);
    // The room is given in bytes of the table in memory, not of its encoded records.
    WrRoom(room);
}

void WrFixups(const UnitRecord* unit) {
    std::uint32_t n;
    const FixupRecord* f = TableOf<FixupRecord>(unit, kEmitFixups, &n);
    WrTableHead(kTagFixups, n, unit->emitted[kEmitFixups].length);
    for (std::uint32_t i = 0; i < n; ++i) {
        // The packed word is split so that the delta can be written as a number of its own:
        // 0x02000010 goes out as delta 0x10 and kind byte 2, and RdFixups joins them again.
        WrUnsigned(f[i].deltaAndKind & kFixupDeltaMask);
        WrByte(static_cast<std::uint8_t>(f[i].deltaAndKind >> 24));
        WrSymRef(f[i].target);
    }
}

void WrLines(const UnitRecord* unit) {
    std::uint32_t n;
    const LineRecord* l = TableOf<LineRecord>(unit, kEmitLines, &n);
    WrTableHead(kTagLineNumbers, n, unit->emitted[kEmitLines].length);
    for (std::uint32_t i = 0; i < n; ++i) {
        WrSigned(l[i].line);
        WrUnsigned(l[i].offset);
    }
}

void WrCorrespondence(const UnitRecord* unit) {
    std::uint32_t n;
    const CorrespondenceRecord* c = TableOf<CorrespondenceRecord>(unit, kEmitCorrespondence, &n);
    WrTableHead(kTagCorrespondence, n, unit->emitted[kEmitCorrespondence].length);
    for (std::uint32_t i = 0; i < n; ++i) {
        WrUnsigned(c[i].first);
        WrUnsigned(c[i].second);
        WrUnsigned(c[i].third);
    }
}

void WrScopes(const UnitRecord* unit) {
    std::uint32_t n;
    const ScopeRecord* s = TableOf<ScopeRecord>(unit, kEmitScopes, &n);
    WrTableHead(kTagScopes, n, unit->emitted[kEmitScopes].length);
    std::uint32_t types = wrIdx.typeCnt;
    for (std::uint32_t i = 0; i < n; ++i) {
        WrTypeIndex(s[i].type);
        // WrTypeIndex may number a type it has not met before. A changed count here means a scope
        // names a type that was not numbered earlier, which is treated as an internal error.
        if (wrIdx.typeCnt != types) InternalError("URW", kUrwTypeCountChanged);  // every type is numbered by now
        // A scope keeps its symbol only when the image carries it.
        WrSymRef(s[i].symbol && WrSymIndexOf(s[i].symbol) ? s[i].symbol : nullptr);
        WrUnsigned(s[i].kind);
        WrUnsigned(s[i].start);
        // The end is stored as a distance from the start: a scope from 0x40 to 0x64 is written as
        // 0x40 and 0x24. RdScopeTab adds the start back.
        WrUnsigned(s[i].end - s[i].start);
    }
}

// With $L off only the references of interface and imported symbols are kept; a symbol the
// image does not carry (a parameter of a heading that was matched and dropped) has none.
bool WrKeepsReference(const Symbol* sym) {
    // This test comes first, so a symbol without an index is dropped even with $L on. An entry
    // with no symbol at all is kept in either case.
    if (sym && !WrSymIndexOf(sym)) return false;
    return LocalSymbolsOn() || !sym || (sym->flags & kSymFlagInterface) || sym->level < 0;
}

// Entries vary in length and some are left out, while both totals stand ahead of the entries, so
// the table is walked twice. Both walks must ask WrKeepsReference the same question, or the totals
// would not match what follows and RdRefTab would fail.
void WrReferences(const UnitRecord* unit) {
    auto* p = static_cast<const std::uint8_t*>(unit->emitted[kEmitReferences].data);
    const std::uint8_t* end = p + unit->emitted[kEmitReferences].length;
    std::uint32_t entries = 0, positions = 0;
    for (const std::uint8_t* q = p; q < end;) {
        auto* r = reinterpret_cast<const ReferenceRecord*>(q);
        if (WrKeepsReference(r->symbol)) {
            ++entries;
            positions += r->count;
        }
        // The step covers the header and its positions whether or not the entry was counted: with
        // 3 positions it is 16 + 12 = 28 bytes.
        q += kReferenceHeaderSize + 4 * static_cast<std::int32_t>(r->count);
    }
    // The head is written by hand because this table has two counts, which WrTableHead does not
    // provide for.
    WrEntryRoom();
    WrByte(kTagReferences);
    WrUnsigned(entries);
    WrUnsigned(positions);
    WrRoom(static_cast<std::int32_t>(16 * entries + 3 * positions));
    for (const std::uint8_t* q = p; q < end;) {
        auto* r = reinterpret_cast<const ReferenceRecord*>(q);
        q += kReferenceHeaderSize;
        if (!WrKeepsReference(r->symbol)) {
            // The header has already been stepped over, so only the positions remain to be
            // skipped.
            q += 4 * r->count;
            continue;
        }
        WrSymRef(r->symbol);
        WrUnsigned(r->word);
        WrUnsigned(r->count);
        WrSigned(r->value);
        for (std::uint32_t i = 0; i < r->count; ++i, q += 4) {
            std::uint32_t pos;
            // The positions are raw bytes behind the header rather than a member of the record, so
            // each is copied out.
            std::memcpy(&pos, q, 4);
            WrUnsigned(pos);
        }
    }
}

namespace {

// Whether a variable-location entry of this symbol is a routine's (a header and a second unit): a
// routine's, or the unit's own symbol's, the entry of its body. A unit read from its file keeps its
// own symbol as a unit's where the unit compiled in the job made it the routine of its body; its
// entry stays a routine's when the unit is written again, and reads back as one.
bool RoutineEntrySymbol(const Symbol* s, bool unitsOwn) {
    return s && (s->kind == kSymProc || (unitsOwn && s->kind == kSymUnit));
}

}  // namespace

// The count written is of 16-byte units, not of entries: one routine and two plain entries give 64
// bytes and a count of 4. The symbol goes first in each entry because its kind tells the reader
// which form follows.
void WrVarLocations(const UnitRecord* unit) {
    auto* p = static_cast<const std::uint8_t*>(unit->emitted[kEmitVarLocations].data);
    std::int32_t length = unit->emitted[kEmitVarLocations].length;
    WrTableHead(kTagVarLocations, static_cast<std::uint32_t>(length / kVarLocUnit), length);
    bool longForm = imageWriter.formatFlags & kImageLongVarLocations;
    for (std::int32_t at = 0; at + kVarLocUnit <= length; at += kVarLocUnit) {
        auto* v = reinterpret_cast<const VarLocationRecord*>(p + at);
        WrSymRef(v->symbol);
        if (!RoutineEntrySymbol(v->symbol, v->symbol && v->symbol == unit->unitSym)) {
            WrUnsigned(v->plain.first);
            WrSigned(v->plain.second);
            continue;
        }
        // This steps onto the routine's second unit; the loop's own step then passes it. Without
        // it the second unit would be taken for an entry and its first bytes for a symbol pointer.
        at += kVarLocUnit;
        auto* more = reinterpret_cast<const VarLocationMore*>(p + at);
        WrUnsigned(v->routine.first);
        WrUnsigned(v->routine.second);
        WrUnsigned(more->third);
        WrUnsigned(more->fourth);
        // The signed byte is widened with its sign before it becomes unsigned, so -1 is written as
        // 0xFFFFFFFF. The reader's cast to a signed byte gives -1 again.
        WrUnsigned(static_cast<std::uint32_t>(static_cast<std::int32_t>(more->fifth)));
        if (longForm) {
            WrUnsigned(more->sixth);
            WrUnsigned(more->seventh);
            WrSigned(more->eighth);
        }
    }
}

void WrSections(const UnitRecord* unit) {
    std::uint32_t n;
    const SectionRecord* s = TableOf<SectionRecord>(unit, kEmitSections, &n);
    WrTableHead(kTagSectionBlocks, n, unit->emitted[kEmitSections].length);
    for (std::uint32_t i = 0; i < n; ++i) {
        // The record's hash is not written; RdSectionBlock computes it anew from the name.
        WrString(s[i].name);
        WrByte(s[i].attribute);
        WrUnsigned(s[i].flags);
    }
}

void WrLinkSymbols(const UnitRecord* unit) {
    std::uint32_t n;
    const LinkSymbolRecord* l = TableOf<LinkSymbolRecord>(unit, kEmitLinkSymbols, &n);
    WrTableHead(kTagLinkSymbols, n, unit->emitted[kEmitLinkSymbols].length);
    for (std::uint32_t i = 0; i < n; ++i) {
        WrSymRef(l[i].symbol);
        WrUnsigned(l[i].section);
        WrByte(l[i].alignCode);
        WrUnsigned(l[i].first);
        WrUnsigned(l[i].lastFixup);
        WrUnsigned(l[i].size);
        WrUnsigned(l[i].fourth);
    }
}

// ---- reading ----

template <typename T>
T* RdTable(UnitRecord* unit, int slot, std::uint32_t count) {
    auto size = static_cast<std::int32_t>(count * sizeof(T));
    auto* t = static_cast<T*>(count ? UnitAllocZ(size) : nullptr);
    unit->emitted[slot] = EmittedTable{t, size};
    return t;
}

void RdFixups(UnitRecord* unit) {
    std::uint32_t n = RdCount();
    FixupRecord* f = RdTable<FixupRecord>(unit, kEmitFixups, n);
    for (std::uint32_t i = 0; i < n; ++i) {
        std::uint32_t delta = RdUnsigned();
        // A larger delta would spill into the top byte, where the kind is merged in next.
        if (delta > kFixupDeltaMask) RdReject();
        f[i].deltaAndKind = delta | static_cast<std::uint32_t>(RdByte()) << 24;
        RdSymRef(&f[i].target);
    }
}

void RdLineNums(UnitRecord* unit) {
    std::uint32_t n = RdCount();
    LineRecord* l = RdTable<LineRecord>(unit, kEmitLines, n);
    for (std::uint32_t i = 0; i < n; ++i) {
        std::int32_t line = RdSigned();
        std::uint32_t offset = RdUnsigned();
        // Checked at full width, before the narrowing casts: a line of 40000 would otherwise turn
        // into -25536.
        if (line < -32768 || line > 32767 || offset > 0xFFFF) RdReject();
        l[i] = LineRecord{static_cast<std::int16_t>(line), static_cast<std::uint16_t>(offset)};
    }
}

void RdCorrTab(UnitRecord* unit) {
    std::uint32_t n = RdCount();
    CorrespondenceRecord* c = RdTable<CorrespondenceRecord>(unit, kEmitCorrespondence, n);
    for (std::uint32_t i = 0; i < n; ++i) {
        c[i].first = RdUnsigned();
        c[i].second = RdUnsigned();
        std::uint32_t third = RdUnsigned();
        if (third > 0xFFFF) RdReject();
        c[i].third = static_cast<std::uint16_t>(third);
    }
}

void RdScopeTab(UnitRecord* unit) {
    std::uint32_t n = RdCount();
    ScopeRecord* s = RdTable<ScopeRecord>(unit, kEmitScopes, n);
    for (std::uint32_t i = 0; i < n; ++i) {
        RdTypeRef(&s[i].type);
        RdSymRef(&s[i].symbol);
        s[i].kind = RdUnsigned();
        s[i].start = RdUnsigned();
        // Needs the start read just above. Unsigned arithmetic makes this the exact inverse of the
        // writer's subtraction.
        s[i].end = s[i].start + RdUnsigned();
    }
}

void RdRefTab(UnitRecord* unit) {
    std::uint32_t entries = RdCount();
    std::uint32_t positions = RdCount();
    // The two totals fix the allocation before any entry is seen: 2 entries with 4 positions
    // between them need 32 + 16 = 48 bytes. The sum is 64 bits wide because large counts would
    // wrap in 32, and it is capped because the slot's length is a signed 32-bit number.
    std::uint64_t size = 16ull * entries + 4ull * positions;
    if (size > 0x7FFFFFFF) RdReject();
    auto* table = static_cast<std::uint8_t*>(size ? UnitAllocZ(static_cast<std::int32_t>(size)) : nullptr);
    unit->emitted[kEmitReferences] = EmittedTable{table, static_cast<std::int32_t>(size)};
    std::uint64_t at = 0;
    for (std::uint32_t i = 0; i < entries; ++i) {
        if (at + kReferenceHeaderSize > size) InternalError("URW", kUrwReferencesFill);
        auto* r = reinterpret_cast<ReferenceRecord*>(table + at);
        // The entry's own slot waits for a symbol whose entry comes later: a local here would leave
        // the index chain pointing into a finished stack frame. Entries stand at multiples of 4, which
        // is all the chain's tag bit needs.
        RdSymRef(reinterpret_cast<Symbol**>(table + at));
        std::uint32_t word = RdUnsigned();
        std::uint32_t count = RdCount();
        std::int32_t value = RdSigned();
        // The word and value are read into wider locals, so they can be checked before they are
        // cut to 16 and 8 bits.
        if (word > 0xFFFF || value < 0 || value > 255) RdReject();
        r->word = static_cast<std::uint16_t>(word);
        r->value = static_cast<std::uint8_t>(value);
        r->count = count;
        at += kReferenceHeaderSize;
        // Each entry brings its own count, which may disagree with the total at the head, so the
        // fit is tested before its positions are stored.
        if (at + 4ull * count > size) InternalError("URW", kUrwReferencesFill);
        for (std::uint32_t k = 0; k < count; ++k, at += 4) {
            std::uint32_t pos = RdUnsigned();
            std::memcpy(table + at, &pos, 4);
        }
    }
    // Entries holding fewer positions than the total promised would leave a tail that later walks
    // of the table would take for more entries.
    if (at != size) InternalError("URW", kUrwReferencesFill);
}

void RdVarLocTab(UnitRecord* unit) {
    std::uint32_t units = RdCount();
    // Allocated as first units, which works for both forms because the two record types are 16
    // bytes each.
    auto* table = reinterpret_cast<std::uint8_t*>(RdTable<VarLocationRecord>(unit, kEmitVarLocations, units));
    bool longForm = imageReader.formatFlags & kImageLongVarLocations;
    for (std::uint32_t u = 0; u < units; ++u) {
        auto* v = reinterpret_cast<VarLocationRecord*>(table + u * kVarLocUnit);
        // The kind decides the entry's size: its symbol must have been read already.
        std::uint32_t index = RdUnsigned();
        v->symbol = index ? RdSymAt(index) : nullptr;
        if (index && !v->symbol) RdReject();
        // The unit's own symbol is the first the image names.
        if (!RoutineEntrySymbol(v->symbol, index == 1)) {
            std::uint32_t first = RdUnsigned();
            std::int32_t second = RdSigned();
            if (first > 0xFFFF || second < -32768 || second > 32767) RdReject();
            v->plain.first = static_cast<std::uint16_t>(first);
            v->plain.second = static_cast<std::int16_t>(second);
            continue;
        }
        // A routine's entry uses up a second unit of the count. If its first unit was the last
        // one, say u = 2 of 3, there is no place for the rest and the image is rejected.
        if (++u >= units) RdReject();
        auto* more = reinterpret_cast<VarLocationMore*>(table + u * kVarLocUnit);
        v->routine.first = RdUnsigned();
        v->routine.second = RdUnsigned();
        std::uint32_t third = RdUnsigned();
        if (third > 0xFFFF) RdReject();
        more->third = static_cast<std::uint16_t>(third);
        more->fourth = RdUnsigned();
        more->fifth = static_cast<std::int8_t>(RdUnsigned());
        if (longForm) {
            more->sixth = RdUnsigned();
            more->seventh = static_cast<std::uint8_t>(RdUnsigned());
            more->eighth = static_cast<std::int8_t>(RdSigned());
        }
    }
}

void RdSectionBlock(UnitRecord* unit) {
    std::uint32_t n = RdCount();
    SectionRecord* s = RdTable<SectionRecord>(unit, kEmitSections, n);
    for (std::uint32_t i = 0; i < n; ++i) {
        s[i].name = RdName();
        s[i].hash = HashName(s[i].name);
        s[i].attribute = RdByte();
        s[i].flags = RdUnsigned();
    }
}

void RdLinkSymBlock(UnitRecord* unit) {
    std::uint32_t n = RdCount();
    LinkSymbolRecord* l = RdTable<LinkSymbolRecord>(unit, kEmitLinkSymbols, n);
    for (std::uint32_t i = 0; i < n; ++i) {
        RdSymRef(&l[i].symbol);
        l[i].section = RdUnsigned();
        l[i].alignCode = RdByte();
        l[i].first = RdUnsigned();
        l[i].lastFixup = RdUnsigned();
        l[i].size = RdUnsigned();
        l[i].fourth = RdUnsigned();
        l[i].codeOffset = 0;
    }
}

// No count is stored for the section pairs, so the reader and WrLinkTables both rely on the length
// of sectionInfo being the same.
void RdCompState(UnitRecord* unit) {
    unit->unitDirectory = RdName();
    for (SectionLinkInfo& s : unit->sectionInfo) {
        s.address = RdRaw32();
        s.size = RdRaw32();
    }
}

}  // namespace

// The code entry is written even when it is empty, whereas line numbers are left out when their
// slot holds no data. Scopes and variable locations need $L on as well as their mask bit.
void WrCodeTables(UnitRecord* unit, std::uint32_t sectionMask) {
    if (sectionMask & kSectCode) {
        std::int32_t n = unit->emitted[kEmitCode].length;
        WrEntryRoom();
        WrByte(kTagCode);
        WrUnsigned(static_cast<std::uint32_t>(n));
        WrBlock(unit->emitted[kEmitCode].data, n);
    }
    if (sectionMask & kSectFixups) WrFixups(unit);
    if ((sectionMask & kSectLines) && unit->emitted[kEmitLines].data) WrLines(unit);
    if (sectionMask & kSectCorrespondence) WrCorrespondence(unit);
    if ((sectionMask & kSectScopes) && LocalSymbolsOn()) WrScopes(unit);
    if (sectionMask & kSectReferences) WrReferences(unit);
    if ((sectionMask & kSectVarLocations) && LocalSymbolsOn()) WrVarLocations(unit);
}

// Empty section and link-symbol tables get no entry at all, so on reading nothing is stored in
// their slots. The compile state depends on its mask bit alone.
void WrLinkTables(UnitRecord* unit, std::uint32_t sectionMask) {
    if ((sectionMask & kSectSectionBlocks) && unit->emitted[kEmitSections].length > 0) WrSections(unit);
    if ((sectionMask & kSectLinkSymbols) && unit->emitted[kEmitLinkSymbols].length > 0) WrLinkSymbols(unit);
    if (sectionMask & kSectCompState) {
        WrEntryRoom();
        WrByte(kTagCompState);
        WrString(unit->unitDirectory);
        for (const SectionLinkInfo& s : unit->sectionInfo) {
            WrRaw32(s.address);
            WrRaw32(s.size);
        }
    }
}

// The caller has already read the tag. For an unknown tag nothing further is read, so the caller
// can still try it elsewhere. Symbols named by variable locations must have been read before that
// table's entry arrives.
bool RdCodeTableEntry(UnitRecord* unit, std::uint8_t tag) {
    switch (tag) {
        case kTagCode: {
            std::uint32_t n = RdCount();
            // Every byte is overwritten by the copy, so plain UnitAlloc serves here where the
            // tables use UnitAllocZ. Empty code gets a null pointer.
            auto* bytes = static_cast<std::uint8_t*>(n ? UnitAlloc(static_cast<std::int32_t>(n)) : nullptr);
            if (n) std::memcpy(bytes, imageReader.cur, n);
            RdSkip(n);
            unit->emitted[kEmitCode] = EmittedTable{bytes, static_cast<std::int32_t>(n)};
            return true;
        }
        case kTagFixups: RdFixups(unit); return true;
        case kTagLineNumbers: RdLineNums(unit); return true;
        case kTagCorrespondence: RdCorrTab(unit); return true;
        case kTagScopes: RdScopeTab(unit); return true;
        case kTagReferences: RdRefTab(unit); return true;
        case kTagVarLocations: RdVarLocTab(unit); return true;
        case kTagSectionBlocks: RdSectionBlock(unit); return true;
        case kTagLinkSymbols: RdLinkSymBlock(unit); return true;
        case kTagCompState: RdCompState(unit); return true;
        default: return false;
    }
}
