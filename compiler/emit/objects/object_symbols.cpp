// The symbols of an object file as symbols of the unit.

#include "object_symbols.h"

#include <cstring>

#include "diagnostics.h"
#include "emission_state.h"
#include "forward_lists.h"
#include "name_hash.h"
#include "object_loading.h"
#include "scanner_state.h"
#include "symbol.h"
#include "symbol_lookup.h"
#include "symbol_table.h"
#include "temporaries.h"
#include "type_records.h"

namespace {

constexpr std::size_t kMaxObjName = 255;
constexpr int kWarnBadSymbol = 28;  // W1028
#ifndef QX_TARGET_X86
constexpr char kPDataPrefix[] = ".$pdata$";
#endif

std::string Cut(const char* name) {
    std::string s = name;
    if (s.size() > kMaxObjName) {
        Error(kObjMsgBadSymbol, name, objName);
        s.resize(kMaxObjName);
    }
    return s;
}

// The external routine the name map ties to the object's name, or null.
Symbol* MappedSymbol(const std::string& name) {
    std::uint8_t hash = HashName(name.c_str());
    for (LoadObjNameEntry* e = loadObjState.nameMap; e; e = e->next)
        if (e->hash == hash && NameCmp(e->name, name.c_str()) == 0) return e->symbol;
    return nullptr;
}

bool MapTarget(const Symbol* symbol) {
    for (LoadObjNameEntry* e = loadObjState.nameMap; e; e = e->next)
        if (e->symbol == symbol) return true;
    return false;
}

Symbol* LookupObj(const std::string& name) { return SymLookupObj(HashName(name.c_str()), name.c_str()); }
Symbol* LookupLevel(const std::string& name) { return SymLookupLevel(HashName(name.c_str()), name.c_str()); }

bool Referable(std::uint8_t kind) {
    switch (kind) {
        case kSymVar:
        case kSymThreadVar:
        case kSymClassVarStorage:
        case kSymTypedConst:
        case kSymProc:
        case kSymForwardProc:
        case kSymExternalProc: return true;
        default: return false;
    }
}

bool DataKind(std::uint8_t kind) { return kind == kSymVar || kind == kSymThreadVar || kind == kSymTypedConst; }

}  // namespace

std::string OrgName(const char* name) { return Cut(name); }

std::string MapName(const char* name) {
    std::string out;
    const char* p = name;
    if (*p == '@') ++p;
    for (; *p && *p != '$'; ++p) out += *p == '@' ? '.' : *p;
    if (out.size() > kMaxObjName) {
        Error(kObjMsgBadSymbol, name, objName);
        out.resize(kMaxObjName);
    }
    return out;
}

std::uint8_t ObjSymbolKind(std::uint8_t segmentKind, bool definesPascalSymbol) {
    switch (segmentKind) {
        case kObjSegReadOnly:
        case kObjSegData:
        case kObjSegPData:
        case kObjSegXData: return kSymTypedConst;
        case kObjSegBss: return kSymVar;
        case kObjSegTls: return definesPascalSymbol ? kSymThreadVar : kSymProc;
        default: return kSymProc;
    }
}

Symbol* ExtOmfSym(const char* name) {
    std::string org = OrgName(name);
    Symbol* symbol = loadObjState.nameMap ? MappedSymbol(org) : nullptr;
    if (!symbol || symbol->kind == kSymStdProc) {
        std::string mapped = MapName(name);
        symbol = LookupObj(mapped);
        if (!symbol || symbol->kind == kSymStdProc) symbol = LookupObj(org);
        if (!symbol) {
            // An unresolved reference is reported like an unresolved forward routine.
            symbol = NewSymbol(kSymExternalProc, NewVoidType(0), org.c_str());
            symbol->flags = 0;
            EnterForw(symbol, scannerState.line);
        }
    }
    if (!Referable(symbol->kind)) Error(kObjMsgIllegalReference, org.c_str(), objName);
    MakeVarAddressable(symbol);
    return symbol;
}

Symbol* DefOmfSym(const char* name) {
    std::string org = OrgName(name);
    Symbol* symbol = loadObjState.nameMap ? MappedSymbol(org) : nullptr;
    if (!symbol || symbol->kind != kSymExternalProc) {
        if (symbol) Warn(kWarnBadSymbol, org.c_str(), objName);
        std::string mapped = MapName(name);
        symbol = LookupLevel(mapped);
        if (!symbol || symbol->kind != kSymExternalProc) {
            if (symbol) Warn(kWarnBadSymbol, org.c_str(), objName);
            symbol = LookupLevel(org);
            if (!symbol || symbol->kind != kSymExternalProc) return nullptr;
        }
        // It should have been defined under its mapped name.
        if (MapTarget(symbol)) Warn(kWarnBadSymbol, org.c_str(), objName);
    }
    symbol->kind = kSymProc;
    return symbol;
}

Symbol* DefOmfSymEx(std::uint8_t segmentKind, const char* name) {
    Symbol* symbol = DefOmfSym(name);
    if (!symbol) return nullptr;
    std::uint8_t kind = ObjSymbolKind(segmentKind, true);
    if (DataKind(kind)) symbol->type = NewVoidType(0);
    symbol->kind = kind;
    if (kind == kSymTypedConst && segmentKind != kObjSegData) symbol->flags |= kObjSymReadOnly;
    return symbol;
}

Symbol* NewOmfSym(std::uint8_t segmentKind, const char* name) {
#ifdef QX_TARGET_X86
    // The x86 build's private symbols have one prefix form.
    std::string full = "." + std::string(name);
#else
    std::string full = (segmentKind == kObjSegPData ? kPDataPrefix : "..") + std::string(name);
#endif
    std::uint8_t kind = ObjSymbolKind(segmentKind, false);
    Symbol* symbol = NewSymbol(kind, NewVoidType(0), full.c_str());
    symbol->level = 0;
    symbol->value = 0;
    if (kind == kSymTypedConst && segmentKind != kObjSegData) symbol->flags |= kObjSymReadOnly;
    // The unit's own list holds it, so that the unit's file keeps it with the blocks it names.
    LinkSymbolToUnitScope(symbol);
    return symbol;
}
