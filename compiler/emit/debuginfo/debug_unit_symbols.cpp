#include "debug_unit_symbols.h"

#include <cstring>
#include <string>

#include "address_queries.h"
#include "debug_info_errors.h"
#include "debug_line_numbers.h"
#include "debug_names.h"
#include "debug_symbol_records.h"
#include "debug_type_slots.h"
#include "debug_type_table.h"
#include "diagnostics.h"
#include "generic_instances.h"
#include "header_symbols.h"
#include "lookup_services.h"
#include "message_ids.h"
#include "needed_symbols.h"
#include "options.h"
#include "real_formats.h"
#include "routine_flags.h"
#include "symbol.h"
#include "symbol_table.h"
#include "type_records.h"
#include "unit.h"
#include "unit_code_tables.h"
#include "unit_symbols.h"

bool dbObjectForm = false;
std::vector<DebugObjFixup> dbSymFixupList;

namespace {

constexpr std::uint8_t kStorageFlags = 0x18;  // held in a register or given storage
constexpr std::uint8_t kRegisterMask = 0x28;  // held in a register, its address taken
constexpr std::uint8_t kInRegister = 0x08;
constexpr std::uint8_t kHasStorage = 0x10;
constexpr std::uint8_t kNestedRoutine = 0x80;
constexpr std::uint16_t kNoRegister = 0xFFFF;
// The procedure and data records' address fields, from the record's start.
constexpr std::uint32_t kProcAddressField = 28;
constexpr std::uint32_t kDataAddressField = 4;
// The object-output bit that asks for link names of every routine.
constexpr std::uint8_t kObjAllLinkNames = 0x08;

std::vector<std::pair<Symbol*, std::uint64_t>> scribble;

bool LocalSymbolsOn() { return compOptions.switches['L' - 'A'] != 0; }

bool IsRoutineBody(const Symbol* s) { return s->type && s->type->form == kFormProcedure; }

bool OpenGenericType(const TypeRecord* t) { return t && (DebugIsOpenGeneric(t) || IsOpenInstantiatedType(t)); }

// What one unit's walk carries from record to record.
struct Walk {
    UnitRecord* unit;
    DebugBases bases;
    DebugBytes* out;
    std::int32_t counter = 0;
    const ScopeRecord* firstScope = nullptr;
    const ScopeRecord* curScope = nullptr;
    const ScopeRecord* endScope = nullptr;
    Symbol* lastTopRoutine = nullptr;
    std::uint16_t routinesWithLines = 0;
};

// In the object form an address field is left 0 and named by a fixup entry; a negative address
// stands for a virtual definition whose number goes into the segment field.
std::uint32_t AddressField(const Symbol* sym, std::uint32_t base, std::uint16_t* segment) {
    auto address = static_cast<std::int64_t>(static_cast<std::int32_t>(sym->value));
    if (!dbObjectForm) return static_cast<std::uint32_t>(sym->value) - base;
    if (address < 0) *segment = static_cast<std::uint16_t>(-address);
    return 0;
}

void NoteFixup(std::uint32_t fieldOffset, Symbol* sym) {
    if (dbObjectForm) dbSymFixupList.push_back({fieldOffset, kDbgObjFixupKind, sym});
}

bool WholeRegister(const Symbol* s) {
    const TypeRecord* t = s->type;
    if (!t) return true;
    return (s->kind != kSymVar && s->kind != kSymValParam) || t->size == 4 || t->size < 0 || t->form > kFormReal;
}

std::vector<std::uint8_t> ConstantBytes(Symbol* s, bool* ordinal) {
    std::vector<std::uint8_t> bytes;
    TypeRecord* t = s->type;
    *ordinal = !t || t->form <= kFormProcedure;
    if (*ordinal) {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(s->value >> (8 * i)));
        return bytes;
    }
    const auto* stored = reinterpret_cast<const std::uint8_t*>(static_cast<std::uintptr_t>(s->value));
    if (t->form == kFormReal) {
        long double v = 0;
        if (stored) std::memcpy(&v, stored, 10);
        std::uint8_t converted[16] = {};
        // What the conversion wrote stays in the record, as the compiler would store it.
        if (ConvertReal(t, v, converted)) Error(kMsgConstOverflow);
        bytes.assign(converted, converted + (t->size > 0 && t->size <= 16 ? t->size : 10));
        return bytes;
    }
    if (!stored) return bytes;
    std::int32_t size = t->form == kFormShortString ? 1 + stored[0] : t->size;
    if (size > 0) bytes.assign(stored, stored + size);
    return bytes;
}

