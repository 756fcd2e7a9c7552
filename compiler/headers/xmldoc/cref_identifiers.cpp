// Documentation identifiers and qualified names of symbols.

#include "cref_identifiers.h"

#include <cstdio>

#include "attributes.h"
#include "browser_containing_unit.h"
#include "browser_import_entries.h"
#include "generic_names.h"
#include "memory.h"
#include "routine_flags.h"
#include "symbol.h"
#include "type_records.h"
#include "unit.h"
#include "unit_symbols.h"
#include "xml_symbol_names.h"

namespace {

void CiAppendString(void* sink, const char* piece) { static_cast<std::string*>(sink)->append(piece); }

bool CiCompilerMade(const Symbol* s) { return static_cast<unsigned char>(s->name[0]) <= 64; }

// The prefix of a symbol's identifier; null for the kinds written "!:" alone.
const char* CiPrefix(const Symbol* sym) {
    switch (sym->kind) {
        case kSymVar:
        case kSymValParam:
        case kSymVarParam:
        case kSymResult:
        case kSymAbsolute:
        case kSymThreadVar:
        case kSymClassVarStorage:
        case kSymConst:
        case kSymField:
        case kSymClassVar:
        case kSymResString:
        case kSymStringPool: return "F:";
        case kSymProc:
        case kSymForwardProc:
        case kSymExternalProc:
        case kSymStdProc:
        case kSymMethod:
        case kSymConstructor:
        case kSymDestructor:
        case kSymOverloadSet: return "M:";
        case kSymProperty: {
            TypeRecord* t = DocRoutineType(sym);
            return t && (t->proc.routineFlags & kProcFlagOfObject) ? "E:" : "P:";
        }
        case kSymType: return "T:";
        case kSymUnit:
        case kSymNamespace: return "N:";
        default: return nullptr;
    }
}

}  // namespace

void OutCRefSym(std::string& out, Symbol* sym, const char* path) {
    const char* prefix = CiPrefix(sym);
    if (!prefix) {
        out += "!:";
        return;
    }
    out.append(prefix).append(path);
    if (prefix[0] != 'M') return;
    if (sym->kind == kSymConstructor) out += "#ctor";
    if (sym->kind == kSymDestructor) out += "Dispose";
    OutParameterList(out, sym);
}

void OutParameterList(std::string& out, Symbol* routine) {
    TypeRecord* t = DocRoutineType(routine);
    if (!t) return;
    Symbol* p = t->proc.params;
    if ((t->proc.routineFlags & kProcFlagHasSelf) && p) p = p->next;
    bool first = true;
    for (; p && (p->kind == kSymValParam || p->kind == kSymVarParam); p = p->next) {
        if (CiCompilerMade(p)) continue;
        out += first ? '(' : ',';
        first = false;
        OutParameter(out, p);
    }
    if (!first) out += ')';
}

void OutParameter(std::string& out, Symbol* param) {
    OutType(out, param->type);
    if (param->kind == kSymVarParam) out += '@';
}

void OutType(std::string& out, TypeRecord* type) {
    if (type && type->typeSym) return OutQualifiedSymbol(out, type->typeSym);
    if (!type || type->form == kFormUntyped) {
        out += "System.Void";
    } else if (type->form == kFormPointer) {
        OutType(out, type->ptr.baseType);
        out += '*';
    } else if (type->form == kFormDynArray) {
        OutType(out, type->dyn.arrayType ? type->dyn.arrayType->arr.elementType : nullptr);
        out += "[]";
    } else if (type->form == kFormArray) {
        OutType(out, type->arr.elementType);
        out += "[]";
    } else {
        char text[16];
        std::snprintf(text, sizeof text, "?\?\?(%d)", type->form);
        out += text;
    }
}

void CollectSymbolPath(Symbol* sym, void* sink, PathAppend append) {
    if (UnitRecord* home = FindHomeUnit(sym)) {
        append(sink, DocUnitName(home));
        append(sink, ".");
    }
    auto plain = [&](const char* name) {
        if (name[0] == '.' || name[0] == '{') name = SkipSymbolPrefix(name, sink, append);
        append(sink, name);
    };
    if (TypeRecord* container = GetContainerType(sym)) {
        if (container->typeSym)
            plain(container->typeSym->name);
        else
            append(sink, "???");
        append(sink, ".");
        append(sink, sym->name);
    } else {
        plain(sym->name);
    }
}

void OutQualifiedSymbol(std::string& out, Symbol* sym) { CollectSymbolPath(sym, &out, CiAppendString); }

const char* SkipSymbolPrefix(const char* name, void* sink, PathAppend append) {
    if (*name == '.') {
        append(sink, ".");
        ++name;
    }
    if (*name == '{') name = SkipUnitNameOfInstantiatedType(name);
    return name;
}

UnitRecord* FindHomeUnit(Symbol* sym) {
    Symbol* declared = SymbolBehindImport(sym);
    if (!HZFindPtr(declared)) return nullptr;
    UnitRecord* unit = BrowserContainingUnit(declared);
    if (declared->level >= 0 || declared->kind == kSymUnit || declared->kind == kSymNamespace) return unit;
    // An import entry that keeps no link to its symbol (a constant's holds its value): the unit
    // symbol whose import list holds it names the unit it comes from.
    for (Symbol* u = unit->unitSyms; u; u = u->next)
        if (u->kind == kSymUnit && UnitOfUnitSym(u) && InImportList(declared, u)) return UnitOfUnitSym(u);
    return unit;
}

const char* DocUnitName(const UnitRecord* unit) { return unit->unitSym ? unit->unitSym->name : unit->name; }

char* StrAppend(char* dst, const char* src, const char* end) {
    if (!dst) return nullptr;
    while (dst < end) {
        if ((*dst = *src++) == '\0') return dst;
        ++dst;
    }
    dst[-1] = '\0';
    return nullptr;
}
