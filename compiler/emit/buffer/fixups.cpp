// Fixup records and the block protocol.

#include "fixups.h"

#include "diagnostics.h"
#include "emission_buffer.h"
#include "symbol.h"
#include "unit_code_tables.h"

namespace {

void CheckDelta(std::int64_t delta) {
    if (delta < 0 || delta > kFixupDeltaBits) InternalError("O", kOFixupOutOfOrder);
}

std::uint32_t Packed(std::int64_t delta, std::uint8_t kind) {
    return static_cast<std::uint32_t>(delta) | static_cast<std::uint32_t>(kind) << 24;
}

}  // namespace

FixupRecord* Fixups() { return reinterpret_cast<FixupRecord*>(objOutState.tabs[kTabFixups].base); }

std::int32_t FixupCount() {
    return TabFill(objOutState.tabs[kTabFixups]) / static_cast<std::int32_t>(sizeof(FixupRecord));
}

void GenFixupAt(std::uint8_t kind, Symbol* target, std::int32_t offset) {
    if (!target && kind != fixBlockStart) InternalError("O", kONullTarget);
    std::int64_t delta = static_cast<std::int64_t>(offset) - objOutState.lastFixupOffset;
    CheckDelta(delta);
    auto* record = reinterpret_cast<FixupRecord*>(TabAlloc(&objOutState.tabs[kTabFixups], sizeof(FixupRecord)));
    *record = FixupRecord{Packed(delta, kind), target};
    objOutState.lastFixupOffset = offset;
}

void GenFixup(std::uint8_t kind, Symbol* target) { GenFixupAt(kind, target, CodeOffset()); }

// While reserved, the record keeps the offset of the record before it in its delta field: the
// records written meanwhile count from that one.
std::int32_t ReserveFixup() {
    if (objOutState.lastFixupOffset < 0 || objOutState.lastFixupOffset > static_cast<std::int32_t>(kFixupDeltaBits))
        InternalError("O", kOReservedOffsetTooFar);
    std::int32_t index = FixupCount();
    auto* record = reinterpret_cast<FixupRecord*>(TabAlloc(&objOutState.tabs[kTabFixups], sizeof(FixupRecord)));
    *record = FixupRecord{Packed(objOutState.lastFixupOffset, fixReserved), nullptr};
    return index;
}

void SetFixup(std::int32_t index, std::uint8_t kind, Symbol* target, std::int32_t offset) {
    std::int32_t count = FixupCount();
    if (index < 0 || index >= count || FixupKindOf(Fixups()[index].deltaAndKind) != fixReserved)
        InternalError("O", kONotReserved);
    if (!target) InternalError("O", kOReservedNullTarget);
    FixupRecord& record = Fixups()[index];
    std::int64_t previous = FixupDelta(record.deltaAndKind);
    CheckDelta(offset - previous);
    if (index + 1 < count) {
        FixupRecord& next = Fixups()[index + 1];
        if (FixupKindOf(next.deltaAndKind) == fixReserved) InternalError("O", kOReservedFollowsReserved);
        std::int64_t nextDelta = previous + FixupDelta(next.deltaAndKind) - offset;
        CheckDelta(nextDelta);
        next.deltaAndKind = Packed(nextDelta, FixupKindOf(next.deltaAndKind));
    } else {
        // The last record: the next one counts from where this one now stands.
        objOutState.lastFixupOffset = offset;
    }
    record = FixupRecord{Packed(offset - previous, kind), target};
}

// The pending block start is the last record, unless fixups were written after the previous
// block's end: those belong to this block, and the start is found behind them.
void GenFixStart(Symbol* symbol) {
    symbol->value = static_cast<std::uint64_t>(CodeOffset());
    if (FixupCount() == 0) return;
    FixupRecord* first = Fixups();
    FixupRecord* r = first + FixupCount() - 1;
    while (r > first && FixupKindOf(r->deltaAndKind) > fixReserved) --r;
    r->target = symbol;
}

void GenFixEnd() { GenFixup(fixBlockStart, nullptr); }
