// Listing a rewritten routine through the target's decoder.

#include "code_listing.h"

#include <cstdio>
#include <cstring>

#include "branch_records.h"
#include "diagnostics.h"
#include "emission_buffer.h"
#include "fixups.h"
#include "listing_writer.h"
#include "memory.h"
#include "options.h"
#include "symbol.h"
#include "unit_code_tables.h"

// Prints a finished routine by walking its branch records and code bytes in step: a record
// supplies a label, a comment or a jump's target name, and the bytes of its span are then decoded
// one instruction at a time. The decoder is a callback that calls back into this code, so
// Disassemble leaves the pending label, the fixup tracker and the tracking flag in globals for
// BranchTargetName and FixupName. Operands must be asked for in ascending code order, because the
// tracker moves forward only.
CodeListingDecoder codeListingDecoder;
FileHandle disassemblyStream = kInvalidFileHandle;
bool enableFixupTracking = false;

namespace {

FixupTracker fixupTracker;
// Target name of the jump record being listed, empty when none is pending; Disassemble fills it
// and BranchTargetName empties it.
char labelHint[32];
char labelName[32];
// Shared result buffer of FixupName and BranchTargetName: a returned pointer keeps its text until
// the next call of either.
char operandText[280];

}  // namespace

FileHandle SetDisassemblyStream(FileHandle handle) {
    disassemblyStream = handle;
    return disassemblyStream;
}

const char* LabelName(std::int32_t offset) {
    std::snprintf(labelName, sizeof labelName, "_L%ld", static_cast<long>(offset));
    return labelName;
}

void FixupTracker_init(FixupTracker* tracker, const FixupRecord* first, const FixupRecord* end, Symbol* routine,
                       std::int32_t start) {
    *tracker = FixupTracker{nullptr, 0, start, end};
    std::int32_t at = 0;
    // Records store the distance from their predecessor, so the deltas of earlier blocks must be
    // summed too. With the routine's block start at 16 and a next delta of 6, tracking begins at
    // 22.
    for (const FixupRecord* f = first; f < end; ++f) {
        std::uint8_t kind = FixupKindOf(f->deltaAndKind);
        at += static_cast<std::int32_t>(FixupDelta(f->deltaAndKind));
        if (kind == fixUnitEnd) break;
        if (kind == fixBlockStart && f->target == routine) {
            if (f + 1 < end) {
                tracker->current = f + 1;
                tracker->offset = at + static_cast<std::int32_t>(FixupDelta(f[1].deltaAndKind));
            }
            return;
        }
    }
}

void FixupTracker_advance(FixupTracker* tracker, std::int32_t offset) {
    while (tracker->current && tracker->offset < offset) {
        std::uint8_t kind = FixupKindOf(tracker->current->deltaAndKind);
        // The next block's start ends this routine's fixups; the tracker then stays empty and
        // later operands print as numbers.
        if (kind == fixBlockStart || kind == fixUnitEnd || tracker->current + 1 >= tracker->end) {
            tracker->current = nullptr;
            return;
        }
        ++tracker->current;
        tracker->offset += static_cast<std::int32_t>(FixupDelta(tracker->current->deltaAndKind));
    }
}

std::uint32_t _readPtr(std::int32_t offset, std::int32_t size) {
    if (size != 1 && size != 2 && size != 4) InternalError("O", kOReadSize);
    const std::uint8_t* at = objOutState.tabs[kTabCode].base + offset;
    std::uint32_t v = 0;
    for (std::int32_t i = 0; i < size; ++i) v |= static_cast<std::uint32_t>(at[i]) << (8 * i);
    return v;
}

const char* FixupName(std::int32_t operandOffset, std::int32_t size) {
    std::uint32_t value = _readPtr(operandOffset, size);
    if (enableFixupTracking && fixupTracker.current) {
        FixupTracker_advance(&fixupTracker, operandOffset);
        if (fixupTracker.current && fixupTracker.offset == operandOffset) {
            std::uint8_t kind = FixupKindOf(fixupTracker.current->deltaAndKind);
            const Symbol* target = fixupTracker.current->target;
            // A routine without fixups can leave the tracker on the following block's start, which
            // must not lend its name to an operand.
            if (kind != fixBlockStart && kind != fixUnitEnd && target) {
                std::snprintf(operandText, sizeof operandText, "%s", target->name);
                return operandText;
            }
        }
    }
    std::snprintf(operandText, sizeof operandText, "%08lXh", static_cast<unsigned long>(value));
    return operandText;
}

const char* BranchTargetName() {
    if (!labelHint[0]) return nullptr;
    std::snprintf(operandText, sizeof operandText, "%s", labelHint);
    labelHint[0] = 0;
    return operandText;
}

void Disassemble(Symbol* routine, std::int32_t start) {
    if (!(compOptions.outputFlags & kOutputListing) || disassemblyStream == kInvalidFileHandle) return;
    if (!codeListingDecoder.disassembleInstruction) return;
    std::int32_t mark = HZSize(heapZone);
    ListingWriter writer{};
    FBInit(&writer, disassemblyStream);
    FBPrintf(&writer, "Disassembly of '%s':\n", routine->name);
    enableFixupTracking = true;
    FixupTracker_init(&fixupTracker, Fixups(), Fixups() + FixupCount(), routine,
                      static_cast<std::int32_t>(routine->value));
    labelHint[0] = 0;
    std::int32_t pos = start;
    std::int32_t carry = 0;
    for (std::int32_t i = 0; i < BranchRecordCount(); ++i) {
        const BranchRec& r = BranchRecords()[i];
        if (r.kind == braConstPool || r.kind == braProcEnd) break;
        // An instruction may run past its record's span; the excess is taken off the next one. If
        // a 3-byte span from 0 ends with an instruction reaching 5, carry is 2, and a following
        // span of 4 ends at 5 + 4 - 2 = 7.
        std::int32_t spanEnd = pos + r.len - carry;
        carry = 0;
        if (r.kind == braLabel) {
            FBPrintf(&writer, "%s:\n", LabelName(LabelOf(r)->offset));
        } else if (r.kind <= braPCDisp32 && r.kind != braDroppedBcc && r.kind != braDroppedBra) {
            // A removed jump has no instruction to name its target.
            std::snprintf(labelHint, sizeof labelHint, "%s", LabelName(LabelOf(r)->offset));
        } else if (r.kind == braComment) {
            FBPrintf(&writer, "\t\t\t# %s\n", r.comment ? r.comment : "");
        }
        while (pos < spanEnd) {
            char text[256] = {};
            std::int32_t next = codeListingDecoder.disassembleInstruction(text, sizeof text, pos);
            // A decoder that reports no progress would keep this loop running forever, so one byte
            // is stepped over.
            if (next <= pos) next = pos + 1;
            char bytes[64] = {};
            const std::uint8_t* code = objOutState.tabs[kTabCode].base;
            std::size_t used = 0;
            // Two digits and the terminator need three bytes of room, so at most 31 code bytes are
            // shown.
            for (std::int32_t b = pos; b < next && used + 3 <= sizeof bytes; ++b)
                used += static_cast<std::size_t>(std::snprintf(bytes + used, sizeof bytes - used, "%02X", code[b]));
            FBPrintf(&writer, "%4d: %-16s %s\n", static_cast<int>(pos - start), bytes, text);
            pos = next;
        }
        if (pos > spanEnd) carry = pos - spanEnd;
    }
    enableFixupTracking = false;
    FBFlush(&writer);
    // Gives back the writer's buffer, so the flush has to come first.
    HZShrink(heapZone, mark);
}