void GenLocalSymbols(Walk& w, Symbol* list, std::uint32_t selection, std::int32_t staticLink,
                     const VarLocationRecord* block) {
    if (!LocalSymbolsOn()) return;
    DebugBytes& out = *w.out;
    if (staticLink) PutStaticLink(out, staticLink);
    for (Symbol* s = list; s; s = s->next) {
        bool madeName = static_cast<unsigned char>(s->name[0]) <= '9';
        if (madeName && s->kind != kSymVar) continue;
        if (w.unit == sysinitUnit && s->level == 0 && s->kind == kSymVar) {
            if (std::strcmp(s->name, "ImageBase") == 0 || std::strcmp(s->name, "__ImageBase") == 0) continue;
            if (std::strcmp(s->name, "TlsLast") == 0) {
                if ((selection & kDbgSelectData) && (s->flags & kStorageFlags)) {
                    std::vector<std::uint8_t> value;
                    for (int i = 0; i < 4; ++i) value.push_back(static_cast<std::uint8_t>(s->value >> (8 * i)));
                    PutConstant(out, kDbgTypeUInt32, (s->flags & kSymFlagInterface) != 0, GenSymName(s), value, true);
                }
                continue;
            }
        }
        switch (s->kind) {
            case kSymVar:
            case kSymValParam:
            case kSymVarParam:
            case kSymResult:
            case kSymClassVarStorage:
            case kSymTypedConst: {
                if (!(selection & (kDbgSelectFrame | kDbgSelectData)) || !(s->flags & kStorageFlags)) break;
                if (std::strcmp(s->name, "-") <= 0 && std::strcmp(s->name, "$ClassInitFlag") != 0) break;
                std::uint32_t type = s->type ? GenType(s->type) : kDbgTypeNone;
                if (s->kind == kSymVarParam || s->kind == kSymResult || (s->type && s->type->size < 0))
                    type = VarTypeOfType(type);
                std::uint32_t name = madeName ? GenTempName(&w.counter) : GenSymName(s);
                if ((s->flags & kRegisterMask) == kInRegister) {
                    if (!(selection & kDbgSelectFrame)) break;
                    auto code = static_cast<std::uint8_t>(s->value);
                    std::uint32_t at = PutRegisterVariable(
                        out, type, DebugRegisterNumber(code, WholeRegister(s), s->type ? s->type->size : 4), name);
                    RecordScribble(s);
                    s->value = at;
                    if (block) {
                        std::vector<DebugRegisterRange> ranges = GenOptVar(block, s);
                        if (!ranges.empty()) {
                            PutRegisterRanges(out, ranges);
                            // Where the variable lives is in the ranges; the record names no register.
                            out.Patch16(at + 8, 0);
                        }
                    }
                } else if (((s->flags & kHasStorage) && s->level == 0) || s->kind == kSymTypedConst ||
                           s->kind == kSymClassVarStorage) {
                    if (!(selection & kDbgSelectData)) break;
                    bool typed = s->kind == kSymTypedConst;
                    std::uint16_t segment = typed ? debugSegments.data : debugSegments.bss;
                    std::uint32_t offset = AddressField(s, typed ? w.bases.data : w.bases.bss, &segment);
                    std::uint32_t at = PutData(out, (s->flags & kSymFlagInterface) != 0, offset, segment, type, name);
                    NoteFixup(at + kDataAddressField, s);
                } else if (s->flags & kHasStorage) {
                    if (!(selection & kDbgSelectFrame)) break;
                    std::uint32_t at = PutFrameVariable(out, static_cast<std::int32_t>(s->value), type, name);
                    RecordScribble(s);
                    s->value = at;
                }
                break;
            }
            case kSymConst: {
                if (!(selection & kDbgSelectData)) break;
                bool ordinal = false;
                std::vector<std::uint8_t> value = ConstantBytes(s, &ordinal);
                PutConstant(out, s->type ? GenType(s->type) : kDbgTypeNone, (s->flags & kSymFlagInterface) != 0,
                            GenSymName(s), value, ordinal);
                break;
            }
            case kSymType: {
                bool isPublic = (s->flags & kSymFlagInterface) != 0;
                if (!((selection & kDbgSelectTypes) || ((selection & kDbgSelectPublicTypes) && isPublic))) break;
                if (!s->type || OpenGenericType(s->type) || IsSpecialSymEx(w.unit, s, kDbgSpecialTypeKinds)) break;
                PutTypeName(out, GenType(s->type), isPublic, GenSymName(s));
                break;
            }
            default: break;
        }
    }
}

