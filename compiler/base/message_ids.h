#pragma once
// Ids of the diagnostics that more than one file of the compiler reports; a file's own ones stay
// beside its code.

#include <cstdint>

#include "diagnostics.h"

enum : std::int32_t {
    kMsgSubrangeBounds = ErrId(12),               // x1012, reported here as an error
    kMsgUnsupportedFeature = ErrId(25),           // x1025
    kMsgUnitNotFound = ErrId(27),                 // F1027
    kMsgOrdinalRequired = ErrId(83),              // E2001
    kMsgUndeclared = ErrId(85),                   // E2003
    kMsgRedeclared = ErrId(86),                   // E2004
    kMsgIncompatible = ErrId(90),                 // E2008
    kMsgMustBeInteger = ErrId(95),                // E2013
    kMsgNotApplicable = ErrId(97),                // E2015
    kMsgConstExpected = ErrId(108),               // E2026
    kMsgConstOverflow = ErrId(181),               // E2099
    kMsgExpectedFound = ErrId(111),               // E2029
    kMsgDeclarationDiffers = ErrId(119),          // E2037
    kMsgDiffersFromPrevious = ErrId(119),         // E2037
    kMsgStatementsInInterface = ErrId(132),       // E2050
    kMsgLocalClass = ErrId(141),                  // E2059
    kMsgUnknownDirective = ErrId(152),            // E2070
    kMsgElementCount = ErrId(154),                // E2072
    kMsgFieldOrder = ErrId(165),                  // E2083
    kMsgFieldAfterMethods = ErrId(251),           // E2169
    kMsgIllegalAutoType = ErrId(258),             // E2176
    kMsgAutomatedDynamic = ErrId(260),            // E2178
    kMsgAutomatedRegister = ErrId(261),           // E2179
    kMsgSectionOnlyInClasses = ErrId(266),        // E2184
    kMsgThreadVarLocal = ErrId(271),              // E2189
    kMsgInterfaceRequired = ErrId(287),           // E2205
    kMsgCannotExtendSealed = ErrId(435),          // E2353
    kMsgPrivateOrProtectedExpected = ErrId(457),  // E2375
    kMsgInvalidOperator = ErrId(475),             // E2393
    kMsgNestedNameTooLong = ErrId(491),           // E2409
    kMsgRecordHelperDirective = ErrId(557),       // E2475
    kMsgIllegalAlign = ErrId(655),                // E2573
};
