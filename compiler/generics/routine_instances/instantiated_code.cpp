// Generating the code of instantiated routines.

#include "instantiated_code.h"

#include <cstdint>

#include "generic_constants.h"
#include "generic_instance_symbols.h"
#include "generic_instances.h"
#include "instantiated_frames.h"
#include "instantiated_proc_lists.h"
#include "member_correspondence.h"
#include "routine_type_replacements.h"
#include "type_clones.h"
#include "type_instantiation.h"
#include "type_replace_maps.h"

#include "attributes.h"
#include "block_services.h"
#include "diagnostics.h"
#include "members.h"
#include "memory.h"
#include "options.h"
#include "routine_blocks.h"
#include "scanner_state.h"
#include "symbol.h"
#include "symbol_table.h"
#include "temporaries.h"
#include "type_records.h"
#include "unit_compile_services.h"
#include "unit.h"
#include "unit_symbols.h"

// Turns forward instances of generics into compiled routines. GenerateInstantiatedProcs walks the
// unit's instance lists from a cursor and hands each routine still forward to
// GenerateInstantiatedCode, which finds the generic's recorded body and sets up a type-replace
// map. GenerateBody then opens a scope, has the decoder copy the body onto the routine and recall
// it as a tree, and passes that tree to the block services. The compiled-routine state in
// symtabState is saved before this and put back after it, since the work can start while another
// routine is current.
GenericBodyDecoder genericBodyDecoder;

// The values are listed in the field order of CompiledRoutineState, so a field added there must be
// added here and in the restore. GenerateInstantiatedCode restores the state on its failure path
// as well as on success.
CompiledRoutineState SaveCompiledRoutineState() {
    return {symtabState.curMethod, symtabState.selfParam, symtabState.bodyType, symtabState.contextType};
}

void RestoreCompiledRoutineState(const CompiledRoutineState& state) {
    symtabState.curMethod = state.curMethod;
    symtabState.selfParam = state.selfParam;
    symtabState.bodyType = state.bodyType;
    symtabState.contextType = state.contextType;
}

namespace {

constexpr std::uint8_t kHintsAndWarnings = kBuildHints | kBuildWarnings;
constexpr std::uint32_t kGenericBodyFlags = kSymExInlineBody | kSymExGenericBody;

// Both flag bits must be set: a body recorded only for inline expansion has one of them and gives
// null here.
PortableBody* GenericBodyOf(Symbol* routine) {
    if (!routine || (GetSymFlagsEx(routine) & kGenericBodyFlags) != kGenericBodyFlags) return nullptr;
    return static_cast<PortableBody*>(FetchSymAttr(routine)->inlineBody);
}

bool IsMethodKind(std::uint8_t kind) { return kind == kSymMethod || kind == kSymConstructor || kind == kSymDestructor; }

// The routine that implements a method member (its body is recorded there, not on the member), or
// none while the implementation has not been met.
Symbol* ImplementationOf(const Symbol* member) {
    return reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(member->value));
}

// The generic body of a routine, or of the routine that implements it when it is a method member.
PortableBody* OwnOrImplementationBody(Symbol* generic, Symbol** bodyRoutine) {
    // When the generic holds the body itself, bodyRoutine is left untouched, so the caller must
    // set it to the generic beforehand.
    if (PortableBody* body = GenericBodyOf(generic)) return body;
    if (!IsMethodKind(generic->kind)) return nullptr;
    Symbol* impl = ImplementationOf(generic);
    PortableBody* body = impl ? GenericBodyOf(impl) : nullptr;
    if (body) *bodyRoutine = impl;
    return body;
}

// The member of its declaring type a routine implements, or none.
Symbol* MemberOf(TypeRecord* declaring, Symbol* routine) {
    if (!declaring || !(typeDesc[declaring->form] & kTdStructured)) return nullptr;
    if (IsMethodKind(routine->kind)) return routine;
    return FindMember(declaring, routine);
}

