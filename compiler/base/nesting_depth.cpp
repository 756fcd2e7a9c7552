// The bound on the depth of the recursive descents.

#include "nesting_depth.h"

#include "diagnostics.h"

std::int32_t nestingDepth = 0;

namespace {
constexpr std::int32_t kMsgExpressionTooComplicated = ErrId(238);  // E2156
}  // namespace

void NestingTooDeep() { Fatal(kMsgExpressionTooComplicated); }
