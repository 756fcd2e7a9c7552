// External routines: the external clause, library lists and import entries, the stubs and
// delay-load thunks requested from the code emitter, and the constant readers of the clause.

#include "external_routines.h"

#include <cstring>

#include "code_pages.h"
#include "constant_expressions.h"
#include "constant_values.h"
#include "diagnostics.h"
#include "directive_messages.h"
#include "directive_words.h"
#include "forward_lists.h"
#include "memory.h"
#include "multibyte_text.h"
#include "name_hash.h"
#include "scanner.h"
#include "scanner_state.h"
#include "symbol.h"
#include "symbol_table.h"
#include "tree_nodes.h"
#include "type_compatibility.h"
#include "type_records.h"
#include "unit.h"
#include "message_ids.h"

ImportCodeServices importCodeServices{};
ImportCodeRequest importCodeRequests[kImportCodeRequestMax];
std::int32_t importCodeRequestCount = 0;

namespace {

constexpr int kWarnSymbolDeprecated = 0;  // x1000

constexpr const char* kThunkPrefix = "$thunk_";

void Record(ImportCodeKind kind, Symbol* routine, Symbol* entry, std::int32_t length) {
    if (importCodeRequestCount >= kImportCodeRequestMax) return;
    importCodeRequests[importCodeRequestCount++] = {kind, routine, entry, length};
}

Symbol* NewNamedSymbol(std::uint8_t kind, const char* name) {
    std::int32_t len = static_cast<std::int32_t>(std::strlen(name));
    Symbol* s = SymUnitAlloc(kSymFixedSize + len + 1);
    std::memset(s, 0, kSymFixedSize);
    s->kind = kind;
    std::memcpy(s->name, name, static_cast<std::size_t>(len) + 1);
    return s;
}

// A routine made by the compiler for imports: kind 10, a fresh routine type, entered into the
// unit scope and marked as declared external.
Symbol* NewImportRoutine(const char* name) {
    Symbol* s = ProcEnterInUnitScope(HashName(name), name);
    s->kind = kSymProc;
    s->type = NewProcedureType();
    s->memberFlags |= kMemberExternal;
    return s;
}

bool IsThunkEntry(const Symbol* s) { return s && std::strncmp(s->name, kThunkPrefix, 7) == 0; }

bool IsDirectiveWord(int code) { return token.code == tIdent && GetCurrentDirective() == code; }

}  // namespace

Symbol** GetExternalDeclListPtr(UnitRecord* unit, bool delayed) {
    return delayed ? &unit->delayedLibraries : &unit->libraries;
}

Symbol* GetExternalDeclList(UnitRecord* unit, bool delayed) { return *GetExternalDeclListPtr(unit, delayed); }

Symbol* MakeImportSym(Symbol* library, Symbol* routine, const char* name) {
    Symbol* entry = NewNamedSymbol(kSymClassVarStorage, name);
    entry->flags = 0x02;
    entry->next = library->symLink;
    library->symLink = entry;
    if (routine) routine->value = reinterpret_cast<std::uintptr_t>(entry);
    return entry;
}

Symbol* MakeExtDeclList(UnitRecord* unit, const char* name, bool delayed) {
    Symbol** list = GetExternalDeclListPtr(unit, delayed);
    Symbol* library = NewNamedSymbol(kSymUnit, name);
    library->next = *list;
    *list = library;
    if (delayed) {
        Symbol* loader = NewImportRoutine(name);
        Symbol* own = MakeImportSym(library, loader, name);
        own->hashNext = loader;
    }
    return library;
}

Symbol* MakeDllSym(UnitRecord* unit, const char* name) { return MakeExtDeclList(unit, name, false); }

Symbol* GetDllSym(const char* name, bool delayed) {
    UnitRecord* unit = symtabState.curUnit;
    for (Symbol* l = GetExternalDeclList(unit, delayed); l; l = l->next)
        if (std::strcmp(l->name, name) == 0) return l;
    return MakeExtDeclList(unit, name, delayed);
}

