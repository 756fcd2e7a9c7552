#pragma once
// The pieces of a class's interface table that the interface method resolution supplies: the
// table's symbol, and one adjustor per interface method through which a call on the interface
// reaches the implementing method. The x86 code generator writes the adjustors' code and builds
// the table itself; the x64 build builds none.

#include <cstdint>

struct InterfaceEntry;
struct Symbol;
struct TypeRecord;

// The block the adjustors are written into: the interface table's symbol and where its block
// begins in the unit's code.
struct AdjustorStream {
    Symbol* tableSym;
    std::int32_t blockStart;
};

struct InterfaceTableServices {
    // Writes, at the current position of the stream's block, the adjustor through which a call
    // of an interface method of the level reaches the implementing method (the interface field
    // lying at the instance offset; reached through the implements property when there is one).
    // Null: no adjustor code is written.
    std::int32_t (*genIntfAdjustor)(const AdjustorStream* stream, TypeRecord* classType, TypeRecord* interfaceType,
                                    std::int32_t instanceOffset, Symbol* method, Symbol* implementsProperty);
    // Builds the class's interface table: its symbol, and in *offset the offset in its block that
    // the virtual method table's interface slot points at. Null: the class has none.
    Symbol* (*makeInterfaceTable)(TypeRecord* classType, std::int32_t* offset);
};
extern InterfaceTableServices interfaceTableServices;

// A symbol in no scope, without name, for the block of an interface table: a void type with the
// pointer alignment.
Symbol* NewInterfaceTableSym();
// One adjustor per method of the entry's interface and of its ancestors; each method's slot in
// slotOffsets (count elements, all 0 at first) receives the adjustor's offset in the block. A
// method without implementation is reported.
void MakeAdjustors(const AdjustorStream& stream, InterfaceEntry* entry, TypeRecord* classType,
                   std::int32_t* slotOffsets, std::int32_t count);
