// Method-reference interfaces of anonymous methods: an interface type of the unit per anonymous
// method, derived from IInterface, with one abstract method whose signature is the anonymous
// method's. Inside a generic routine the interface is generic over the routine's type parameters
// so that it never mentions them directly.

#include "method_ref_interfaces.h"

#include "activation_records.h"
#include "anonymous_method_names.h"
#include "attributes.h"
#include "declaration_types.h"
#include "diagnostics.h"
#include "generic_instance_registry.h"
#include "generic_instances.h"
#include "generic_param_lists.h"
#include "members.h"
#include "memory.h"
#include "method_type_clones.h"
#include "name_hash.h"
#include "overload_sets.h"
#include "routine_blocks.h"
#include "routine_flags.h"
#include "scanner_state.h"
#include "section_services.h"
#include "statement_parser.h"
#include "string_buffers.h"
#include "symbol_table.h"
#include "system_imports.h"
#include "temporaries.h"
#include "tree_nodes.h"
#include "type_clones.h"
#include "type_imports.h"
#include "type_records.h"
#include "type_replace_application.h"
#include "type_replace_lists.h"
#include "type_replace_maps.h"

namespace {

constexpr std::uint8_t kMrSymFlagGeneric = 0x40;
constexpr std::uint8_t kMrMethodVirtual = 0x40;
constexpr std::uint32_t kMrHppKindGenerated = 8;

// Null when System yields no such interface type; the new interface is then built without an
// ancestor.
TypeRecord* MrSystemIInterface() {
    Symbol* s = ImportFromSystem(HashName("IInterface"), "IInterface");
    return s && s->type && s->type->form == kFormInterface ? s->type : nullptr;
}

// A type symbol of the current table that is linked into a declaration list once complete.
Symbol* MrEnterTypeSymbol(const char* name, int generic) {
    std::uint8_t hash = HashName(name);
    Symbol* sym = SymEnterHash(hash, name, CurrentBucket(hash), 0);
    sym->kind = kSymType;
    sym->flags = generic ? kMrSymFlagGeneric : 0;
    sym->value = 0;
    return sym;
}

// The procedure type with the root's type arguments replaced by the interface's parameters.
TypeRecord* MrOverInterfaceParams(TypeRecord* procType, TypeList* rootTypeArgs, Symbol* params) {
    // Type arguments and parameters are paired by position, so params must come from this same
    // rootTypeArgs list. A signature that mentions the routine's first type argument comes out
    // mentioning the interface's first parameter.
    TRMap map;
    TRMapInitNoHash(&map, &ExprAllocator);
    TRMapEnterTypeArgsAndTypeParams(&map, rootTypeArgs, params);
    CloneTypeContext ctx;
    InitCloneTypeContext(&ctx);
    ctx.replaceMap = &map;
    ctx.replaceType = SimpleTypeReplace;
    ctx.findReplaceRec = SimpleFindReplaceTypeRec;
    TypeRecord* clone = CloneType(&ctx, procType);
    // The context still points at the map, so it is finalized before the map is.
    FinalizeCloneTypeContext(&ctx);
    TRMapFinalize(&map);
    return clone;
}

}  // namespace

