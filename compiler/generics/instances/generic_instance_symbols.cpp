// Name, VMT and anonymous symbols of generic instances, and when they may be shared.

#include "generic_instance_symbols.h"

#include "generic_names.h"
#include "type_clones.h"

#include "memory.h"
#include "name_hash.h"
#include "string_buffers.h"
#include "symbol.h"
#include "symbol_table.h"
#include "type_records.h"
#include "unit.h"
#include "unit_symbols.h"

namespace {

constexpr std::int32_t kInstanceNameBufferSize = 256;

bool InstanceSharesWith(const TypeRecord* generic, const TypeList* args) {
    return generic && GenericSymbolCanBeShared(generic->typeSym) && CanBeSharedSymbol(args);
}

}  // namespace

bool TypeSymIsDeclaredInInterfaceSection(const Symbol* sym) {
    if (!sym) return false;
    if (sym->level < 0) return true;
    UnitRecord* current = symtabState.curUnit;
    UnitRecord* unit = HZFindPtr(sym) ? GetUnitOf(sym) : nullptr;
    if (!unit || unit == current) return current && (current->phase == 1 || (current->flags & kUnitMain));
    return (sym->flags & kSymFlagInterface) != 0;
}

bool GenericSymbolCanBeShared(const Symbol* sym) {
    if (!sym) return false;
    return (sym->extraFlags & kSymExShared) || (sym->flags & kSymFlagInterface) ||
           TypeSymIsDeclaredInInterfaceSection(sym);
}

bool CanBeSharedSymbolRecursive(const SharedTestChain* chain, const TypeRecord* type) {
    if (!type) return false;
    for (const SharedTestChain* c = chain; c; c = c->outer)
        if (c->type == type) return true;
    if (type->form == kFormTypeParam) return false;
    if (type->form != kFormInstantiated) return GenericSymbolCanBeShared(type->typeSym);
    const SharedTestChain here{chain, type};
    if (!CanBeSharedSymbolRecursive(&here, type->gen.genericType)) return false;
    for (const TypeList* a = type->gen.typeArgs; a; a = a->next)
        if (!CanBeSharedSymbolRecursive(&here, a->type)) return false;
    return true;
}

bool CanBeSharedSymbol(const TypeList* args) {
    for (; args; args = args->next)
        if (!CanBeSharedSymbolRecursive(nullptr, args->type)) return false;
    return true;
}

Symbol* MakeInstantiatedGenericSymbol(TypeRecord* owner, TypeRecord* generic, TypeList* args) {
    char storage[kInstanceNameBufferSize];
    StrBuf name;
    StrBufInitTemp(&name, &ExprAllocator, storage, kInstanceNameBufferSize);
    MakeInstantiatedGenericName(&name, nullptr, generic, args, owner ? owner : generic, 1);
    Symbol* sym = EnterTypeSymToUnitScope(name.data, nullptr, 0);
    sym->level = 0;
    if (InstanceSharesWith(generic, args)) sym->extraFlags |= kSymExShared;
    StrBufFree(&name);
    return sym;
}

Symbol* NewVMTInUnitScope(TypeRecord* concrete, TypeRecord* generic, TypeList* args) {
    // An instance made inside a routine body is a unit-level type all the same: its class table
    // belongs to the unit's declarations, which the unit file writes, not to the routine's locals.
    std::int8_t saved = decLevel;
    Scope* savedScope = symtabState.curScope;
    decLevel = 0;
    if (symtabState.unitScope) symtabState.curScope = symtabState.unitScope;
    Symbol* vmt = NewVMT(concrete);
    symtabState.curScope = savedScope;
    decLevel = saved;
    if (InstanceSharesWith(generic, args)) vmt->extraFlags |= kSymExShared;
    return vmt;
}

TypeRecord* MakeGenericInstLocalSymbol(TypeRecord* instance) {
    // Made inside a routine body (a generic method's recorded body), the instance's symbol is a
    // unit-level declaration all the same: entered in the unit scope alone, not also in the list of
    // the routine's locals, which would then run on into the unit's declarations and the unit file
    // would hold it twice.
    Scope* savedScope = symtabState.curScope;
    if (symtabState.unitScope) symtabState.curScope = symtabState.unitScope;
    Symbol* sym = GenericFakeTypeSymbol(instance, nullptr);
    symtabState.curScope = savedScope;
    // Entered while the unit scope is current, the symbol is already its latest declaration.
    if (!IsLastInUnitScope(sym)) LinkSymbolToUnitScope(sym);
    return instance;
}
