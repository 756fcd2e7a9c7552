#pragma once
// Generic constants: the initialiser and value trees of constants declared in generic code, kept with
// their generic owner, and each closed instance of the owner's type writing its typed constants' data
// from them.

#include <cstdint>

struct Node;
struct Symbol;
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
// The kept tree of a constant, or null.
Node* GetGenericConstExpr(const Symbol* constant);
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
