#pragma once
// Generic constants: the initialiser and value trees of constants declared in generic code, kept with
// their generic owner, and each closed instance of the owner's type writing its typed constants' data
// from them.

#include <cstdint>

struct Node;
struct Symbol;
struct TRMap;
struct TypeList;
struct TypeRecord;

// Extended flags of a constant whose tree is kept: it has a kept body, and that body is generic.
constexpr std::uint32_t kSymExGenericBody = 0x400000;

// What instantiation needs of the typed-constant writer; null hooks write nothing.
struct GenericConstServices {
    // Writes one instance's data block for dataSym from a kept tree.
    void (*emitInstantiatedTypedConstant)(Symbol* dataSym, Node* tree);
    // Puts an instance's data symbol on the unit's symbol list.
    void (*appendUnitSymbol)(Symbol* sym);
};
extern GenericConstServices genericConstServices;

// Keeps a copy of tree (made in the expression arena) in the unit zone with owner, the routine or type
// in whose generic scope the constant was declared. A typed constant's data is then written for every
// closed instance of the owner's type made so far, and for every one made later.
void RecordGenericConstExpr(Symbol* owner, Symbol* constant, Node* tree);
// The value tree of a constant declared in generic code (a constant with the generic-body flag),
// rebuilt for the arguments of the instance that contains it; null for any other constant or when
// nothing can be rebuilt. Until bodies can be rebuilt: the kept tree of a generic constant (typed
// ones included) asked for itself, else null.
Node* GetGenericConstExpr(Symbol* constant);

// The expression of generic, rebuilt for target under map (its type parameters sent to their
// arguments); target then carries the generic-body flag. Null when generic has no recorded body or
// no body can be rebuilt.
Node* InstantiateGenericConstBody(Symbol* target, Symbol* generic, TRMap* map);
// A true constant of container (an instance): its value rebuilt, a value that is not constant for
// the arguments giving its type's default; an open container gives none. target is always marked
// instantiated. Returns target.
Symbol* InstantiateGenericConst(Symbol* target, Symbol* generic, TypeRecord* container, TRMap* map);
// A typed constant or class variable with a generic initial value: the data of container's copy,
// shared between units when declaringGeneric may be and typeArgs allow it; an open container
// gets an empty data block.
void InstantiateGenericStructConst(Symbol* target, Symbol* generic, TypeRecord* container, TypeRecord* declaringGeneric,
                                   TypeList* typeArgs, TRMap* map);
// The value or data of a copy of a generic constant, for instance (none for a copy made outside a
// generic instance).
void GenerateInstantiatedConst(Symbol* target, Symbol* generic, TypeRecord* instance, TRMap* map);
// Writes, once per instance, the data of the typed constants kept for instance's generic type.
// Open instances (arguments still type parameters) write nothing.
void InstantiateGenericTypedConstants(TypeRecord* instance);
// The data symbol written for a kept constant in an instance, or null.
Symbol* InstantiatedTypedConstantOf(const Symbol* constant, const TypeRecord* instance);
// Makes the declaration parser keep its generic trees here and instances write through the
// typed-constant writer.
void InstallGenericConstants();
// Forgets the kept trees and written instances of the units compiled so far.
void ResetGenericConstants();