Symbol* GetImportSym(Symbol* library, Symbol* routine, const char* name) {
    if (name[0]) {
        for (Symbol* e = library->symLink; e; e = e->next) {
            if (std::strcmp(e->name, name) == 0) {
                routine->value = reinterpret_cast<std::uintptr_t>(e);
                return e;
            }
        }
    }
    return MakeImportSym(library, routine, name);
}

Symbol* MakeDelayImportThunkEntrySym(const char* name) {
    char buffer[600];
    std::size_t n = std::strlen(name);
    if (n > sizeof buffer - 8) n = sizeof buffer - 8;
    std::memcpy(buffer, kThunkPrefix, 7);
    std::memcpy(buffer + 7, name, n);
    buffer[7 + n] = 0;
    return NewImportRoutine(buffer);
}

void ParseExternal(Symbol* routine) {
    if (token.code == tSemicolon) {
        if (routine->kind != kSymForwardProc) EnterForw(routine, scannerState.line);
        routine->kind = kSymExternalProc;
        return;
    }
    if (IsDirectiveWord(kDirName)) {
        Scan();
        char name[256];
        std::strncpy(name, ConstByteStringExpr(), sizeof name - 1);
        name[sizeof name - 1] = 0;
        if (routine->kind != kSymForwardProc) EnterForw(routine, scannerState.line);
        routine->kind = kSymExternalProc;
        if (importCodeServices.enterLoadObjNameMap) importCodeServices.enterLoadObjNameMap(routine, name);
        return;
    }
    ParseImport(routine, false);
}

void ParseImport(Symbol* routine, bool delayed) {
    if (importCodeServices.noteDebugLine) importCodeServices.noteDebugLine(scannerState.line);
    routine->kind = kSymProc;
    char libraryName[256];
    std::strncpy(libraryName, ConstByteStringExpr(), sizeof libraryName - 1);
    libraryName[sizeof libraryName - 1] = 0;

    char importName[256] = {};
    std::int32_t index = 0;
    int seen[4] = {};
    while (token.code == tIdent) {
        int code = GetCurrentDirective();
        switch (code) {
            case kDirIndex:
                ++seen[0];
                Warn(kWarnPlatformSymbol, "INDEX");
                Scan();
                index = ConstIntExpr();
                continue;
            case kDirDelayed:
                ++seen[1];
                Warn(kWarnPlatformSymbol, "DELAYED");
                delayed = true;
                break;
            case kDirName:
                ++seen[2];
                Scan();
                std::strncpy(importName, ConstByteStringExpr(), sizeof importName - 1);
                continue;
            case kDirResident:
                ++seen[3];
                Warn(kWarnSymbolDeprecated, "RESIDENT", "");
                break;
            default: Error(kMsgUnknownDirective, token.text); break;
        }
        Scan();
    }
    Symbol* library = GetDllSym(libraryName, delayed);
    if (seen[0] > 1 || seen[1] > 1 || seen[2] > 1 || seen[3] > 1 || routine->level != 0) {
        Error(kMsgInvalidDirective, "EXTERNAL");
        return;
    }
    if (!seen[0] && !seen[2]) std::strncpy(importName, routine->name, sizeof importName - 1);
    Symbol* entry = GetImportSym(library, routine, importName);
    entry->slot = static_cast<std::int16_t>(index);

    Symbol* thunk = nullptr;
    bool newThunk = false;
    if (delayed) {
        if (IsThunkEntry(entry->hashNext)) {
            thunk = entry->hashNext;
        } else {
            thunk = MakeDelayImportThunkEntrySym(importName);
            entry->hashNext = thunk;
            newThunk = true;
        }
    } else {
        entry->hashNext = routine;
    }
    // The heading entered the routine in the unit scope's list already: it moves to the end
    // instead of being linked a second time (which would point it at itself, or cut off what was
    // declared after it).
    if (!IsLastInUnitScope(routine)) {
        UnlinkSymbolFromUnitScope(routine);
        routine->next = nullptr;
        LinkSymbolToUnitScope(routine);
    }

    if (delayed) {
        Symbol* own = library->symLink;
        if (!own) InternalError("D", kDDelayedLibraryEntry);
        while (own->next) own = own->next;
        Symbol* loader = own->hashNext;
        if (!(own->flags & 0x01)) {
            if (importCodeServices.genDelayImportThunkTail)
                importCodeServices.genDelayImportThunkTail(loader, own);
            else
                Record(kDelayThunkTail, loader, own, kDelayThunkTailLength);
            own->flags |= 0x01;
        }
        if (routine->flags & kSymFlagInterface) loader->flags |= kSymFlagInterface;
        if (newThunk) {
            if (routine->flags & kSymFlagInterface) thunk->flags |= kSymFlagInterface;
            if (importCodeServices.genDelayImportThunkEntry)
                importCodeServices.genDelayImportThunkEntry(thunk, entry, loader);
            else
                Record(kDelayThunkEntry, thunk, entry, kDelayThunkEntryLength);
        }
        if (importCodeServices.genDelayImportStub)
            importCodeServices.genDelayImportStub(routine, entry);
        else
            Record(kDelayImportStub, routine, entry, kDelayImportStubLength);
    } else if (importCodeServices.genImportStub) {
        importCodeServices.genImportStub(routine, entry);
    } else {
        Record(kImportStub, routine, entry, kImportStubLength);
    }
    routine->memberFlags |= kMemberExternal;
    if (index < 0) Error(kMsgInvalidDirective, "INDEX");
}

