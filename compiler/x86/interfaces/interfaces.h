#pragma once
// The interface table of a class in the x86 build: the adjustors through which a call on an
// interface reference reaches the implementing method (the reference turned into the object,
// or into the delegate an implements property yields, then a jump, a virtual-table slot or the
// dynamic-method dispatcher), and the table of interface entries the class's virtual method
// table points at, with the method tables that point at the adjustors.

#include <cstdint>

#include "interface_tables.h"

struct Symbol;
struct TypeRecord;

namespace x86 {

// The adjustors of one table are written against its symbol and the start of its block.
AdjustorStream GenIntfAdjustorStart(Symbol* tableSym, std::int32_t blockStart);
void GenIntfAdjustorEnd(const AdjustorStream& holder);

// Writes the adjustor of one interface method: the interface lies at offset in the object,
// method implements it, property (or null) is the implements property that yields the
// delegate the method is called on. Answers 0.
std::int32_t GenIntfAdjustor(const AdjustorStream* holder, TypeRecord* classType, TypeRecord* interfaceType,
                             std::int32_t offset, Symbol* method, Symbol* property);

// Whether the routine type's result comes back through a hidden result parameter (a safecall
// routine's result travels in its own out slot and does not count).
bool ResultInParam(const TypeRecord* procType);
// The registers that hold the result after a call: EAX, EDX:EAX for Int64, none for reals, for
// no result and for a hidden result.
std::uint32_t ResultRegs(const TypeRecord* procType);
// The argument bytes the caller removes after a call: all of them under cdecl, else none.
std::int32_t CallerPopBytes(const TypeRecord* procType, std::int32_t bytes);
// RET for cdecl or no argument bytes, else RET bytes.
void GenAdjustorReturn(const TypeRecord* procType, std::int32_t bytes);
// The offset of the helper's instance field in the run time's class-helper base (12 when the
// field is not found).
std::int32_t GetOffsetOfFInstanceInTClassHelperBase();

// An implements property's read accessor, the instance's own member for an instantiated class.
Symbol* ImplementsReaderOf(TypeRecord* classType, Symbol* property);

// Builds the class's interface table in the code section and answers its symbol; offset
// receives the offset of the entry count from the block's start. A generic class or an open
// instance gets an empty symbol (offset untouched).
Symbol* MakeInterfaceTable(TypeRecord* classType, std::int32_t* offset);

// Makes these the interface-table services of the library.
void InstallInterfaceTables();

}  // namespace x86

// Internal-error numbers of the interface tables (tag "C").
enum : int {
    kCgAdjustorConvention = 5301,
    kCgAdjustorResultForm = 5302,
    kCgAdjustorReaderKind = 5303,
    kCgAdjustorReaderConvention = 5304,
};
