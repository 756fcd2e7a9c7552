// Resolving cref references to symbols and units.

#include "cref_resolution.h"

#include <cstring>

#include "attributes.h"
#include "cref_identifiers.h"
#include "diagnostics.h"
#include "members.h"
#include "memory.h"
#include "name_hash.h"
#include "overload_resolution.h"
#include "routine_flags.h"
#include "string_buffers.h"
#include "symbol.h"
#include "symbol_table.h"
#include "tree_nodes.h"
#include "type_records.h"
#include "unit.h"
#include "unit_list.h"
#include "unit_symbols.h"
#include "xml_doc_state.h"
#include "xml_symbol_names.h"

namespace {

constexpr std::int32_t kCrPathTextSize = 512;
constexpr std::int32_t kCrDottedNameSize = 512;

// The qualified name of the last reference resolved, cut at 511 bytes.
char pathText[kCrPathTextSize];

void CrAppendPath(void* sink, const char* piece) { StrBufAppend(static_cast<StrBuf*>(sink), piece); }

bool CrHasMemberScope(const TypeRecord* t) { return t && t->form < kFormCount && (typeDesc[t->form] & kTdStructured); }

bool CrListRoutineKind(std::uint8_t kind) {
    return kind == kSymProc || kind == kSymForwardProc || kind == kSymExternalProc || kind == kSymMethod ||
           kind == kSymConstructor || kind == kSymDestructor || kind == kSymOverloadSet;
}

// The class through which a method is reached (its class reference for a class method).
TypeRecord* CrSelfType(Symbol* routine, const TypeRecord* t) {
    if (!(t->proc.routineFlags & kProcFlagHasSelf)) return nullptr;
    if (routine->kind == kSymMethod && (t->proc.routineFlags & kProcFlagClassMethod) && t->proc.params)
        return t->proc.params->type;
    if (routine->kind == kSymMethod || routine->kind == kSymConstructor || routine->kind == kSymDestructor)
        return GetContainerType(routine);
    return nullptr;
}

// A variable of the listed type stands for the argument: it ranks each candidate's parameter by
// the type alone (no constant fits a narrower parameter) and can be passed to a var or out
// parameter as well as to a value one.
Node* CrArgumentOfType(TypeRecord* type) { return SymNode(MakeTempParam(type)); }

}  // namespace

Symbol* ReallyLookupInUnit(UnitRecord* unit, std::uint8_t hash, const char* name) {
    for (Symbol* s = unit->symTab[hash]; s; s = s->hashNext)
        if (NameCmp(s->name, name) == 0) return s;
    return nullptr;
}

Symbol* LookupCRefName(UnitRecord* unit, TypeRecord* type, const char* name) {
    std::uint8_t hash = HashName(name);
    if (CrHasMemberScope(type))
        if (Symbol* s = ObjFldLookupEx(type, hash, name, nullptr, 0)) return s;
    if (Symbol* s = ReallyLookupInUnit(unit, hash, name)) return s;
    for (Symbol* u = unit->unitSyms; u; u = u->next) {
        UnitRecord* used = u->kind == kSymUnit ? UnitOfUnitSym(u) : nullptr;
        if (!used) continue;
        Symbol* s = ReallyLookupInUnit(used, hash, name);
        if (s && s != used->unitSym) return s;
    }
    return nullptr;
}

CRefLookup ResolveCRefHead(UnitRecord* unit, TypeRecord* type, CRefScanState* scan) {
    const char* word = scan->tokenStart;
    CRefLookup result{};
    Symbol* s = LookupCRefName(unit, type, word);
    if (!s || s->kind == kSymUnit || s->kind == kSymNamespace)
        result.unit = UnitFind(word);
    else
        result.sym = s;
    // The longest dotted name of a loaded unit takes over: "A.B" of "A.B.C" when unit A.B is loaded.
    char dotted[kCrDottedNameSize];
    char* end = StrAppend(dotted, word, dotted + sizeof dotted);
    if (!end) return {};
    CRefScan(scan);
    while (scan->kind == '.') {
        CRefScanState saved = *scan;
        if (CRefScan(scan) != kCRefWord) return {};
        char* grown = StrAppend(end, ".", dotted + sizeof dotted);
        grown = StrAppend(grown, scan->tokenStart, dotted + sizeof dotted);
        if (!grown) return {};
        CRefScan(scan);
        if (UnitRecord* u = UnitFind(dotted)) {
            result = {u, nullptr};
            end = grown;
            continue;
        }
        CRefScanRestore(scan, &saved);
        break;
    }
    return result;
}