// The code position (from the routine's start) where the routine's line walk reaches the line.
std::uint32_t PositionOfLine(const UnitRecord* unit, const DebugProcLines& p, std::int64_t wanted, bool past) {
    const auto* table = static_cast<const LineRecord*>(unit->emitted[kEmitLines].data);
    std::int64_t line = p.startLine;
    std::uint32_t o = p.start;
    // The walk starts where the routine's entries start; entries are {line delta, code length}.
    std::uint32_t startPos = p.start;
    for (std::int32_t k = p.startIndex; k < p.endIndex; ++k) {
        if (past ? line > wanted : line >= wanted) return o - startPos;
        line += table[k].line;
        o += table[k].offset;
    }
    return (past ? line > wanted : line >= wanted) ? o - startPos : p.end - startPos;
}

std::string WithTempName(Walk& w, Symbol* temp) {
    if (static_cast<unsigned char>(temp->name[0]) <= '@') {
        char text[24];
        std::snprintf(text, sizeof text, "$%ld", static_cast<long>(++w.counter));
        return text;
    }
    UnitRecord* owner = GetUnitOf(temp);
    if (temp->level < 0 || (owner && owner != w.unit)) {
        for (Symbol* ref = w.unit->unitSyms; ref; ref = ref->next) {
            UnitRecord* used = ref->kind == kSymUnit ? UnitOfUnitSym(ref) : nullptr;
            if (used && (used == owner || InImportList(temp, ref)))
                return std::string(DeclaredUnitName(used)) + "." + temp->name;
        }
        InternalError(kDbgTag, kDbgWithUnitUnknown);
    }
    return temp->name;
}

void GenWithScopes(Walk& w, const DebugProcLines& p, std::uint32_t procedureOffset) {
    // The main block comes first in the unit's list but last in its code: every routine looks at
    // the whole table from its start.
    w.curScope = w.firstScope;
    while (w.curScope < w.endScope &&
           (!w.curScope->symbol || w.curScope->end < static_cast<std::uint32_t>(p.startLine)))
        ++w.curScope;
    struct Taken {
        const ScopeRecord* scope;
        std::uint32_t offset;
    };
    std::vector<Taken> taken;
    for (; w.curScope < w.endScope && w.curScope->symbol && w.curScope->end < static_cast<std::uint32_t>(p.endLine);
         ++w.curScope) {
        const ScopeRecord* s = w.curScope;
        std::uint32_t start = PositionOfLine(w.unit, p, s->start, false);
        std::uint32_t end = PositionOfLine(w.unit, p, s->end, true);
        std::uint32_t parent = procedureOffset;
        for (auto t = taken.rbegin(); t != taken.rend(); ++t)
            if (t->scope->start <= s->start && s->end <= t->scope->end) {
                parent = t->offset;
                break;
            }
        DebugWithScope record;
        record.parent = parent;
        record.length = end > start ? end - start : 0;
        record.start = start;
        record.segment = debugSegments.code;
        record.type = s->type ? GenType(s->type) : kDbgTypeNone;
        record.name = GenName(WithTempName(w, s->symbol).c_str());
        record.frameOffset = static_cast<std::int32_t>(s->kind);
        taken.push_back({s, PutWithScope(*w.out, record)});
    }
}

