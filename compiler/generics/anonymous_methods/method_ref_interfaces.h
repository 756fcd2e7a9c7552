#pragma once
// Method-reference interfaces: every anonymous method gets an interface type of its own, derived
// from IInterface and flagged as a method reference, with one abstract method of the anonymous
// method's signature; in a generic routine the interface is generic over the routine's (and its
// containers') type parameters.

#include <cstdint>

struct ProcBlock;
struct TypeList;
struct TypeRecord;

// Method-reference flag of an interface type.
inline constexpr std::uint8_t kIntfFlagMethodRef = 0x40;
// The flags an interface takes over from its ancestor.
inline constexpr std::uint8_t kIntfInheritedFlagsMask = 0xDE;

// Builds the interface named intfName with one method named methodName of the procedure type;
// with rootTypeArgs it gets type parameters made from them and the method's type is re-expressed
// over those; generic: its symbols are flagged generic.
TypeRecord* MakeMethRefInterface(const char* intfName, const char* methodName, TypeRecord* procType,
                                 TypeList* rootTypeArgs, int generic);
// Names and builds the interface of an anonymous block from the type of its value node (the first
// of its anonRefs); kept in the block's methRefIntf.
TypeRecord* EmitAnonMethInterface(ProcBlock* anon);

// The anonymous method's interface as the block sees it: instantiated over the root's type
// arguments (those mapped through the grandparent's replacements when the parent is not the
// root); the interface itself outside a generic root.
TypeRecord* InstantiateIfGenericInProcBlockForMethRefIntf(ProcBlock* block, TypeRecord* intf);
