#pragma once
// The standard routines that ask questions about types (SizeOf, Default, TypeInfo, TypeOf,
// Assigned, IsConstValue, IsManagedType, HasWeakRef, GetTypeKind) and the node makers behind them.
// A question about a type known here is answered by a constant or a simple tree; inside generic
// code, where the type is still open, the answer is a deferred call (an intrinsic call node, kind
// 172, of the routine's symbol over the type) that the same node maker answers again on the
// instance. A null routine symbol stands for System's symbol of the routine's name.

#include <cstdint>

struct Node;
struct Symbol;
struct TypeRecord;
struct StdProcCall;

// A type parameter, or a type still built of type parameters.
bool IsOpenType(TypeRecord* type);
// The standard routine of the id: System's symbol of the name, or where System declares none the id
// itself in the callee's place.
Node* StdRoutineCallee(std::int32_t id, const char* name);
// A deferred call typed type of the routine (routine, or the standard routine of the id) over arg.
Node* MakeDeferredCall(Symbol* routine, std::int32_t id, const char* name, TypeRecord* type, Node* arg);

Node* MakeSizeOfValueNode(Node* symOrExpr, Symbol* routine);
int CheckDefaultValueNode(TypeRecord* type);
Node* MakeDefaultValueNode(TypeRecord* type, Symbol* typeSym, Symbol* routine);
Node* MakeTypeInfoValueNode(TypeRecord* type, Node* arg, Symbol* routine);
// The address of the type's information record (the constant 0 typed Pointer, after a report,
// when the type has no symbol to hold it).
Node* TypeInfoRef(TypeRecord* type);
Node* TypeInfoRefFromTypeSym(Symbol* typeSym);
Node* MakeAssignedValueNode(Node* e, Symbol* routine, int strict);
Node* MakeGetClassTypeValueNode(Node* typeOrExpr, Symbol* routine);
Node* MakeGetVMTPtrOffsetValueNode(Symbol* typeSym, Symbol* routine);
Node* MakeIsConstValueNode(Node* e, Symbol* routine);
Node* MakeIsManagedTypeNode(Node* symOrExpr, Symbol* routine);
Node* MakeHasWeakRefNode(Node* symOrExpr, Symbol* routine);
Node* MakeGetTypeKindNode(Node* symOrExpr, Symbol* routine);
// Whether a field of the type (or of its element, members or ancestors) is a [Weak] managed one.
int HasWeakRefMember(TypeRecord* type);
// A symbol for the type: its own, or one made for a generic instance.
Symbol* SdGetTypeSym(TypeRecord* type);
Symbol* ImportOrCreateTypeSymbolIfNeeded(TypeRecord* type);
// The classification of GetExprTraits: 1 constant, 2 not constant, 0 known per instance only.
int GetExprTraits(Node* e);

// The lowering of the family's calls in CallStdProc.
Node* LowerTypeIntrinsic(StdProcCall* call);

// Internal errors (tag "ST").
enum : int {
    kStTypeSymbolNone = 543,
    kStDefaultForm = 600,
    kStDefaultOfVoid = 622,
    kStDefaultOfFile = 689,
    kStDefaultFormAbove = 701,
    kStClassTypeOfParam = 1149,
    kStClassTypeOfForm = 1160,
    kStVmtOffsetNoVmt = 1191,
    kStVmtOffsetForm = 1192,
    kStVmtOffsetNone = 1194,
};