bool TakesProcedure(const Symbol* s, std::int32_t depth, UnitRecord* unit) {
    return s->kind == kSymProc && s->level == depth && IsPresent(unit, s) && IsRoutineBody(s) &&
           !OpenGenericType(s->type) && static_cast<unsigned char>(s->name[0]) >= '0';
}

void GenLocalProcs(Walk& w, Symbol* list, std::int32_t depth, std::uint32_t parent) {
    std::uint32_t previous = 0;  // the last procedure record of this list, whose next field waits
    for (Symbol* s = list; s; s = s->next) {
        if (s->level < 0 || (s->level == 0 && s->kind == kSymConst)) continue;
        if (s->level < depth) break;
        if (!TakesProcedure(s, depth, w.unit)) continue;
        const DebugProcLines* lines = ProcLinesOf(s);
        static const DebugProcLines kNoLines;
        const DebugProcLines& p = lines ? *lines : kNoLines;
        if (lines) ++w.routinesWithLines;
        if (lines && lines->varLocations && lines->routine != s) InternalError(kDbgTag, kDbgProcLinesMismatch);
        DebugProcedure record{};
        record.global = (compOptions.objOutput & kObjAllLinkNames) || (s->flags & kSymFlagInterface);
        record.parent = parent;
        record.codeLength = p.end - p.start;
        record.bodyStart = p.prologue;
        record.bodyEnd = p.epilogue > record.codeLength ? record.codeLength : record.codeLength - p.epilogue;
        record.segment = debugSegments.code;
        record.offset = AddressField(s, w.bases.code, &record.segment);
        record.type = GenType(s->type);
        record.name = GenSymName(s);
        if (record.global) record.linkName = DebugLinkName(s);
        std::uint32_t at = PutProcedure(*w.out, record);
        NoteFixup(at + kProcAddressField, s);
        if (previous && !dbObjectForm) w.out->Patch32(previous + kDbgProcNextField, at);
        previous = at;
        GenLocalSymbols(w, s->type->proc.params,
                        kDbgSelectFrame | kDbgSelectData | kDbgSelectTypes | kDbgSelectPublicTypes, StaticLinkOff(s),
                        p.varLocations);
        // The main block's register variables are listed in the last routine's scope.
        if (s == w.lastTopRoutine) GenLocalSymbols(w, UnitSymbolList(w.unit), kDbgSelectFrame, 0, p.varLocations);
        if (lines) GenWithScopes(w, p, at);
        std::uint32_t end = PutEndOfScope(*w.out);
        w.out->Patch32(at + kDbgProcEndField, end);
        if (!dbObjectForm) w.out->Patch32(at + kDbgProcNextField, w.out->Offset());
        GenLocalProcs(w, s->type->proc.params, depth + 1, at);
        const DebugProcLines* after = ProcLinesOf(s);
        if (after && after->varLocations && after->routine != s) InternalError(kDbgTag, kDbgProcLinesAfterNested);
    }
    // The last top-level procedure names no successor.
    if (depth == 0 && previous) w.out->Patch32(previous + kDbgProcNextField, 0);
}

}  // namespace

void InitDebugInfoScribble() { scribble.clear(); }

void RecordScribble(Symbol* sym) {
    for (const auto& [s, v] : scribble)
        if (s == sym) return;
    scribble.emplace_back(sym, sym->value);
}

void ShutdownDebugInfoScribble() {
    for (auto it = scribble.rbegin(); it != scribble.rend(); ++it) it->first->value = it->second;
    scribble.clear();
}

std::int32_t StaticLinkOff(Symbol* routine) {
    if (routine->level <= 0 || !(routine->flags & kNestedRoutine) || !IsRoutineBody(routine)) return 0;
    std::int32_t registers = routine->type->proc.callConv == kCallRegister ? 3 : 0;
    std::int32_t offset = 8;
    for (Symbol* p = routine->type->proc.params; p; p = p->next) {
        if (p->kind < kSymValParam || p->kind > kSymResult) break;
        const TypeRecord* t = p->type;
        bool noRegister =
            p->kind == kSymValParam && t &&
            (t->form == kFormReal || (t->form == kFormProcedure && (t->proc.routineFlags & kProcFlagOfObject)));
        if (noRegister)
            offset += (t->size + 3) / 4 * 4;
        else if (registers > 0)
            --registers;
        else
            offset += 4;
    }
    return offset;
}

