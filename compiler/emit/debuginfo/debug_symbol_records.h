// The symbol records of the symbolic debug information: procedures with their scopes, variables
// in frames and registers, data, constants, type names, with scopes and the global procedure
// references, each written into the bytes of its subsection. Offsets that records name are
// offsets from the start of their subsection.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "debug_record_bytes.h"

enum : std::uint16_t {
    kDbgSymCompile = 0x0001,
    kDbgSymRegister = 0x0002,
    kDbgSymTypeName = 0x0004,
    kDbgSymSearch = 0x0005,
    kDbgSymEnd = 0x0006,
    kDbgSymProcRef = 0x0020,
    kDbgSymUses = 0x0024,
    kDbgSymNamespace = 0x0025,
    kDbgSymUsing = 0x0026,
    kDbgSymConstant = 0x0027,
    kDbgSymFrame = 0x0200,
    kDbgSymLocalData = 0x0201,
    kDbgSymPublicData = 0x0202,
    kDbgSymLocalProc = 0x0204,
    kDbgSymGlobalProc = 0x0205,
    kDbgSymWith = 0x0208,
    kDbgSymRegisterRanges = 0x0211,
    kDbgSymStaticLink = 0x0230,
};

// The flags of a constant or type name that other units see.
constexpr std::uint16_t kDbgSymPublicFlag = 4;

// Where the end and next fields of a procedure record lie, from the record's start.
constexpr std::uint32_t kDbgProcEndField = 8;
constexpr std::uint32_t kDbgProcNextField = 12;

struct DebugProcedure {
    bool global;  // 0x0205, with its link name; else 0x0204
    std::uint32_t parent;
    std::uint32_t end;
    std::uint32_t next;
    std::uint32_t codeLength;
    std::uint32_t bodyStart;
    std::uint32_t bodyEnd;
    std::uint32_t offset;
    std::uint16_t segment;
    std::uint32_t type;
    std::uint32_t name;
    std::string linkName;  // empty: none
};
std::uint32_t PutProcedure(DebugBytes& out, const DebugProcedure& p);
std::uint32_t PutEndOfScope(DebugBytes& out);
std::uint32_t PutStaticLink(DebugBytes& out, std::int32_t frameOffset);
std::uint32_t PutFrameVariable(DebugBytes& out, std::int32_t frameOffset, std::uint32_t type, std::uint32_t name);
std::uint32_t PutRegisterVariable(DebugBytes& out, std::uint32_t type, std::uint16_t reg, std::uint32_t name);
struct DebugRegisterRange {
    std::uint32_t position;
    std::uint32_t length;
    std::uint16_t reg;
};
std::uint32_t PutRegisterRanges(DebugBytes& out, const std::vector<DebugRegisterRange>& ranges);
std::uint32_t PutData(DebugBytes& out, bool isPublic, std::uint32_t offset, std::uint16_t segment, std::uint32_t type,
                      std::uint32_t name);
// value: the constant's bytes (of a type of form 10 or below, the first four).
std::uint32_t PutConstant(DebugBytes& out, std::uint32_t type, bool isPublic, std::uint32_t name,
                          const std::vector<std::uint8_t>& value, bool ordinalForm);
std::uint32_t PutTypeName(DebugBytes& out, std::uint32_t type, bool isPublic, std::uint32_t name);
struct DebugWithScope {
    std::uint32_t parent;
    std::uint32_t length;
    std::uint32_t start;
    std::uint16_t segment;
    std::uint32_t type;
    std::uint32_t name;
    std::int32_t frameOffset;
};
std::uint32_t PutWithScope(DebugBytes& out, const DebugWithScope& w);
std::uint32_t PutProcedureReference(DebugBytes& out, std::uint32_t type, std::uint32_t name, std::uint32_t offset,
                                    std::uint32_t segment);
std::uint32_t PutUses(DebugBytes& out, const std::vector<std::uint32_t>& names);
// The compile record: the machine, the language, the flags and the compiler's identification.
std::uint32_t PutCompile(DebugBytes& out);
std::uint32_t PutNamespace(DebugBytes& out, std::uint32_t unitName, const std::vector<std::uint32_t>& used);
std::uint32_t PutUsing(DebugBytes& out, std::uint32_t unitName, const std::vector<std::uint32_t>& used);

// Machine byte and identification of the compile record.
#ifdef QX_TARGET_X86
constexpr std::uint8_t kDbgCompileMachine = 0x03;
#else
constexpr std::uint8_t kDbgCompileMachine = 0xD0;
#endif
constexpr std::uint8_t kDbgCompileLanguage = 4;
constexpr std::uint16_t kDbgCompileFlags = 0x1808;
constexpr const char* kDbgCompilerId = "QX320.0";

// Register numbers of the x86 code generator's registers (EAX, EDX, ECX, EBX, ESI, EDI, EBP, ESP)
// for values of 4, 2 and 1 bytes.
extern const std::uint16_t reg4Map[8];
extern const std::uint16_t reg2Map[8];
extern const std::uint16_t reg1Map[8];
// The register number of a symbol held in a register: code (8 and above: less 8) mapped by the
// width of the value. wholeRegister: the symbol is no variable or value parameter, its type's
// size is 4 or negative, or its form above 12; else the size picks the map.
std::uint16_t DebugRegisterNumber(std::uint8_t code, bool wholeRegister, std::int32_t size);
