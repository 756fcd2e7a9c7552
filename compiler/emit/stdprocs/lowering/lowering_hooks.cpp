// The lowering of the type, memory and string families, and the analyser's hooks into their node
// makers.

#include "lowering_hooks.h"

#include <cstdint>

#include "constant_folding.h"
#include "dynamic_array_building.h"
#include "expression_hooks.h"
#include "for_in_statements.h"
#include "managed_values.h"
#include "method_calls.h"
#include "parameter_passing.h"
#include "recall_fixup_services.h"
#include "self_and_result.h"
#include "standard_routine_calls.h"
#include "string_routines.h"
#include "tree_nodes.h"
#include "type_intrinsics.h"
#include "type_records.h"
#include "variable_addresses.h"

namespace {

// The routine's symbol an intrinsic call names; null where the callee's slot holds the routine's
// number (a call made without System's symbol).
Symbol* CalleeRoutine(Node* call) {
    Node* callee = call ? call->op1 : nullptr;
    // A routine number sits in the pointer slot itself, so values up to 0xFF must be sorted out
    // before IsSymbolLeaf looks at the node. A null call or an empty slot reads as 0 and ends here
    // too.
    if (reinterpret_cast<std::uintptr_t>(callee) <= 0xFF || !IsSymbolLeaf(callee)) return nullptr;
    return NodeSym(callee);
}

// The node makers a generic body recalled for an instance rebuilds its standard-routine calls with.
void InstallRecallFixUpMakers() {
    // Makers whose signature fits the slot are stored directly; a lambda stands where the slot
    // passes fewer arguments than the maker takes.
    recallFixUpServices.defaultValue = MakeDefaultValueNode;
    recallFixUpServices.sizeOfValue = MakeSizeOfValueNode;
    recallFixUpServices.typeInfoValue = MakeTypeInfoValueNode;
    recallFixUpServices.initializeValue = [](std::uint8_t number, Node* address, TypeRecord* type, Node* count,
                                             Symbol* routine) {
        // No type symbol is passed, so the maker finds one from the type, and hint 0 keeps the
        // rebuilt call from reporting a value that needs no initialisation.
        return MakeInitializeValueNode(number, address, type, nullptr, count, routine, 0);
    };
    recallFixUpServices.assignedValue = [](Node* argument, Symbol* routine) {
        return MakeAssignedValueNode(argument, routine, 0);
    };
    recallFixUpServices.classTypeValue = MakeGetClassTypeValueNode;
    recallFixUpServices.vmtPtrOffsetValue = MakeGetVMTPtrOffsetValueNode;
    recallFixUpServices.newMemValue = MakeNewMemValueNode;
    recallFixUpServices.disposeMemValue = MakeDisposeMemValueNode;
    recallFixUpServices.isConstValue = MakeIsConstValueNode;
    recallFixUpServices.isManagedType = MakeIsManagedTypeNode;
    recallFixUpServices.hasWeakRef = MakeHasWeakRefNode;
    recallFixUpServices.typeKind = MakeGetTypeKindNode;
}

}  // namespace

// Stores function pointers in shared service tables; callers reach these makers through the slots
// only once this has run.
void InstallStandardRoutineLowering() {
    stdProcLowering.lower[kStdFamilyTypes] = LowerTypeIntrinsic;
    stdProcLowering.lower[kStdFamilyMemory] = LowerMemoryRoutine;
    stdProcLowering.lower[kStdFamilyStrings] = LowerStringRoutine;
    parameterPassingServices.callDynArrayHigh = CallDynArrayHigh;
    forInServices.callDynArrayLength = CallDynArrayLength;
    expressionHooks.fixAssignmentIntoString = [](Node* indirection) {
        // Null tells the caller that the assignment needs no fix.
        return NeedsToFixAssignmentIntoString(indirection) ? FixAssignmentIntoString(indirection) : nullptr;
    };
    typeInitializerServices.makeInitializeValueNode = [](std::uint8_t kind, Symbol* storage, TypeRecord* type) {
        // The maker returns a bare call for a managed type, which AsStatement wraps so that it can
        // stand in a statement list. Without a count, the maker treats a static array as one
        // element.
        return AsStatement(
            MakeInitializeValueNode(kind, TakeVarAddress(SymNode(storage)), type, nullptr, nullptr, nullptr, 0));
    };
    dynArrayBuildingServices.setDynArrayLength = SetDynArrayLength;
    expressionHooks.defaultValue = [](TypeRecord* typeParam, Symbol* typeSym) {
        return MakeDefaultValueNode(typeParam, typeSym, nullptr);
    };
    expressionHooks.classTypeValue = [](TypeRecord* typeParam) {
        // The hook receives a type, while the maker wants a node, so the type's symbol is wrapped
        // first; the method-call hook below already has such a node.
        return MakeGetClassTypeValueNode(SymNode(SdGetTypeSym(typeParam)), nullptr);
    };
    methodCallServices.makeGetClassTypeValueNode = [](Node* typeParamSym) {
        return MakeGetClassTypeValueNode(typeParamSym, nullptr);
    };
    foldingServices.makeIsConstValueNode = [](Node* argument, Node* node) {
        // The routine's symbol is taken from the call being folded, so the new node can name the
        // same routine; it is null where that call holds a number.
        return MakeIsConstValueNode(argument, CalleeRoutine(node));
    };
    foldingServices.makeSizeOfValueNode = [](Node* argument, Node* node) {
        return MakeSizeOfValueNode(argument, CalleeRoutine(node));
    };
    InstallRecallFixUpMakers();
}
