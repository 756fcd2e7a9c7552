// Leaving protected blocks on the way to a jump's target, innermost first.

#include "diagnostics.h"
#include "control_transfers.h"
#include "exception_frames.h"
#include "helper_calls.h"
#include "loop_records.h"

namespace x86 {

namespace {

constexpr std::int32_t kMsgJumpOutOfFinally = ErrId(208);  // E2126

}  // namespace

void LeaveProtectedBlocks(TryRecord* target, std::int32_t line) {
    for (TryRecord* r = innermostTry; r && r != target; r = r->outer) {
        switch (r->state) {
            case kTryExceptBody: PopExceptFrame(); break;
            // The run-time routine runs the finally part and unlinks its frame.
            case kTryFinallyBody: CallHelper("@TryFinallyExit"); break;
            case kInExceptHandler: CallHelper("@DoneExcept"); break;
            default:
                // The finally part returns into whoever called it; nothing here can unwind that.
                msgLineNum = line;
                Error(kMsgJumpOutOfFinally);
                msgLineNum = 0;
                return;
        }
    }
}

}  // namespace x86