// The generic body of a method of an instance: the one of its counterpart in the generic type.
PortableBody* CounterpartBody(Symbol* generic, Symbol** bodyRoutine) {
    // An instantiated type is first followed to its resolved type, because the members and the
    // link back to the generic type are read from there. An unresolved instance, or a type made
    // from no generic, gives no body.
    TypeRecord* declaring = generic->type ? generic->type->outerType : nullptr;
    if (declaring && declaring->form == kFormInstantiated) declaring = declaring->inst.resolved;
    if (!declaring || !(typeDesc[declaring->form] & kTdStructured)) return nullptr;
    TypeRecord* genericType = declaring->gen.genericType;
    if (!genericType || !(typeDesc[genericType->form] & kTdStructured)) return nullptr;
    Symbol* member = MemberOf(declaring, generic);
    Symbol* counterpart =
        member ? FindCorrespondingMemberSymLevel(member, declaring->st.members, genericType->st.members) : nullptr;
    if (!counterpart) return nullptr;
    auto* impl = reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(counterpart->value));
    if (!impl) return nullptr;
    *bodyRoutine = impl;
    // bodyRoutine is already set even if this gives null; the caller reads it only after checking
    // the body.
    return GenericBodyOf(impl);
}

// A generic whose body has not been compiled yet: a routine still forward, or a method member
// whose implementation is.
bool StillForward(const Symbol* generic) {
    if (!generic) return false;
    if (generic->kind == kSymForwardProc) return true;
    const Symbol* impl = IsMethodKind(generic->kind) ? ImplementationOf(generic) : nullptr;
    return impl && impl->kind == kSymForwardProc;
}

// Open means that type parameters remain somewhere: the routine's own, in its type, or in the type
// that declares it.
bool IsOpenRoutine(const TypeRecord* procType) {
    return procType->gen.typeParams || IsOpenInstantiatedType(procType) ||
           (procType->outerType && IsOpenInstantiatedType(procType->outerType));
}

TypeRecord* ConcreteContainer(TypeRecord* container) {
    return container && container->form == kFormInstantiated && container->inst.resolved ? container->inst.resolved
                                                                                         : container;
}

// The container's symbol decides when there is a container, and the generic's own symbol only when
// there is none. Being a candidate is not enough: the type arguments must pass CanBeSharedSymbol
// too.
bool MayShare(TypeRecord* container, Symbol* generic, TypeList* typeArgs) {
    if (container && !container->typeSym) container = ConcreteContainer(container);
    Symbol* sym = container ? container->typeSym : generic;
    if (!sym) return false;
    bool candidate = (sym->extraFlags & kSymExShared) || (sym->flags & kSymFlagInterface) ||
                     (container && TypeSymIsDeclaredInInterfaceSection(sym));
    return candidate && CanBeSharedSymbol(typeArgs);
}

