#pragma once
// Message ids of the diagnostics the type parsers report.

#include <cstdint>

#include "diagnostics.h"

enum : std::int32_t {
    kMsgFileTypeNotAllowed = ErrId(84),        // E2002
    kMsgUndeclaredIdent = ErrId(85),           // E2003
    kMsgIdentRedeclared = ErrId(86),           // E2004
    kMsgNotTypeIdent = ErrId(87),              // E2005
    kMsgPackedNotAllowed = ErrId(88),          // E2006
    kMsgConstOrTypeExpected = ErrId(89),       // E2007
    kMsgLowExceedsHigh = ErrId(93),            // E2011
    kMsgSetTooLarge = ErrId(110),              // E2028
    kMsgStringTooLong = ErrId(138),            // E2056
    kMsgClassTypeRequired = ErrId(103),        // E2021
    kMsgOnlyInTypeSection = ErrId(140),        // E2058
    kMsgTypeIncomplete = ErrId(168),           // E2086
    kMsgTypeTooLarge = ErrId(182),             // E2100
    kMsgTypeExpected = ErrId(192),             // E2110
    kMsgNeedsFinalizationInFile = ErrId(237),  // E2155
    kMsgResStringTooLong = ErrId(463),         // E2381
    kMsgFragmentNotMarked = ErrId(561),        // E2479
    kMsgTypeParamsNotAllowed = ErrId(590),     // E2508
    kMsgHelperInGenericContext = ErrId(671),   // E2589
    kMsgLocalGenericType = ErrId(676),         // E2594
    kMsgHelperInDeclaration = ErrId(609),      // E2527
    kMsgInstanceForTypedType = ErrId(656),     // E2574
    kMsgTypeParamForTypedType = ErrId(694),    // E2612
};

// Named warning UNSUPPORTED_CONSTRUCT (x1025).
constexpr int kWarnUnsupportedConstruct = 25;

// Named warning WIDECHAR_REDUCED (x1050).
constexpr int kWarnWideCharReduced = 50;

// Internal-error numbers of the declaration parser (tag "D").
enum : int {
    kDCompatibilityTypeMissing = 4401,
    kDSetSize = 4402,
    kDNestedInstance = 4403,
    kDEnumContainerMember = 4404,
};
