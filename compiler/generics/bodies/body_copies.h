#pragma once
// Copies of stored bodies for other symbols: for a cloned symbol (a plain copy), and for an instance
// of a generic routine or method, whose copy has the type arguments put in for the type parameters
// through the caller's replacement operations. A copy belongs to the current unit: it lives in the
// unit's zone and the symbols and types it names are imported into the unit.

#include <cstdint>

struct CloneTypeContext;
struct PortableBody;
struct Symbol;
struct TypeRecord;

// What an instantiating caller makes of the body's own symbols and of what it imports. All entries
// absent together: a plain copy.
struct CloneBodyOps {
    // For a local variable or result slot, or a slot without symbol (bodySym null).
    Symbol* (*makeVariable)(CloneBodyOps* ops, TypeRecord* type, Symbol* bodySym);
    // For constants and typed constants.
    Symbol* (*makeConstant)(CloneBodyOps* ops, TypeRecord* type, Symbol* bodySym);
    Symbol* (*makeAbsolute)(CloneBodyOps* ops, TypeRecord* type, Symbol* bodySym);
    Symbol* (*makeTypeSymbol)(CloneBodyOps* ops, TypeRecord* type, Symbol* bodySym);
    Symbol* (*makeLabel)(CloneBodyOps* ops);
    // Copies a constant's value into the new symbol's value slot.
    void (*copyConstValue)(CloneBodyOps* ops, std::uint64_t* slot, std::uint64_t value, TypeRecord* type);
    // Applied to every type the copy imports.
    TypeRecord* (*replaceType)(CloneTypeContext* ctx, TypeRecord* type);
    // Applied to every imported symbol before it is imported.
    void (*replaceSymbol)(Symbol** slot, void* userData);
    void* userData;
    // Used when attributes of body symbols are copied.
    CloneTypeContext* attrCtx;
};

// What copies need of the generic constants: the instantiated value of a local constant whose own
// value is a stored generic constant expression. Null: the value stays as copied.
struct BodyCopyServices {
    void (*generateInstantiatedConst)(Symbol* newConst, Symbol* genericConst, CloneBodyOps* ops);
};
extern BodyCopyServices bodyCopyServices;

PortableBody* CloneBodyBlob(Symbol* owner, PortableBody* body);
// callSite: the routine that receives an inline expansion, or null. paramList: the address of the new
// owner's parameter list, whose symbols serve the body's local slots in order; slots beyond it get
// symbols made by the operations, appended to the list. Null when body is null.
PortableBody* CloneBodyBlobCore(Symbol* callSite, Symbol* owner, PortableBody* body, Symbol** paramList,
                                CloneBodyOps* ops);
// The new owner's symbol for local slot i of the copy.
Symbol* CBBBuildLocalSym(PortableBody* copy, CloneBodyOps* ops, std::uint32_t i, Symbol** paramList);

// Internal-error numbers (tag "I").
enum : int {
    kICopyLocalKind = 3501,  // a local slot of a kind no body holds
    kICopyNoOps = 3502,      // a local symbol to make without replacement operations
};
