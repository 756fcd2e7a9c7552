#pragma once
// Message ids of the diagnostics that directives, directive words and hint directives report.

#include <cstdint>

#include "diagnostics.h"

enum : std::int32_t {
    kWarnPlatformSymbol = 2,                // x1002, a warning index
    kWarnHppEmitIgnored = 34,               // x1034, a warning index
    kWarnMessageDirective = 54,             // x1054, a warning index (and its hint id below)
    kMsgDirectiveMessage = ErrId(54),       // x1054
    kMsgMustBeBoolean = ErrId(94),          // E2012
    kMsgBothPackageUnitKinds = ErrId(304),  // E2222
    kMsgNeverBuildPackage = ErrId(307),     // E2225
    kMsgImageBaseTooHigh = ErrId(309),      // E2227
    kMsgAlreadyDeprecated = ErrId(607),     // E2525
    kMsgRttiVisibilitySet = ErrId(654),     // E2572
    kMsgRttiBeforeHeader = ErrId(691),      // E2609
};

// Internal-error numbers of the directive reader's checks (tag "S").
enum : int {
    kScanBadParamKind = 3962,
    kScanNoUnitForPriority = 4483,
};
