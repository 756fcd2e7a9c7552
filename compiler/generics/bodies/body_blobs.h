#pragma once
// The body blob: the form in which a recorded body travels in a compiled-unit file, after the other
// contents of attribute 1 of the symbol it belongs to. The writer always writes the current layout;
// the reader takes every layout this compiler has written since bodies were first stored. A blob
// comes from a file: every count is checked against the bytes left and every reference against its
// table before use, and a malformed blob stops the compile with the internal error "I".
//
// Which bodies persist, and the fingerprint through which a changed inline body changes what the
// units that use it recorded, belong to the same format.

#include <cstdint>

struct AttrCursor;
struct PortableBody;
struct Symbol;

void WriteBodyBlob(AttrCursor* c, Symbol* owner, const PortableBody* body);
// A new body in the unit zone with its owner set, or null when the stored node stream is empty.
PortableBody* ReadBodyBlob(AttrCursor* c, Symbol* owner);
// The layout part of the reader; a layout of versions 0 and 1 still has to have its local slots
// typed (PBResolveOldLocalTypes).
PortableBody* ReadBodyBlobLayout(AttrCursor* c, Symbol* owner);
// Versions 0 and 1 name no type for a local slot: each gets the index of its symbol's type.
void PBResolveOldLocalTypes(PortableBody* body);

int ShouldWriteBodyBlob(Symbol* owner, const PortableBody* body);

// The fingerprint of one symbol named by a body, and of the body stored with a symbol (0 when the
// symbol has none that would be written).
std::uint32_t SymbolVersion(const Symbol* symbol);
std::uint32_t InlineBlobVersion(Symbol* owner);

// Fills the attribute hooks of stored bodies and the fingerprint's hook.
void InstallBodyBlobs();

// Internal-error numbers (tag "I").
enum : int {
    kIBlobShort = 3401,         // an item or a count reaches past the bytes left
    kIBlobVersion = 3402,       // a layout newer than this compiler's
    kIBlobReference = 3403,     // a node, symbol-slot or type-slot reference outside its table
    kIBlobBodyKind = 3404,      // no such kind of body
    kIBlobOldTypeSlot = 3405,   // a version 0 or 1 local slot holding only a type
    kIBlobOldParamType = 3406,  // a version 0 or 1 constant's type taken from a parameter list
    kIBlobUnitRef = 3407,       // a symbol or type the unit file does not have
};
