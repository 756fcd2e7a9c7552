// Procedural and method-reference types, and routine symbols made by the compiler.

#include "procedural_types.h"

#include "diagnostics.h"
#include "directive_words.h"
#include "error_recovery.h"
#include "formal_parameters.h"
#include "name_hash.h"
#include "overload_sets.h"
#include "routine_directives.h"
#include "routine_flags.h"
#include "scanner.h"
#include "scanner_state.h"
#include "self_and_result.h"
#include "symbol.h"
#include "symbol_table.h"
#include "system_imports.h"
#include "token_snapshots.h"
#include "type_declarations.h"
#include "type_records.h"
#include "type_section_items.h"

namespace {

constexpr std::int32_t kMsgProcedureOrFunctionExpected = ErrId(204);  // E2122

bool IsConventionWord() {
    if (token.code != tIdent || token.noKeywordScan) return false;
    switch (GetCurrentDirective()) {
        case kDirCdecl:
        case kDirFar:
        case kDirNear:
        case kDirPascal:
        case kDirRegister:
        case kDirSafecall:
        case kDirStdcall:
        case kDirWinapi: return true;
        default: return false;
    }
}

#ifdef QX_TARGET_X86
constexpr std::int32_t kMethodPointerSize = 8;
#else
constexpr std::int32_t kMethodPointerSize = 16;
#endif

// Interface flags a method-reference interface does not take over from its ancestor.
constexpr std::uint8_t kIntfNotInherited = 0x21;

TypeRecord* ProceduralHook(std::uint32_t flags) { return ProcFuncClosureType(flags, nullptr); }

}  // namespace

TypeRecord* ProcFuncClosureType(std::uint32_t flags, Symbol* genericParams) {
    Scan();
    TypeRecord* t = FormalParList(flags, nullptr);
    if (genericParams) t->gen.typeParams = genericParams;
    if (token.code == tOf) {
        Scan();
        if (token.code == tObject) {
            Scan();
            t->proc.routineFlags |= kProcFlagOfObject;
        } else {
            Skip(tObject, cSemicolon | cIdent);
        }
        SetTypeSizeAndAlignCode(t, kMethodPointerSize, 3);
        if (token.code == tIdent) ParseDirectives(nullptr, t);
    }
    if (token.code == tSemicolon) {
        TokenSnapshot* semicolon = GetToken();
        Scan();
        if (IsConventionWord()) {
            DisposeToken(semicolon);
            ParseDirectives(nullptr, t);
        } else {
            // The ";" goes back to the caller and the token read after it is pushed back, not read
            // again from behind the ";": reading past a line end may have moved the reader to its
            // next window, and the text behind the ";" is then gone or overwritten.
            TokenSnapshot* next = GetToken();
            RestoreToken(semicolon);
            DisposeToken(semicolon);
            PushBackPrefetchedTokenList(next);
        }
    }
    EnterTypeSectionItem(t, nullptr, scannerState.line, 0);
    return t;
}

TypeRecord* ParseMethRefType(Symbol* typeSym, Symbol* genericParams) {
    if (token.code != tProcedure && token.code != tFunction) {
        Error(kMsgProcedureOrFunctionExpected);
        SkipTo(0, cSemicolon);
        if (typeSym) typeSym->type = errorType;
        return errorType;
    }
    TypeRecord* intf = NewInterfaceType(typeSym);
    EnterTypeSectionItem(intf, typeSym ? typeSym->name : nullptr, scannerState.line, 0);
    if (genericParams) intf->gen.typeParams = genericParams;
    intf->st.intf.intfFlags |= kIntfMethodReference;
    if (Symbol* base = ImportFromSystem(HashName("IInterface"), "IInterface")) {
        TypeRecord* ancestor = base->type;
        if (ancestor && ancestor->form == kFormInterface) {
            intf->st.ancestor = ancestor;
            intf->st.virtualCount = ancestor->st.virtualCount;
            intf->st.intf.intfFlags |= ancestor->st.intf.intfFlags & ~kIntfNotInherited;
        }
    }
    if (typeSym) typeSym->type = intf;

    std::uint32_t flags = token.code == tFunction ? std::uint32_t(kProcFlagFunction) : 0u;
    std::int32_t line = scannerState.line;
    Symbol* invoke = MakeFieldOrMethodEx(HashName("Invoke"), "Invoke", 0);
    invoke->kind = kSymMethod;
    invoke->memberFlags = kVisPublic;
    Scan();
    TypeRecord* rt = FormalParList(flags, nullptr);
    if (genericParams) rt->gen.typeParams = genericParams;
    rt->proc.routineFlags |= kProcFlagMethodReference | kProcFlagAbstract | kProcFlagMethod;
    rt->outerType = intf;
    invoke->type = rt;
    invoke->flags = 64;  // virtual
    invoke->slot = intf->st.virtualCount++;
    MakeSelf(intf, rt);
    EnterMethod(intf, invoke, line);
    return intf;
}

Symbol* MakeProcSym(const char* name) {
    Symbol* s = SymEnterEx(HashName(name), name, 0);
    s->kind = kSymProc;
    s->flags = 64;
    s->memberFlags = 0;
    s->type = NewProcedureType();
    return s;
}

Symbol* MakeProcSymHashOnly(const char* name) {
    Symbol* s = ProcEnter(HashName(name), name, 0);
    s->kind = kSymProc;
    s->flags = 64;
    s->memberFlags = 0;
    s->type = NewProcedureType();
    return s;
}

void InstallProceduralTypeParser() { structuredTypeParsers.procedural = ProceduralHook; }
