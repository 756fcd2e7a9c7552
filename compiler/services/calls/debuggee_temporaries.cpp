// Debuggee temporaries and copies on the debuggee stack.

#include "debuggee_temporaries.h"

#include <algorithm>
#include <cstring>

#include "debuggee_access.h"
#include "debuggee_values_read.h"
#include "evaluator_client.h"
#include "expression_values.h"
#include "host_callbacks.h"
#include "managed_types.h"
#include "memory.h"
#include "process_state.h"
#include "type_records.h"

namespace {

// Adding 15 and clearing the low four bits rounds up: 18 becomes 32, 16 stays 16 and 0 stays 0.
std::int32_t RoundTo16(std::int32_t n) { return (n + 15) & ~15; }

// Reserves a multiple of 16 bytes and answers the bottom of the reservation, or 0.
std::uint64_t ReserveBelowMark(std::int32_t size) {
    // ReserveStackSpace answers the upper end of the space. Its 0 is passed on as it is, because
    // subtracting size from it would wrap to a huge address that looks valid.
    std::uint64_t top = ReserveStackSpace(static_cast<std::uint32_t>(size));
    return top ? top - static_cast<std::uint64_t>(size) : 0;
}

}  // namespace

int ReserveTemp(ExprValue* value) {
    std::int32_t size = RoundTo16(value->type->size);
    std::uint64_t address = ReserveBelowMark(size);
    if (!address) return 1;
    value->location.kind = kLocDebuggee;
    value->location.registerNo = 0;
    value->location.address = address;
    static const std::uint8_t zeros[64] = {};
    // Zeros go out in pieces of at most 64 bytes, so a size of 80 takes one write of 64 and one of
    // 16.
    for (std::int32_t done = 0; done < size; done += 64)
        if (UserMemPut(address + static_cast<std::uint64_t>(done), zeros, std::min(64, size - done)) != 0) return 1;
    // Listed only after the zeroing succeeded, so CleanupDebuggeeTemps never finalizes leftover
    // stack bytes. New entries go in front, so the last temporary is finalized first.
    if (MustDestroy(value->type)) {
        auto* temp = static_cast<DebuggeeTemp*>(ExprAllocZ(sizeof(DebuggeeTemp)));
        temp->next = static_cast<DebuggeeTemp*>(processState.temporaries);
        temp->type = value->type;
        temp->address = address;
        temp->size = size;
        processState.temporaries = temp;
    }
    return 0;
}

std::uint64_t CopyToUserStack(const void* bytes, std::int32_t length) {
    // The reservation is rounded up but only length bytes are written; the padding keeps its old
    // contents.
    std::uint64_t address = ReserveBelowMark(RoundTo16(length));
    if (!address || UserMemPut(address, bytes, length) != 0) return 0;
    return address;
}

void EvaluateTakeAddress(ExprValue* value, ExprValue* result) {
    // The result is cleared before value is read, so the two must be different objects.
    std::memset(result, 0, sizeof *result);
    result->type = StdType(kStdPointer);
    result->location.kind = kLocNowhere;
    std::int32_t size = value->type ? value->type->size : 0;
    std::uint64_t address = 0;
    switch (value->location.kind) {
        case kLocDebuggee: address = value->location.address; break;
        case kLocCompiler:
            // The bytes lie in the evaluator's own memory, so the debuggee needs a copy before
            // there is an address to give.
            address = CopyToUserStack(
                reinterpret_cast<const void*>(static_cast<std::uintptr_t>(value->location.address)), size);
            break;
        case kLocRegister: {
            // Only values of a register pair or a whole vector register have a stack copy to point at.
            if (size < 16) break;
            std::uint8_t bytes[16];
            if (FetchFromAddress(bytes, &value->location, 16) == 0) address = CopyToUserStack(bytes, 16);
            break;
        }
        default: break;
    }
    if (!address) {
        result->error = kValueNotAvailable;
        return;
    }
    VDSetValue64(result, address);
}
