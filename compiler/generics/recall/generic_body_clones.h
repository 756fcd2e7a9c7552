#pragma once
// The copy of a recorded generic body for one instance: the body's own symbols remade in the
// instance's scope, its types and outside symbols put through the caller's replacement, the type
// parameters replaced through the instance's type-replace map. The same operations serve the copy
// an inline expansion of an instance makes at its call site.

#include <cstdint>

#include "body_copies.h"
#include "type_clones.h"

struct PortableBody;
struct Symbol;
struct TRMap;
struct TypeRecord;

using GenericBodyTypeProc = void (*)(TypeRecord** type, CloneTypeContext* data);
using GenericBodySymbolProc = void (*)(Symbol** sym, CloneTypeContext* data);

// The operations handed to the body copier. The copier gives its callbacks the record back through
// their first argument or its user data, so the operations come first.
struct GenericBodyCloneOps {
    CloneBodyOps ops;
    // Replaces the type parameters through the map; copies of the body symbols' attributes use it.
    CloneTypeContext typeContext;
    GenericBodyTypeProc typeProc;
    GenericBodySymbolProc symbolProc;
    CloneTypeContext* data;
};

// Fills the operations and sets up their clone-type context over map; release with
// FinalizeGenericBodyCloneOps.
void InitGenericBodyCloneOps(GenericBodyCloneOps* ops, TRMap* map, GenericBodyTypeProc typeProc,
                             GenericBodySymbolProc symbolProc, CloneTypeContext* data);
void FinalizeGenericBodyCloneOps(GenericBodyCloneOps* ops);

// The clone-type context's callbacks.
TypeRecord* IRGTReplaceType(CloneTypeContext* ctx, TypeRecord* type);
TypeReplaceRec* IRGTFindTypeReplaceRecCallBack(CloneTypeContext* ctx, TypeRecord* type);
void IRGTRecordNewTypeCallBack(CloneTypeContext* ctx, TypeRecord* source, TypeRecord* clone);
TypeRecord* IRGTInstantiateTypeCallBack(CloneTypeContext* ctx, TypeRecord* instance);

// The copy's symbols. One made from a body symbol takes its kind and name and joins the current
// scope's declarations; a temporary without one is placed by the temporaries' allocator.
Symbol* IRGTNewTempVar(CloneBodyOps* ops, TypeRecord* type, Symbol* bodySym);
Symbol* IRGTNewConstSym(CloneBodyOps* ops, TypeRecord* type, Symbol* bodySym);
// An absolute variable is always made from the body's symbol: without one, the body is corrupt.
Symbol* IRGTNewAbsVarSym(CloneBodyOps* ops, TypeRecord* type, Symbol* bodySym);
Symbol* IRGTNewTypeSym(CloneBodyOps* ops, TypeRecord* type, Symbol* bodySym);
Symbol* IRGTNewLabel(CloneBodyOps* ops);
// A constant's value copied into the unit's zone.
void IRGTCloneConstValue(CloneBodyOps* ops, std::uint64_t* slot, std::uint64_t value, TypeRecord* type);

// Gives routine (or constant) owner its own copy of the generic body, the type parameters replaced
// through map; a routine's own parameters stand for the body's parameter slots. The copy becomes
// owner's recorded body.
void InlineReplaceGenericTypes(Symbol* owner, PortableBody* body, TRMap* map, GenericBodyTypeProc typeProc,
                               GenericBodySymbolProc symbolProc, CloneTypeContext* data);

// Internal-error numbers (tag "I").
enum : int {
    kIRecallAbsoluteWithoutSymbol = 3701,  // an absolute variable to copy without the body's symbol
    kIRecallNoUnit = 3702,                 // a body recalled with no unit at all
};
