#pragma once
// Probe calls in the statement trees (x86 build, option -VC). A plain probe is a call of the
// run-time routine "@CVR_PROBE" (or "_CVR_PROBE") with the unit's module record and the probe's
// number; a condition probe calls "@CVR_STMTPROBE" (or "_CVR_STMTPROBE") with the record, the
// number and the condition as a LongWord, and takes the condition's place: the routine answers
// the condition's value as a Boolean. Without the option, the module record or a probe routine,
// the tree stays as it is.

#include <cstdint>

struct Node;

// A plain probe, then the statement.
Node* MakeCoverageProbeStmt(int kind, Node* statement, std::int32_t line);
// The statement, then a plain probe.
Node* AppendCoverageProbe(int kind, Node* statement, std::int32_t line);
// The condition inside its probe.
Node* MakeCoverageCondProbe(int kind, Node* condition, std::int32_t line);