// Expects a body that was found and both decoder callbacks set. The caller owns map and finalizes
// it; the scope, the clone context and the fresh map made here are released before returning.
void GenerateBody(InstProcList* list, Symbol* routine, Symbol* generic, TypeList* typeArgs, PortableBody* body,
                  Symbol* bodyRoutine, TRMap* map) {
    TypeRecord* procType = routine->type;
    TypeRecord* container = GetContainerType(routine);
    bool methodArgs = procType->gen.typeArgs != nullptr;
    // 6.
    CloneTypeContext ctx;
    InitCloneTypeContext(&ctx);
    ctx.replaceMap = map;
    ctx.replaceType = IPReplaceTypeCallBack;
    ctx.findReplaceRec = IPFindTypeReplaceRecCallBack_3;
    ctx.instantiate = IPInstantiateTypeCallBack;
    ctx.recordNewType = IPRecordNewTypeCallBack;
    // The context names one source of arguments: the method's own if its type has any, otherwise
    // those of the declaring instance.
    if (methodArgs) {
        ctx.genericProc = generic;
        ctx.procTypeArgs = typeArgs;
    } else if (list->instance) {
        ctx.instGeneric = list->instance->gen.genericType;
        ctx.instArgs = list->instance->gen.typeArgs;
    }
    // The signature's parameters are entered before any body type is cloned, since the callbacks
    // look types up in this map.
    TRMapEnterTypeReplaceForProc(map, procType, bodyRoutine->type, typeArgs);
    // 7. A method of an instance is compiled in the scope of the instance's concrete type.
    TypeRecord* declaring = ConcreteContainer(container);
    // The lookup uses the generic, not the routine: the routine is still of the forward kind and
    // would not be recognised as a method by its kind.
    Symbol* member = MemberOf(declaring, generic);
    // The member's kind is kept apart because the routine itself becomes a plain kSymProc below,
    // while code generation must still know a constructor or destructor.
    std::uint8_t kind = member ? member->kind : static_cast<std::uint8_t>(kSymProc);
    EnterScope();
    if (member && declaring->form == kFormHelper)
        SetupHelperMethodScopeEx(declaring, routine, routine, kind, procType, 0);
    else if (member)
        SetupMethodScopeEx(declaring, routine, routine, kind, procType, 0);
    else
        SetupProcScope(kSymProc, routine);
    // 8.
    TRMap fresh;
    TRMap* bodyMap = nullptr;
    if (list->instance) {
        // The instance's table is made on first use and stays with the instance, so its other
        // methods find the same replacements. It is therefore not finalized here, unlike fresh.
        if (!list->instance->inst.replaceHash) AllocTRMapHash(&UnitTempAllocator, &list->instance->inst.replaceHash);
        bodyMap = list->instance->inst.replaceHash;
    } else {
        TRMapInitHash(&fresh, &UnitTempAllocator);
        // For TF.F`1<System.Word> this pairs the body's T with Word, which is why its X and Y take
        // 2 bytes.
        TRMapEnterTypeParamsAndTypeArgs(&fresh, bodyRoutine->type->gen.typeParams, list->typeArgs);
        bodyMap = &fresh;
    }
    // The copy has to come first: it becomes the routine's recorded body, and recallBody is then
    // asked for the body of that same routine.
    genericBodyDecoder.inlineReplaceGenericTypes(routine, body, bodyMap, GICReplaceTypeCallBack,
                                                 GICReplaceSymbolCallBack, &ctx);
    // 9.
    std::int32_t savedLine = scannerState.line;
    std::int32_t firstLine = 0;
    std::int32_t lastLine = 0;
    Node* tree = genericBodyDecoder.recallBody(routine, routine, &firstLine, &lastLine);
    scannerState.line = savedLine;
    // 10.
    routine->kind = kSymProc;
    routine->extraFlags |= kSymExGenerated;
    routine->value = 0;
    if (MayShare(container, generic, typeArgs)) routine->extraFlags |= kSymExShared;
    // 11. Code made from a generic body reports no hints or warnings of its own.
    GenericAllocParms(symtabState.curScope->symList);
    tempVarCounter = 0;
    // Only these two bits are saved and later ORed back, so a change to another build flag during
    // code generation survives. With hints on and warnings off, only hints return.
    std::uint8_t savedSwitches = compOptions.buildFlags & kHintsAndWarnings;
    compOptions.buildFlags = static_cast<std::uint8_t>(compOptions.buildFlags & ~kHintsAndWarnings);
    if (blockServices.reserveConstructorFrameSlots) blockServices.reserveConstructorFrameSlots();
    // After an error no code is made, but the switches, scope and maps below are still put back.
    if (errCnt == 0) {
        if (firstLine && blockServices.genLineNum) blockServices.genLineNum(firstLine);
        if (lastLine) scannerState.line = lastLine;
        if (blockServices.genBody) blockServices.genBody(tree, routine, kind);
        // The low four bits of the generic type's align are an exponent: 4 asks for 1 << 4, or 16.
        if (blockServices.setProcAlign) blockServices.setProcAlign(routine, 1u << (generic->type->align & 0x0F));
    }
    compOptions.buildFlags = static_cast<std::uint8_t>(compOptions.buildFlags | savedSwitches);
    UnlinkTempVars();
    FinalizeScopeSymList(routine);
    ExitScope();
    // fresh was initialized only when there is no instance, so it is finalized under the same
    // condition.
    if (!list->instance) TRMapFinalize(&fresh);
    FinalizeCloneTypeContext(&ctx);
}

}  // namespace

