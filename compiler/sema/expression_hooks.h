#pragma once
// What the expression primitives need of parts of the analyser built later (assignments, class
// derivation, type identity, generic instances, overload resolution, code insight) and of code
// emission's tables. Each hook may be null; the comment beside it says what is used then.

#include <cstdint>

struct Node;
struct ProcBlock;
struct Symbol;
struct TypeRecord;
struct UnitRecord;

struct ExpressionHooks {
    // An assignment statement (null: expressionServices.makeAssign, else a kind-35 statement).
    Node* (*makeAssign)(Node* target, Node* value);
    // Whether type derives from base (null: the symbol tables' TypeIsDerived, which the
    // analyser's IsDerived answers once InitExpr has run).
    int (*isDerived)(TypeRecord* type, TypeRecord* base);
    // Whether two types are identical (null: the symbol tables' TypesIdentical).
    int (*identicalTypes)(TypeRecord* a, TypeRecord* b);
    // The instantiated form of a generic instance (null: its resolved type, else itself).
    TypeRecord* (*instantiateGenericType)(TypeRecord* instance);
    // A generic class instantiated over its own type parameters (null: the class itself).
    TypeRecord* (*selfInstance)(TypeRecord* genericClass);
    // The result type of an instantiated procedure type with its type arguments applied
    // (null: the generic procedure type's result type unchanged).
    TypeRecord* (*instanceResultType)(TypeRecord* procInstance);
    // A member of a generic type found through its constraints (null: none found).
    Symbol* (*genericFldLookup)(TypeRecord* type, std::uint8_t hash, const char* name, UnitRecord* scope,
                                TypeRecord* context, std::uint16_t flags, TypeRecord** foundIn);
    // Code insight's own answer whether the point is inside a generic (null: no).
    int (*codeInsightInGeneric)();
    // Whether a routine block is an anonymous method's (null: no).
    int (*isAnonMethodBlock)(const ProcBlock* block);
    // A value of any other type converted to a method-reference type, or the error node after a
    // report (null: the implicit conversion only).
    Node* (*convertToMethRef)(TypeRecord* methRefType, Node* value);
    // Overload resolution's state (null: nothing to do).
    void (*initOverload)();
    void (*resetOverload)();
    // Code emission: an indirection into a string rewritten so that assigning through it keeps
    // the string unique (null, or a null answer: no rewrite needed).
    Node* (*fixAssignmentIntoString)(Node* indirection);
    // A property read of the object by the access kind (null: a conversion node of the object
    // to the property's interface, the delegation left to code emission).
    Node* (*accessProperty)(Node* object, Symbol* property, int accessKind);
    // Code emission: the default value of a type parameter's argument (null: a generic cast of
    // the nil constant, decided at instantiation).
    Node* (*defaultValue)(TypeRecord* typeParam, Symbol* typeSym);
    // Code emission: the run-time class of a type parameter's argument (null: the type operand).
    Node* (*classTypeValue)(TypeRecord* typeParam);
    // Code emission: the fill offsets of its fixup table and of its scope table, and the scope
    // table's start (null: empty tables).
    std::int32_t (*fixupTableFill)();
    std::int32_t (*scopeTableFill)();
    std::uint8_t* (*scopeTable)();
    // Whether an implicit conversion operator from source to target exists; asks only, reports
    // nothing (null: none).
    int (*hasImplicitConversion)(TypeRecord* target, TypeRecord* source);
    // The constraint rating of a type for a type parameter, the value's expression given where
    // there is one, by the inference variant when mode has bit 0 (null: 0, no constraint
    // satisfied).
    int (*constraintRating)(TypeRecord* type, TypeRecord* typeParam, Node* argExpr, int mode);
};
extern ExpressionHooks expressionHooks;

// The hooks' answers, or the plain answers where a hook is null.
Node* HookMakeAssign(Node* target, Node* value);
int HookIsDerived(TypeRecord* type, TypeRecord* base);
int HookIdenticalTypes(TypeRecord* a, TypeRecord* b);
TypeRecord* HookInstantiate(TypeRecord* instance);
