#pragma once
// Message ids of the scanner's diagnostics and of the texts its error recovery names.

#include <cstdint>

#include "diagnostics.h"

enum : std::int32_t {
    kMsgFileNotFound = ErrId(26),                // x1026
    kMsgWideningLost = 64,                       // x1064, a warning index
    kMsgConstExprExpected = ErrId(108),          // E2026
    kMsgExpectedButFound = ErrId(111),           // E2029
    kMsgIllegalChar = ErrId(120),                // E2038
    kMsgUnterminatedString = ErrId(134),         // E2052
    kMsgRealSyntax = ErrId(135),                 // E2053
    kMsgTooManyElements = ErrId(138),            // E2056
    kMsgEofInComment = ErrId(139),               // E2057
    kMsgLineTooLong = ErrId(151),                // F2069
    kMsgIntegerTooLarge = ErrId(184),            // E2102
    kMsgMissingCondSymbol = ErrId(255),          // E2173
    kMsgRecursiveInclude = ErrId(327),           // E2245
    kMsgTooManyNestedConditionals = ErrId(361),  // E2279
    kMsgUnterminatedConditional = ErrId(362),    // E2280
    kMsgIdentExpected = ErrId(454),              // E2372
    kMsgCodePageNotInstalled = ErrId(506),       // E2424
    kMsgUcs4NotSupported = ErrId(520),           // F2438
};

// General texts (table 0) used to name tokens and stop sets.
enum : std::int32_t {
    kTextIdentifierLower = MsgId(0, 28),
    kTextNumberLower = MsgId(0, 29),
    kTextIdentifier = MsgId(0, 30),
    kTextNumber = MsgId(0, 31),
    kTextRealConstant = MsgId(0, 32),
    kTextStringConstant = MsgId(0, 33),
    kTextEndOfFile = MsgId(0, 34),
};

// Internal-error numbers of the scanner's checks (tag "S").
enum : int {
    kScanKeywordTooLong = 2380,
    kScanKeywordTableFull = 2384,
    kScanSeekNotDisk = 3240,
    kScanStrayInsightMarker = 6571,
    kScanUnknownStopSet = 7582,
};
