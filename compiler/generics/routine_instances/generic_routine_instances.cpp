// Instantiating generic routines.

#include "generic_routine_instances.h"

#include <cstdint>
#include <cstring>

#include "generic_names.h"
#include "instantiated_code.h"
#include "instantiated_proc_lists.h"
#include "routine_type_replacements.h"
#include "type_clones.h"
#include "type_imports.h"
#include "type_instantiation.h"
#include "type_replace_maps.h"

#include "attributes.h"
#include "call_hooks.h"
#include "memory.h"
#include "members.h"
#include "name_hash.h"
#include "string_buffers.h"
#include "symbol.h"
#include "symbol_table.h"
#include "type_records.h"
#include "unit_symbols.h"

namespace {

constexpr std::int32_t kInstProcNameSize = 256;
// A routine that has no code address yet.
constexpr std::int64_t kNoCodeAddress = -0x8000;

TypeRecord* CopyProcTypeInUnit(const TypeRecord* t) {
    auto* copy = static_cast<TypeRecord*>(UnitAllocZ(typeSizeOfForm[t->form]));
    std::memcpy(static_cast<void*>(copy), t, static_cast<std::size_t>(typeSizeOfForm[t->form]));
    return copy;
}

TypeRecord* ImportedType(TypeRecord* type) {
    if (!type) return nullptr;
    Symbol* s = ShouldImportTypeSymbol(type) ? ImportTypeSymbol(type) : nullptr;
    return s ? s->type : type;
}

bool IsMemberRoutineKind(std::uint8_t kind) {
    return kind == kSymMethod || kind == kSymConstructor || kind == kSymDestructor;
}

}  // namespace

TypeRecord* MakeInstantiatedProcType(TypeRecord* procType, TypeList* typeArgs) {
    // 1.
    TRMap map;
    TRMapInitHash(&map, &UnitTempAllocator);
    CloneTypeContext ctx;
    InitCloneTypeContext(&ctx);
    ctx.replaceMap = &map;
    ctx.replaceType = IPReplaceTypeCallBack;
    ctx.findReplaceRec = IPFindTypeReplaceRecCallBack_2;
    ctx.instantiate = IPInstantiateTypeCallBack;
    ctx.recordNewType = IPRecordNewTypeCallBack;
    // 2.
    typeArgs = ImportTypeList(typeArgs);
    TRMapEnterTypeReplaceForProc(&map, nullptr, procType, typeArgs);
    // 3. A routine type of this unit may still change; the instance keeps a copy of it.
    TypeRecord* origin = procType->proc.declUnit == symtabState.curUnit ? CopyProcTypeInUnit(procType) : procType;
    // 4.
    TypeRecord* result = CopyProcTypeInUnit(procType);
    result->gen.typeParams = nullptr;
    result->gen.genericType = origin;
    result->gen.typeArgs = typeArgs;
    result->typeSym = nullptr;
    result->proc.nextOverload = nullptr;
    result->outerType = ImportedType(procType->outerType);
    // 5.
    CloneProcType(&ctx, result);
    FinalizeCloneTypeContext(&ctx);
    TRMapFinalize(&map);
    return result;
}

Symbol* InstantiateGenericProc(Symbol* generic, TypeList* typeArgs) {
    // 1.
    TypeRecord* container = ImportedType(GetContainerType(generic));
    typeArgs = ImportTypeList(typeArgs);
    // 2.
    if (InstProcList* found = FindInstantiatedGenericProcList(container, generic, typeArgs)) return found->routine;
    // 3. Entered first, so that a use of the routine by itself finds it.
    InstProcList* list = NewInstantiatedProcList(container, generic, typeArgs, nullptr, nullptr);
    EnterInstantiatedProcInHashMap(list, generic->hash);
    // 4.
    Symbol* member = generic;
    if (container && !IsMemberRoutineKind(generic->kind))
        if (Symbol* m = FindMember(container, generic)) member = m;
    char storage[kInstProcNameSize];
    StrBuf name;
    StrBufInitTemp(&name, &UnitTempAllocator, storage, kInstProcNameSize);
    MakeInstantiatedGenericProcName(&name, container, member, typeArgs);
    // 5.
    TypeRecord* procType = MakeInstantiatedProcType(generic->type, typeArgs);
    // 6. Entered in the unit's table, but in no declaration list until its code is made: then it
    // goes to the end of the unit's list. The list of a routine whose body is being compiled is
    // put back as it was, so that it neither holds a unit-level routine nor is cut at it later.
    Scope* scope = symtabState.curScope;
    Symbol** tail = scope ? scope->symTail : nullptr;
    Symbol* routine = ProcEnterInUnitScope(HashName(name.data), name.data);
    if (scope && scope->symTail == &routine->next) {
        *tail = nullptr;
        scope->symTail = tail;
    }
    StrBufFree(&name);
    routine->kind = kSymForwardProc;
    routine->type = procType;
    routine->value = static_cast<std::uint64_t>(kNoCodeAddress);
    SetContainerType(routine, container);
    SetOrgGenericMethod(routine, generic);
    // 7.
    UpdateResultVar(static_cast<std::int8_t>(routine->level + 1), procType, generic->type);
    // 8.
    list->routine = routine;
    return routine;
}

void FollowGenericBodyDecoder() {
    bool decoder = genericBodyDecoder.recallBody && genericBodyDecoder.inlineReplaceGenericTypes;
    for (auto* hook : {&callHooks.instantiateGenericProc, &typeCloneHooks.instantiateGenericProc}) {
        if (decoder)
            *hook = InstantiateGenericProc;
        else if (*hook == InstantiateGenericProc)
            *hook = nullptr;  // a hook of another filler is left alone
    }
}