Symbol* LookupCRefMember(CRefLookup from, const char* name) {
    std::uint8_t hash = HashName(name);
    Symbol* s = from.sym;
    if (!s) {
        Symbol* hit = ReallyLookupInUnit(from.unit, hash, name);
        return hit == from.unit->unitSym ? nullptr : hit;
    }
    switch (s->kind) {
        case kSymType: return CrHasMemberScope(s->type) ? ObjFldLookupEx(s->type, hash, name, nullptr, 0) : nullptr;
        case kSymUnit: {
            UnitRecord* unit = UnitOfUnitSym(s);
            return unit ? ReallyLookupInUnit(unit, hash, name) : nullptr;
        }
        case kSymNamespace: {
            // A namespace stands for the unit of its name, when one is used.
            auto* unitSym = reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(s->value));
            if (!unitSym) return nullptr;
            if (unitSym->kind != kSymUnit) InternalError("DO", kXdNamespaceTarget);
            UnitRecord* unit = UnitOfUnitSym(unitSym);
            return unit ? ReallyLookupInUnit(unit, hash, name) : nullptr;
        }
        default:
            // Routines, variables, constants and the rest have no members a reference can name.
            return nullptr;
    }
}

CRefLookup ResolveCRefPath(UnitRecord* unit, TypeRecord* type, CRefScanState* scan) {
    CRefLookup result = ResolveCRefHead(unit, type, scan);
    if (!result.unit && !result.sym) return {};
    while (scan->kind == '.') {
        if (CRefScan(scan) != kCRefWord) return {};
        Symbol* member = LookupCRefMember(result, scan->tokenStart);
        if (!member) return {};
        result = {nullptr, member};
        CRefScan(scan);
    }
    return result;
}

Symbol* ResolveCRefSymbol(UnitRecord* unit, TypeRecord* type, CRefScanState* scan) {
    return ResolveCRefPath(unit, type, scan).sym;
}

Symbol* SelectCRefOverload(Symbol* routine, const std::vector<Symbol*>& types) {
    TypeRecord* t = DocRoutineType(routine);
    if (!t || !(t->proc.routineFlags & (kProcFlagOverload | kProcFlagAncestorOverloads))) return routine;
    std::int32_t mark = HZSize(heapZone);
    Node* arguments = nullptr;
    for (auto it = types.rbegin(); it != types.rend(); ++it)
        arguments = MakeArgNode(CrArgumentOfType((*it)->type), arguments);
    constexpr std::uint32_t kFlags = kResolveQuiet | kResolveSameResult | kResolveNoConversions | kResolveNoImport;
    Symbol* chosen = ResolveOverloadEx2(routine, static_cast<std::int32_t>(types.size()), arguments,
                                        CrSelfType(routine, t), nullptr, kFlags, nullptr, nullptr);
    HZShrink(heapZone, mark);
    return chosen;
}

const char* ResolveCRef(char* text, Symbol** sym) {
    *sym = nullptr;
    if (text[0] && text[1] == ':') return text;
    for (char* p = text; *p; ++p)
        if (*p == '|') *p = '.';
    UnitRecord* unit = xmlDocState.thisUnit;
    TypeRecord* type = xmlDocState.thisType;
    CRefScanState scan;
    CRefScanCreate(&scan, text);
    // The parameter list after "(": type paths separated by ",", up to ")".
    auto readList = [&](std::vector<Symbol*>* types) {
        if (CRefScan(&scan) == ')') return CRefScan(&scan), true;
        for (;;) {
            if (scan.kind != kCRefWord) return false;
            Symbol* listed = ResolveCRefSymbol(unit, type, &scan);
            if (!listed || listed->kind != kSymType) return false;
            types->push_back(listed);
            if (scan.kind == ')') return CRefScan(&scan), true;
            if (scan.kind != ',') return false;
            CRefScan(&scan);
        }
    };
    const char* resolved = nullptr;
    CRefLookup path{};
    if (unit && scan.kind == kCRefWord) path = ResolveCRefPath(unit, type, &scan);
    Symbol* target = path.sym;
    bool ok = path.sym || path.unit;
    if (ok && scan.kind == '(') {
        // The list is read whatever the symbol is.
        std::vector<Symbol*> types;
        ok = readList(&types) && target && CrListRoutineKind(target->kind) && scan.kind == kCRefEnd;
        if (ok) target = SelectCRefOverload(target, types);
        ok = ok && target;
    } else {
        ok = ok && scan.kind == kCRefEnd;
    }
    if (ok) {
        StrBuf sb;
        StrBufInitTemp(&sb, nullptr, pathText, kCrPathTextSize);
        if (target) {
            CollectSymbolPath(target, &sb, CrAppendPath);
            *sym = target;
        } else {
            StrBufAppend(&sb, "N:");
            StrBufAppend(&sb, DocUnitName(path.unit));
        }
        resolved = pathText;
    }
    CRefScanDestroy(&scan);
    return resolved;
}
