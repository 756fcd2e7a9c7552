#pragma once
// Questions about class, object and interface types that conversions ask (derivation through
// generic ancestors, implemented interfaces, Variant convertibility), the conversion of a class
// value to an interface it implements, and the is and as operators with the shortcuts of what
// is known while compiling.

#include <cstdint>

struct InterfaceEntry;
struct Node;
struct TypeRecord;

// 1 when a is b or derives from it (class references stand for their classes).
int IsDerived(TypeRecord* a, TypeRecord* b);
// E2010 unless IsDerived (a, b); the answer.
int CheckIsDerived(TypeRecord* a, TypeRecord* b);
// 1 when t (a structured type or a type parameter) implements the interface i.
int SupportsInterface(TypeRecord* t, TypeRecord* i);
// The first implemented-interface entry along k and its ancestors whose interface is a root.
InterfaceEntry* SupportsIUnknownInterface(TypeRecord* k);
// 1 when k or an ancestor lists exactly i; the entry through out when asked.
int CanCastClassToInterface(TypeRecord* k, TypeRecord* i, InterfaceEntry** out);
// The interface value of the class value e for the entry.
Node* MakeInterfaceCast(Node* e, TypeRecord* i, InterfaceEntry* entry);
// The interface value, or the error node after E2010.
Node* CastClassToInterface(Node* e, TypeRecord* i);
int CanCastFromVariant(TypeRecord* t);
int CanCastToVariant(TypeRecord* t);

// Operators of ClassOpKind.
enum : std::uint8_t { kNodeIs = 199, kNodeAs = 200, kNodeWeakRef = 209 };
// The action code 0..9 of an is (199) or as (200) of a left operand of type l and a type r.
int ClassOpKind(std::uint8_t op, TypeRecord* l, TypeRecord* r);
// e is / as the type operand t (a type symbol, or a class reference value); report 0 stays silent.
Node* MakeStaticIsExpr(Node* e, Node* t, int report);
Node* MakeStaticAsExpr(Node* e, Node* t, int report);
// The run-time test and conversion.
Node* BuildStaticIsExpr(Node* e, Node* t);
Node* BuildStaticAsExpr(Node* e, Node* t);
Node* MakeWeakReference(Node* e);
// Bit 0 of an is or as node's spare byte: decided when the generic is instantiated.
enum : std::uint8_t { kNodeDecidedAtInstantiation = 0x01 };

// What an explicit cast between the type parameter p and t builds: 0 nothing by this rule, 1 a
// reinterpretation, 2 a generic cast node, 3 a generic cast node that stays a variable.
int IsGenericParamCastable(TypeRecord* p, TypeRecord* t);

// Internal-error numbers (tag "E").
enum : int {
    kEClassToInterfaceForms = 1250,
    kEInterfaceEntryWithoutProperty = 1251,
    kEClassOpKind = 1252,
};
