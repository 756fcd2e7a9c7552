#pragma once
// The lines of a body recalled from another unit, renumbered in the current unit's numbering, with
// one line-correspondence entry per source file they come from. includeBounds: the body's first
// and last line are renumbered with them.

struct DecodeContext;
struct UnitRecord;

void DecodeResolveLineNumberInfo(DecodeContext* ctx, UnitRecord* declaringUnit, int includeBounds);
