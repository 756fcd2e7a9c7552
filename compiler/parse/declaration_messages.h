#pragma once
// Message ids of the diagnostics the type parsers report.

#include <cstdint>

#include "diagnostics.h"

enum : std::int32_t {
    kMsgOrdinalRequired = ErrId(83),           // E2001
    kMsgFileTypeNotAllowed = ErrId(84),        // E2002
    kMsgUndeclaredIdent = ErrId(85),           // E2003
    kMsgIdentRedeclared = ErrId(86),           // E2004
    kMsgNotTypeIdent = ErrId(87),              // E2005
    kMsgPackedNotAllowed = ErrId(88),          // E2006
    kMsgConstOrTypeExpected = ErrId(89),       // E2007
    kMsgLowExceedsHigh = ErrId(93),            // E2011
    kMsgMustBeInteger = ErrId(95),             // E2013
    kMsgSetTooLarge = ErrId(110),              // E2028
    kMsgExpectedFound = ErrId(111),            // E2029
    kMsgStringTooLong = ErrId(138),            // E2056
    kMsgOnlyInTypeSection = ErrId(140),        // E2058
    kMsgTypeIncomplete = ErrId(168),           // E2086
    kMsgTypeTooLarge = ErrId(182),             // E2100
    kMsgNeedsFinalizationInFile = ErrId(237),  // E2155
    kMsgHelperInDeclaration = ErrId(609),      // E2527
};

// Named warning WIDECHAR_REDUCED (x1050).
constexpr int kWarnWideCharReduced = 50;

// Internal-error numbers of the declaration parser (tag "D").
enum : int {
    kDCompatibilityTypeMissing = 4401,
    kDSetSize = 4402,
    kDNestedInstance = 4403,
    kDEnumContainerMember = 4404,
};