// The type is marked incomplete while its ancestor, scope and single method are filled in, and its
// symbol is linked only at the end. The type parameters have to exist before the signature is
// re-expressed, since they are what the map replaces the type arguments with.
TypeRecord* MakeMethRefInterface(const char* intfName, const char* methodName, TypeRecord* procType,
                                 TypeList* rootTypeArgs, int generic) {
    // Step 1.
    Symbol* sym = MrEnterTypeSymbol(intfName, generic);
    TypeRecord* intf = NewInterfaceType(sym);
    SetOrigAlignInfo(intf, GetCurAlignInfo(), false);
    sym->type = intf;
    // Step 2.
    Symbol* params = nullptr;
    // Without type arguments params stays null, and step 5 then uses procType unchanged.
    if (rootTypeArgs) {
        params = MakeNewGenericParamListFromTypeArgs(intf, rootTypeArgs);
        intf->gen.typeParams = params;
        SetGenericTypeToGenericParamList(params, intf);
        MakeGlobalTypeParameterSymbols(params);
    }
    // Step 3.
    intf->st.typeFlags |= kTypeIncomplete;
    intf->st.intf.intfFlags |= kIntfFlagMethodRef;
    if (TypeRecord* base = MrSystemIInterface()) {
        intf->st.ancestor = base;
        intf->st.virtualCount = base->st.virtualCount;
        // The mask drops bits 0x20 and 0x01 of the ancestor: ancestor flags of 0x23 add only 0x02,
        // which gives 0x42 together with the method-reference flag.
        intf->st.intf.intfFlags |= base->st.intf.intfFlags & kIntfInheritedFlagsMask;
    }
    std::int32_t line = scannerState.line;
    // Without the hook scope stays -1, which also keeps closeScope from being called below.
    std::int32_t scope = statementHooks.openScope ? statementHooks.openScope(intf, sym, 0, line) : -1;
    // Step 4.
    Symbol* method = MakeFieldOrMethodEx(HashName(methodName), methodName, 0);
    method->kind = kSymMethod;
    method->memberFlags = kVisPublic;
    if (generic) method->flags |= kMrSymFlagGeneric;
    // Step 5.
    TypeRecord* source = params ? MrOverInterfaceParams(procType, rootTypeArgs, params) : procType;
    // Step 6.
    TypeRecord* methodType = CloneMethodType(intf, source, kCloneAddSelf);
    methodType->proc.routineFlags |= kProcFlagMethod | kProcFlagAbstract;
    methodType->outerType = intf;
    method->flags |= kMrMethodVirtual;
    // The count was taken over from the ancestor, so the method lands behind the inherited ones:
    // with 3 inherited methods it gets slot 3 and the count becomes 4.
    method->slot = intf->st.virtualCount++;
    method->type = methodType;
    // Step 7.
    TypeRecord* savedDecl = symtabState.declType;
    // declType is shared parser state. It names the new interface only while EnterMethod runs and
    // is then put back, so the declaration being parsed around this one goes on undisturbed.
    symtabState.declType = intf;
    EnterMethod(intf, method, line);
    symtabState.declType = savedDecl;
    // Step 8.
    if (scope >= 0 && statementHooks.closeScope) statementHooks.closeScope(scope, line);
    intf->st.members = ReverseSymList(intf->st.members);
    // Cleared before the type information is generated and the symbol linked, so both steps meet a
    // finished type.
    intf->st.typeFlags &= static_cast<std::uint16_t>(~kTypeIncomplete);
    if (sectionServices.genTypeInfo) sectionServices.genTypeInfo(sym);
    LinkTypeSymbol(sym);
    if (decLevel == 0) SetHppTypeName(sym, kMrHppKindGenerated, nullptr, nullptr);
    return intf;
}

// The signature is read from the node the first reference slot holds now, so that slot must be
// filled and its node typed before this call; anything less is an internal error.
TypeRecord* EmitAnonMethInterface(ProcBlock* anon) {
    Node* value = anon->anonRefs.slot ? *anon->anonRefs.slot : nullptr;
    TypeRecord* procType = value ? value->type : nullptr;
    if (!procType) InternalError("D", kDActRecMissingField);
    char intfStore[256];
    char bodyStore[256];
    StrBuf intfName;
    StrBuf bodyName;
    StrBufInitTemp(&intfName, &HeapAllocator, intfStore, sizeof intfStore);
    StrBufInitTemp(&bodyName, &HeapAllocator, bodyStore, sizeof bodyStore);
    AppendMethRefIntfName(&intfName, anon);
    AppendMethRefBodyName(&bodyName, anon);
    // Outside a generic root the type arguments are passed as null, so the interface gets no
    // parameters.
    int generic = IsGenericRootBlock();
    anon->methRefIntf = MakeMethRefInterface(intfName.data, bodyName.data, procType,
                                             generic ? rootBlock->rootTypeArgs : nullptr, generic);
    // The names were passed as pointers into these buffers, so they are released only after the
    // interface is built.
    StrBufFree(&intfName);
    StrBufFree(&bodyName);
    return anon->methRefIntf;
}

// A block directly below the root uses the root's type arguments as they are. With root R, child A
// and grandchild B, a call for B has parent A and maps the arguments through R's replacement list.
TypeRecord* InstantiateIfGenericInProcBlockForMethRefIntf(ProcBlock* block, TypeRecord* intf) {
    if (!rootBlock || !rootBlock->rootTypeArgs) return intf;
    TypeList* args = rootBlock->rootTypeArgs;
    ProcBlock* parent = block->parent;
    if (parent && parent != rootBlock && parent->parent) {
        // The replacement works on a copy passed by address, so the grandparent's own list head is
        // left alone.
        TypeReplaceList* copy = CloneTypeReplaceList(parent->parent->replaceList);
        args = ReplaceTypesInTypeList(&copy, args);
    }
    TypeRecord* instance = MakeGenericInstType(intf, args, kGenInstToInstantiate);
    return InstantiateGenericType(instance);
}