const char* ConstByteStringExpr() {
    static char buffer[256];
    buffer[0] = 0;
    Node* n = ConstExpr();
    TypeRecord* t = n ? n->type : nullptr;
    if (!n || t == errorType) return buffer;
    switch (t ? t->form : 0) {
        case kFormShortString: {
            auto* bytes = static_cast<const std::uint8_t*>(n->value);
            std::size_t len = bytes ? bytes[0] : 0;
            if (len) std::memcpy(buffer, bytes + 1, len);
            buffer[len] = 0;
            return buffer;
        }
        case kFormAnsiString: {
            auto* s = static_cast<const AnsiStringVal*>(n->value);
            return s ? s->text : buffer;
        }
        case kFormUnicodeString: {
            auto* s = static_cast<const UnicodeStringVal*>(n->value);
            return s ? ToAnsiString(s->text, static_cast<std::int32_t>(s->length), _codepage)->text : buffer;
        }
        case kFormWideString: {
            auto* s = static_cast<const WideStringVal*>(n->value);
            return s ? ToAnsiString(s->text, static_cast<std::int32_t>(s->length), _codepage)->text : buffer;
        }
        case kFormAnsiChar:
            buffer[0] = static_cast<char>(n->ivalue);
            buffer[1] = 0;
            return buffer;
        case kFormWideChar: {
            char16_t c = static_cast<char16_t>(n->ivalue);
            return ToAnsiString(&c, 1, _codepage)->text;
        }
        default: CompTypeError(t, NewAnsiStringType()); return buffer;
    }
}

Node* ConstIntNode() {
    Node* n = ConstExpr();
    if (!n || n->type == errorType) return nullptr;
    if (!n->type || n->type->form != kFormInteger) {
        CompTypeError(n->type, StdType(kStdInteger));
        return nullptr;
    }
    return n;
}

std::int32_t ConstIntExpr() {
    Node* n = ConstIntNode();
    return n ? static_cast<std::int32_t>(GetInt64Value(n)) : 0;
}

std::int32_t ConstIntEnumExpr() {
    Node* n = ConstExpr();
    if (!n || n->type == errorType) return 0;
    if (!n->type || (n->type->form != kFormInteger && n->type->form != kFormEnum)) {
        CompTypeError(n->type, StdType(kStdInteger));
        return 0;
    }
    return static_cast<std::int32_t>(GetInt64Value(n));
}
