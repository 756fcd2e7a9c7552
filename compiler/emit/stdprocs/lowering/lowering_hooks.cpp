// The lowering of the type, memory and string families, and the analyser's hooks into their node
// makers.

#include "lowering_hooks.h"

#include "constant_folding.h"
#include "dynamic_array_building.h"
#include "expression_hooks.h"
#include "for_in_statements.h"
#include "managed_values.h"
#include "method_calls.h"
#include "parameter_passing.h"
#include "self_and_result.h"
#include "standard_routine_calls.h"
#include "string_routines.h"
#include "tree_nodes.h"
#include "type_intrinsics.h"
#include "type_records.h"
#include "variable_addresses.h"

void InstallStandardRoutineLowering() {
    stdProcLowering.lower[kStdFamilyTypes] = LowerTypeIntrinsic;
    stdProcLowering.lower[kStdFamilyMemory] = LowerMemoryRoutine;
    stdProcLowering.lower[kStdFamilyStrings] = LowerStringRoutine;
    parameterPassingServices.callDynArrayHigh = CallDynArrayHigh;
    forInServices.callDynArrayLength = CallDynArrayLength;
    expressionHooks.fixAssignmentIntoString = [](Node* indirection) {
        return NeedsToFixAssignmentIntoString(indirection) ? FixAssignmentIntoString(indirection) : nullptr;
    };
    typeInitializerServices.makeInitializeValueNode = [](std::uint8_t kind, Symbol* storage, TypeRecord* type) {
        return AsStatement(
            MakeInitializeValueNode(kind, TakeVarAddress(SymNode(storage)), type, nullptr, nullptr, nullptr, 0));
    };
    dynArrayBuildingServices.setDynArrayLength = SetDynArrayLength;
    expressionHooks.defaultValue = [](TypeRecord* typeParam, Symbol* typeSym) {
        return MakeDefaultValueNode(typeParam, typeSym, nullptr);
    };
    expressionHooks.classTypeValue = [](TypeRecord* typeParam) {
        return MakeGetClassTypeValueNode(SymNode(SdGetTypeSym(typeParam)), nullptr);
    };
    methodCallServices.makeGetClassTypeValueNode = [](Node* typeParamSym) {
        return MakeGetClassTypeValueNode(typeParamSym, nullptr);
    };
    foldingServices.makeIsConstValueNode = [](Node* argument, Node* node) {
        Symbol* routine = node && node->op1 && IsSymbolLeaf(node->op1) ? NodeSym(node->op1) : nullptr;
        return MakeIsConstValueNode(argument, routine);
    };
}
