#pragma once
// The flag word of routine types and the calling-convention codes, shared by the symbol tables
// (overloads, hidden parameters) and the declaration parser (headings and directives).

#include <cstdint>

enum : std::uint32_t {
    kProcFlagClassMethod = 0x1,
    kProcFlagFunction = 0x2,
    kProcFlagMethod = 0x4,
    kProcFlagNoParamList = 0x8,
    kProcFlagOfObject = 0x10,
    kProcFlagAbstract = 0x20,
    kProcFlagHasSelf = 0x40,
    kProcFlagConstructor = 0x80,
    kProcFlagDestructor = 0x100,
    kProcFlagOverload = 0x800,
    kProcFlagAncestorOverloads = 0x1000,
    kProcFlagGenerated = 0x2000,
    kProcFlagExtraOverload = 0x4000,
    kProcFlagVarargs = 0x8000,
    kProcFlagInHelper = 0x20000,
    kProcFlagFinal = 0x40000,
    kProcFlagAutomated = 0x100000,
    kProcFlagHelperClassSelf = 0x200000,
    kProcFlagFromHelper = 0x400000,  // a stub copied from a class helper into a class
    kProcFlagOperator = 0x800000,
    kProcFlagConversion = 0x1000000,
    kProcFlagInlineKept = 0x2000000,
    kProcFlagAutoInline = 0x4000000,
    kProcFlagAnonymous = 0x8000000,
    kProcFlagUnsafeResult = 0x20000000,
};

enum : std::uint8_t {
    kCallRegister = 0,
    kCallCdecl = 1,
    kCallPascal = 2,
    kCallStdcall = 3,
    kCallSafecall = 4,
};

// Parameter flags: cleared 0x02 marks const, 0x80 out, 0x40 const [Ref].
enum : std::uint8_t {
    kParamFlagsInitial = 0x03,
    kParamNotConst = 0x02,
    kParamRef = 0x40,
    kParamOut = 0x80,
};