int GenerateInstantiatedCode(InstProcList* list, Symbol* routine, Symbol* generic, TypeList* typeArgs) {
    // 1.
    std::int32_t mark = HZSize(heapZone);
    CompiledRoutineState saved = SaveCompiledRoutineState();
    TypeRecord* procType = routine->type;
    // 2. An open instance has no code.
    if (IsOpenRoutine(procType)) {
        if (blockServices.genEmptyCodeRange) blockServices.genEmptyCodeRange(routine);
        procType->size = 0;
        // Its empty block is all the code it will have: a routine from now on, so that it is not
        // made (and linked into the unit's list) again, and the unit file can hold it.
        routine->kind = kSymProc;
        routine->extraFlags |= kSymExGenerated;
        routine->value = 0;
    } else {
        // 4.
        Symbol* bodyRoutine = generic;
        PortableBody* body = OwnOrImplementationBody(generic, &bodyRoutine);
        if (!body) body = CounterpartBody(generic, &bodyRoutine);
        if (!body || !genericBodyDecoder.recallBody || !genericBodyDecoder.inlineReplaceGenericTypes) {
            // The generic's unit is entered among this unit's symbols although no code was made.
            // The routine stays forward and unlinked, so a later visit can still generate it.
            UnitRecord* unit = generic->type ? generic->type->proc.declUnit : nullptr;
            if (unit && unit != symtabState.curUnit) GetUnitSym(unit, nullptr);
            RestoreCompiledRoutineState(saved);
            HZShrink(heapZone, mark);
            return kInstProcsBodyMissing;
        }
        // 5.
        UnitRecord* bodyUnit = bodyRoutine->type ? bodyRoutine->type->proc.declUnit : nullptr;
        if (bodyUnit && bodyUnit != symtabState.curUnit) {
            Symbol* imported = ImportMethodOrProc(bodyRoutine);
            // The version goes on this unit's list: its import of the routine must find the same
            // body when the unit is linked again.
            if (imported)
                UpdateImportInlineVersionAttr(symtabState.curUnit, imported, GetInlineVersionAttr(bodyRoutine));
        }
        // 3.
        TRMap local;
        TRMap* map = nullptr;
        // A routine with type arguments of its own needs a private map, as its replacements hold
        // for that one instance. Otherwise the methods of an instance share the instance's table.
        bool ownMap = procType->gen.typeArgs || !list->instance;
        if (ownMap) {
            TRMapInitHash(&local, &UnitTempAllocator);
            map = &local;
        } else {
            if (!list->instance->inst.replaceHash)
                AllocTRMapHash(&UnitTempAllocator, &list->instance->inst.replaceHash);
            map = list->instance->inst.replaceHash;
        }
        GenerateBody(list, routine, generic, typeArgs, body, bodyRoutine, map);
        if (ownMap) TRMapFinalize(&local);
    }
    RestoreCompiledRoutineState(saved);
    // 12.
    LinkSymbolToUnitScope(routine);
    HZShrink(heapZone, mark);
    return kInstProcsGenerated;
}

int GenerateInstantiatedProcs() {
    InstProcLists* lists = CurrentInstProcLists();
    int result = 0;
    bool held = false;
    // The cursor is the last list that is settled, and null means none is yet. The next link is
    // read after the code is made, so a list linked behind this one meanwhile is visited in the
    // same pass.
    for (InstProcList* l = lists->cursor ? lists->cursor->next : lists->head; l; l = l->next) {
        if (l->routine && l->routine->kind == kSymForwardProc)
            result |= GenerateInstantiatedCode(l, l->routine, l->generic, l->typeArgs);
        // A list whose generic has no code yet is visited again by the next call.
        if (StillForward(l->generic)) held = true;
        // The cursor stops before the first held list, though later ones are still generated. With
        // A, B, C and B's generic forward, it stays at A; the next call starts at B and skips C,
        // whose routine is no longer forward.
        if (!held) lists->cursor = l;
    }
    return result;
}

void InstallInstantiatedCode() { unitCompileServices.generateInstantiatedProcs = GenerateInstantiatedProcs; }