std::vector<DebugRegisterRange> GenOptVar(const VarLocationRecord* block, const Symbol* sym) {
    std::vector<DebugRegisterRange> ranges;
    if (!block) return ranges;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(block);
    std::uint32_t length = block->routine.first;
    bool open = false;
    for (std::uint32_t at = kDbgVarLocHeaderBytes; at + kDbgVarLocItemBytes <= length; at += kDbgVarLocItemBytes) {
        const auto* e = reinterpret_cast<const VarLocationRecord*>(bytes + at);
        if (e->symbol != sym) continue;
        std::uint32_t position = e->plain.first;
        if (open) {
            ranges.back().length = position - ranges.back().position;
            open = false;
        }
        auto code = static_cast<std::uint16_t>(e->plain.second);
        if (code != kNoRegister) {
            ranges.push_back({position, 0,
                              DebugRegisterNumber(static_cast<std::uint8_t>(code & 7), WholeRegister(sym),
                                                  sym->type ? sym->type->size : 4)});
            open = true;
        }
    }
    return ranges;
}

void BuildUnitSymbols(UnitRecord* unit, const DebugBases& bases, bool withBases, DebugSymbolsContent* c) {
    const auto scopeBytes = static_cast<std::uint32_t>(unit->emitted[kEmitScopes].length);
    if (scopeBytes % sizeof(ScopeRecord) != 0) InternalError(kDbgTag, kDbgScopeTableSize);
    c->searchRecord = withBases && !dbObjectForm;
    std::uint32_t first = DebugFirstSymbolOffset(c->searchRecord);
    c->procedures = DebugBytes(first);
    Walk w{unit, bases, &c->procedures};
    const auto* scopes = static_cast<const ScopeRecord*>(unit->emitted[kEmitScopes].data);
    w.firstScope = scopes;
    w.curScope = scopes;
    w.endScope = scopes ? scopes + scopeBytes / sizeof(ScopeRecord) : nullptr;
    Symbol* list = UnitSymbolList(unit);
    if (withBases) {
        for (Symbol* s = list; s; s = s->next)
            if (TakesProcedure(s, 0, unit)) w.lastTopRoutine = s;
        GenLocalProcs(w, list, 0, 0);
    }
    c->routinesWithLines = w.routinesWithLines;
    c->unitLevel = DebugBytes(first + c->procedures.Size());
    w.out = &c->unitLevel;
    GenLocalSymbols(w, list,
                    withBases ? kDbgSelectData | kDbgSelectTypes | kDbgSelectPublicTypes : kDbgSelectPublicTypes, 0,
                    nullptr);
    for (Symbol* s = list; s; s = s->next)
        if (s->kind == kSymType && (s->flags & kSymFlagInterface) && s->type && !OpenGenericType(s->type))
            GenType(s->type);
    c->unitName = GenUnitName(DeclaredUnitName(unit));
    for (Symbol* ref = unit->unitSyms; ref; ref = ref->next) {
        UnitRecord* used = ref->kind == kSymUnit ? UnitOfUnitSym(ref) : nullptr;
        if (!used || used == unit) continue;
        c->uses.push_back(GenUnitName(DeclaredUnitName(used)));
        c->usingNames.push_back(GenUnitName(DeclaredUnitName(used)));
    }
}

std::uint32_t GenSymbols(UnitRecord* unit, const DebugBases& bases) {
    DebugSymbolsContent content;
    BuildUnitSymbols(unit, bases, true, &content);
    return WriteSymbolsSubsection(content);
}

std::uint32_t GenTypeSymbols(UnitRecord* unit) {
    DebugSymbolsContent content;
    BuildUnitSymbols(unit, DebugBases{}, false, &content);
    return WriteSymbolsSubsection(content);
}
