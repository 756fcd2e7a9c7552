// The type table of one block of symbolic debug information: the debug type index of every
// compiler type, and the records of the global types subsection. Primitive types have fixed
// indices below 0x1000; every other type gets numbered slots from 0x1000 on, with the reference
// records var parameters and class variables need, and is written slot by slot.
#pragma once

#include <cstdint>
#include <vector>

struct TypeRecord;
struct Symbol;

// Primitive indices.
enum : std::uint32_t {
    kDbgTypeNone = 0,
    kDbgTypeVoid = 3,
    kDbgTypeCurrency = 4,
    kDbgTypeInt8 = 16,
    kDbgTypeUInt8 = 32,
    kDbgTypeBool8 = 48,
    kDbgTypeBool16 = 49,
    kDbgTypeBool32 = 50,
    kDbgTypeReal32 = 64,
    kDbgTypeReal64 = 65,
    kDbgTypeReal80 = 66,
    kDbgTypeReal48 = 68,
    kDbgTypeAnsiChar = 97,
    kDbgTypeWideChar = 113,
    kDbgTypeInt16 = 114,
    kDbgTypeUInt16 = 115,
    kDbgTypeInt32 = 116,
    kDbgTypeUInt32 = 117,
    kDbgTypeInt64 = 118,
    kDbgTypeUInt64 = 119,
    kDbgTypeUntypedRef = 0x0403,
    kDbgTypeTableBase = 0x1000,
    kDbgEmptyArgListType = 0x1000,
};

// Record and subrecord kinds of the global types.
enum : std::uint16_t {
    kDbgLeafPointer = 0x0002,
    kDbgLeafClass = 0x0004,
    kDbgLeafRecord = 0x0005,
    kDbgLeafEnum = 0x0007,
    kDbgLeafProcedure = 0x0008,
    kDbgLeafMethodType = 0x0009,
    kDbgLeafShape = 0x000A,
    kDbgLeafArgList = 0x0201,
    kDbgLeafFieldList = 0x0204,
    kDbgLeafMethodList = 0x0207,
    kDbgLeafSet = 0x0030,
    kDbgLeafSubrange = 0x0031,
    kDbgLeafArray = 0x0032,
    kDbgLeafShortString = 0x0033,
    kDbgLeafClosure = 0x0034,
    kDbgLeafProperty = 0x0035,
    kDbgLeafAnsiString = 0x0036,
    kDbgLeafVariant = 0x0037,
    kDbgLeafClassRef = 0x0038,
    kDbgLeafWideString = 0x0039,
    kDbgLeafUnicodeString = 0x003A,
    kDbgSubBaseClass = 0x0400,
    kDbgSubEnumerator = 0x0403,
    kDbgSubMember = 0x0406,
    kDbgSubClassVar = 0x0407,
    kDbgSubMethod = 0x0408,
    kDbgSubVfPointer = 0x040A,
};

// Pointer record attributes.
enum : std::uint16_t { kDbgPointerAttr = 0x000A, kDbgReferenceAttr = 0x002A };

// The fixed slots: the empty argument list, then references to these primitives in this order.
constexpr std::uint32_t kDbgFixedSlots = 19;
extern const std::uint32_t kDbgBuiltinTypes[kDbgFixedSlots - 1];
// Room for slots when a table starts; it doubles when full.
constexpr std::uint32_t kDbgTypeTableStart = 1024;

// Sets up the table with its fixed slots (indices are given afresh for every block).
void InitTypeTab();
void ShutdownTypeTab();
// The type's index, entering it and what it needs into the table. A null type is internal error.
std::uint32_t GenType(TypeRecord* type);
// The index last given to the type in this table (0 when it has none).
std::uint32_t TypeIndexOf(TypeRecord* type);
// The index of the reference to a type: the slot in front of a table type, a primitive's fixed
// reference, or the untyped reference.
std::uint32_t VarTypeOfType(std::uint32_t index);
// The debug code of a calling convention (internal error for a code without one).
std::uint8_t CallingConventionOf(std::uint8_t code);
// Writes the global types subsection through the linker output; its size.
std::uint32_t WriteTypes();
// The type records alone, unpadded, as the object form hands them on.
std::vector<std::uint8_t> TypeRecordBytes();

// The object form's external index of a type of another unit (a negative number), or 0 for a
// type of the unit itself; null outside the object form.
extern std::uint32_t (*debugExternalTypeIndex)(TypeRecord* type);

// The table's slots in use and its room, for checks.
std::uint32_t TypeCount();
std::uint32_t TypeTableCapacity();
// The type whose records begin at a slot's index (null for reserved and fixed slots).
TypeRecord* TypeOfIndex(std::uint32_t index);

// Member attributes from a member's visibility byte, and the virtual-dispatch test of methods.
std::uint16_t DebugMemberAttribute(const Symbol* member);
bool DebugMethodIsVirtual(const Symbol* method);
