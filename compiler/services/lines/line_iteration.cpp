#include "line_iteration.h"

#include "address_queries.h"
#include "display_names.h"
#include "enclosing_routine.h"
#include "generic_instances.h"
#include "package_fixups.h"
#include "symbol.h"
#include "type_records.h"
#include "unit.h"
#include "unit_code_tables.h"

namespace {

bool OpenGeneric(const TypeRecord* type) { return type && IsOpenInstantiatedType(type); }

// The type a constant belongs to; a constant nested in a routine belongs to the routine's type.
TypeRecord* ConstantContainer(Symbol* sym) {
    if (sym->level > 0)
        if (Symbol* routine = FindOuterProc(sym)) return ContainingTypeOf(routine);
    return ContainingTypeOf(sym);
}

bool InSection(const SectionLinkInfo& section, std::uint64_t address) {
    return address - section.address < section.size;
}

bool Wanted(const UnitRecord* unit, const Symbol* sym, const Symbol* filter) {
    if (filter) return sym == filter;
    const SectionLinkInfo& text = unit->sectionInfo[kLinkText];
    if (text.size == 0) return true;
    return InSection(text, sym->value) || InSection(unit->sectionInfo[kLinkIText], sym->value);
}

bool Covers(const LineInfo& line, std::uint32_t offset) {
    return line.offset == offset || (line.offset < offset && offset < line.nextOffset);
}

struct LineRange {
    Symbol* routine;
    std::uint32_t offset;
    LineInfo at, first, last;
    bool foundAt, foundFirst, foundLast;
};

int KeepRange(const LineInfo& line, void* data) {
    auto* r = static_cast<LineRange*>(data);
    if (!r->foundAt && Covers(line, r->offset)) {
        r->at = line;
        r->foundAt = true;
    }
    if (!r->foundFirst || line.offset < r->first.offset) r->first = line, r->foundFirst = true;
    if (!r->foundLast || line.offset > r->last.offset) r->last = line, r->foundLast = true;
    return 1;
}

}  // namespace

// A unit read from its file has its own symbol back as the routine of its body without the present
// flag a compiled routine carries: the body's lines are taken for its own all the same.
bool IsLoadedUnitBody(const UnitRecord* unit, const Symbol* sym) {
    return unit && sym && sym == unit->unitSym && (sym->kind == kSymUnit || sym->kind == kSymProc);
}

bool SymbolTakesPartInLines(Symbol* sym) {
    switch (sym->kind) {
        case kSymClassVmt: return !OpenGeneric(sym->type) && !OpenGeneric(ContainingTypeOf(sym));
        case kSymTypedConst: return !OpenGeneric(ConstantContainer(sym));
        case kSymResString:
        case kSymProc: return true;
        case kSymType: return sym->level == 0 && sym->type && !OpenGeneric(sym->type) && sym->type->typeSym == sym;
        case kSymStringPool: return !OpenGeneric(ContainingTypeOf(sym));
        default: return false;
    }
}

int IterateUnitLines(UnitRecord* unit, std::uint32_t minLine, Symbol* symbol, LineInfoVisitor visit, void* data) {
    if (!unit) return 1;
    FixupPackageUnit(unit);
    std::uint32_t count = 0;
    const LinkSymbolRecord* records = UnitLinkSymbols(unit, &count);
    const auto* table = static_cast<const LineRecord*>(unit->emitted[kEmitLines].data);
    std::int32_t n = table ? unit->emitted[kEmitLines].length / static_cast<std::int32_t>(sizeof(LineRecord)) : 0;
    std::int32_t k = 0;  // the next entry; n + 1 once the table's last line was taken
    std::int32_t line = 0;
    std::int64_t o = 0;   // code offset of the current entry, over the unit's symbols
    std::int64_t s = 0;   // where the current symbol starts
    std::int64_t r = -1;  // where the last reported line ended
    for (std::uint32_t i = 0; i < count; ++i) {
        Symbol* sym = records[i].symbol;
        // A unit's own symbol: its body is a routine's code here, whether or not it is marked present.
        const bool body = IsLoadedUnitBody(unit, sym);
        if (!sym || !(body || SymbolTakesPartInLines(sym))) continue;
        std::int64_t size = records[i].size;
        bool hasLines =
            body || ((sym->kind == kSymProc || sym->kind == kSymStringPool) && IsPresent(unit, sym) && sym->level >= 0);
        if (hasLines && n > 0) {
            for (; k < n && o < s; ++k) line += table[k].line, o += table[k].offset;
            for (; k < n && (table[k].line == 0 || table[k].offset == 0); ++k)
                line += table[k].line, o += table[k].offset;
            while (o < s + size && k <= n) {
                std::int32_t current = line;
                std::int64_t start = o - s;
                bool lastOfTable = k == n;
                if (!lastOfTable) line += table[k].line, o += table[k].offset;
                ++k;
                if (current < static_cast<std::int64_t>(minLine) || (o == r && !lastOfTable) ||
                    !Wanted(unit, sym, symbol))
                    continue;
                r = o;
                std::int64_t stop = o - s;
                if (stop - start > size) stop = start + size;
                if (lastOfTable && stop == start) stop = size;
                LineInfo info{static_cast<std::uint32_t>(current), sym, static_cast<std::uint32_t>(start),
                              static_cast<std::uint32_t>(stop)};
                if (!visit(info, data)) return 0;
            }
        }
        s += size;
    }
    return 1;
}

int ProcToLineInfoRange(UnitRecord* unit, Symbol* routine, std::uint32_t offset, LineInfo* at, LineInfo* first,
                        LineInfo* last) {
    LineRange range{routine, offset, {}, {}, {}, false, false, false};
    IterateLines(unit, 1, routine, KeepRange, &range);
    if (!range.foundAt || !range.foundFirst || !range.foundLast) return 0;
    *at = range.at;
    *first = range.first;
    *last = range.last;
    return 1;
}
