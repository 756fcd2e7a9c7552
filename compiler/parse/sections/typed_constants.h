#pragma once
// Typed constants and initialised variables: the value after "=" written as the bytes of the
// symbol's data block, with a relocation for every address inside it, the pool of string
// literals and the extra blocks (list literals) written after it, and run-time initialisation
// entries for what only start-up can set.

#include <cstdint>

struct Node;
struct Symbol;
struct TypeRecord;

// Writes the data of a typed constant or initialised variable (dataSym) from the value at the
// current token. owner: the routine or type in whose scope the declaration stands, or null;
// constant: the member of a class typed constant, or null.
void Initialize(Symbol* owner, Symbol* constant, Symbol* dataSym, std::int32_t line);
// Parses a value of the type and writes its bytes at the current position; offset is the
// value's offset within dataSym.
void ParseAndEmitTypedConstant(TypeRecord* type, Symbol* dataSym, std::int32_t offset);
// One "name: value" of a record constant after the bytes up to end; the new end.
std::int32_t ParseAndEmitTypedRecordField(TypeRecord* record, std::int32_t end, Symbol* dataSym, std::int32_t base);
// Reads a field name and the ":" after it; the field, or null (reported).
Symbol* ParseTypedRecordField(TypeRecord* record);

// A constant of an address type: a 32-bit long for types of up to 4 bytes, else eight bytes, or a
// nil pointer without a value.
void GenLongOrPtrConst(TypeRecord* type, Node* value);
// n zero bytes.
void FillZeroes(std::int32_t count);
// Zero bytes from offset from to offset to of a record or object; an object's VMT pointer in that
// range is written as its VMT's address.
void FillRecord(TypeRecord* type, std::int32_t from, std::int32_t to);

// An address of target plus addend at the current position (a relocation with the addend in the
// pointer-sized slot, sign-extended).
void GenAddress(Symbol* target, std::int64_t addend);

// The string pool of typed constants and the blocks written after the current one.
void InitStringPoolSym();
Symbol* FlushStringPoolSym();
using PendingDataCallback = void (*)(Symbol* sym, void* userData);
Symbol* MakePendingDataSymbol(std::uint8_t kind, PendingDataCallback callback, void* userData);
void FlushPendingDataSymbols();

// Hooks the writer into the constant and variable sections.
void InstallTypedConstants();

// Displacement of a class reference inside a VMT: 25 pointers for classes, 3 for object types.
std::int32_t ClassRefDisplacement(const TypeRecord* classType);
