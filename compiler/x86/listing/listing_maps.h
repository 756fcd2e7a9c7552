#pragma once
// The tables that drive the code listing's decoder: the one-byte map, the 0F map and the F2 0F and
// F3 0F maps, the groups selected by the ModR/M reg field, the x87 forms and the 3DNow! names. They
// are generated (gen/gen_listing_maps.py) into listing_maps.inc.

#include <cstdint>

namespace x86listing {

// What the decoder prints and consumes after an entry's opcode.
enum class Pattern : std::uint8_t {
    None,
    SkipModrm,            // the ModR/M byte alone
    Fence,                // sfence: the ModR/M byte alone; a memory form is a later instruction
    SkipRm,               // ModR/M and its address bytes, no text
    SkipRmImm8,           // ... and an immediate byte
    SkipThirdByteRm,      // a third opcode byte, then ModR/M and address bytes
    SkipThirdByteRmImm8,  // ... and an immediate byte
    SizeNamedWide,        // cwde / cbw
    SizeNamedDouble,      // cdq / cwd
    Imm8,
    Imm16,
    PushImm,  // immediate of the operand size, "offset " before a name of size 4
    Imm16Imm8,
    FarPointer,
    Rel8,
    RelWide,
    Imm8Al,
    Imm8Ax,
    RmReg,
    RegRm,
    Rm,
    RmImm,
    RmImm8,
    RmOne,
    RmCl,
    AccImm,
    RegInOpcode,
    RegInOpcodeAcc,
    RegInOpcodeImm,
    RmSreg,
    SregRm,
    AccMoffs,
    MoffsAcc,
    MmRegRm,
    MmRmReg,
    MmRegRmImm8,
    MmShiftImm8,
    XmmRegRm,
    XmmRmReg,
    XmmRegRmImm8,
    XmmMoveHalf,  // movhlps / movlhps with a register source
    XmmRegMmRm,
    MmRegXmmRm,
    MmRegGeneralRm,
    GeneralRmMmReg,
    MmRegGeneralRmImm8,
    GeneralRegXmmRm,
    GeneralRegMmRm,
    GeneralRegMmRmImm8,
    RegRmImm,
    RegRmImm8,
    Reg32Rm,
    RmRegImm8,
    RmRegCl,
    FromControl,
    ToControl,
    SegmentPrefix,
    LockPrefix,
    OperandSizePrefix,
    AddressSizePrefix,
    RepeatPrefix,
    TwoByteMap,
    Group,
    X87,
    Amd3dNow,
};

constexpr std::uint8_t kNoGroup = 0xFF;

struct MapEntry {
    const char* text;
    std::uint8_t length;
    Pattern pattern;
    std::uint8_t group;  // kNoGroup unless the pattern is Group
    bool sized;          // the text holds "$", written d or w by the operand size
    std::uint16_t flags;
};

struct GroupEntry {
    const char* text;
    std::uint8_t length;
    Pattern pattern;
    std::uint16_t flags;
};

struct X87MemoryForm {
    const char* text;
    std::uint8_t length;
    std::uint16_t flags;
};

enum class X87Form : std::uint8_t { None, St, StSt, StISt };

struct X87RegisterForm {
    const char* text;
    std::uint8_t length;
    X87Form form;
};

extern const MapEntry kOneByteMap[256];
extern const MapEntry kTwoByteMap[256];
extern const MapEntry kF2TwoByteMap[256];
extern const MapEntry kF3TwoByteMap[256];
extern const GroupEntry kGroups[][8];
extern const char* const kGroupNames[];
extern const char* const kMmShiftNames[3][8];
extern const X87MemoryForm kX87MemoryForms[8][8];
extern const X87RegisterForm kX87RegisterForms[8][64];
extern const char* const kAmd3dNowNames[256];

}  // namespace x86listing
