// What ties an inspector to the stopped debuggee: the debuggee stack reserved for temporaries
// since the request's mark, the call-stack frame the inspector was bound to, and the local
// variables of that frame's routine.

#include <cstring>

#include "call_frames.h"
#include "evaluator_client.h"
#include "host_callbacks.h"
#include "inspectors.h"
#include "process_state.h"
#include "symbol.h"
#include "type_records.h"

namespace {

InspectorFrame FrameRecordOf(const CallFrame& f) {
    return InspectorFrame{f.unit, f.routine, f.rbp, f.rsp, f.returnAddressAt};
}

}  // namespace

void InspectorClearStack(InspectorBlock* insp) {
    std::uint64_t mark = processState.stackMark;
    if (!mark) return;
    std::uint64_t low = ReserveStackSpace(0);
    ValueLocation& at = insp->value.location;
    if (at.kind == kLocDebuggee && at.address >= low && at.address < mark) at.kind = kLocNowhere;
    ReleaseStackSpace(mark);
    processState.stackMark = ReserveStackSpace(0);
}

void InspectorSetFrame(InspectorBlock* insp, std::int32_t n) {
    insp->frame = InspectorFrame{};
    CallFrame* frames = CallFrames();
    std::int32_t count = processState.frameCount;
    if (n <= 0 || !frames || count <= 0) return;
    std::int32_t guess = n <= count ? n - 1 : 0;
    if (frames[guess].physicalNumber != n) {
        guess = -1;
        for (std::int32_t i = 0; i < count && guess < 0; ++i)
            if (frames[i].physicalNumber == n) guess = i;
        if (guess < 0) return;
    }
    insp->frame = FrameRecordOf(frames[guess]);
}

CallFrame* InspectorFindFrame(const InspectorBlock* insp) {
    CallFrame* frames = CallFrames();
    if (!frames) return nullptr;
    const InspectorFrame& want = insp->frame;
    for (std::int32_t i = processState.frameCount - 1; i >= 0; --i) {
        CallFrame& f = frames[i];
        // Inner activations lie below the recorded one: once past it, it has gone.
        if (f.rsp < want.stackPointer) return nullptr;
        if (f.unit == want.unit && f.routine == want.routine && f.returnAddressAt == want.frameBase) return &f;
    }
    return nullptr;
}

bool IsInspectorLocal(const Symbol* sym) {
    if (static_cast<unsigned char>(sym->name[0]) < 'A') return false;
    switch (sym->kind) {
        case kSymVar:
        case kSymValParam:
        case kSymVarParam:
        case kSymResult:
        case kSymAbsolute:
        case kSymThreadVar:
        case kSymClassVarStorage:
        case kSymResString:
        case kSymStringPool: return true;
        case kSymTypedConst: return (sym->flags & 0x02) != 0;
        default: return false;
    }
}

namespace {

Symbol* FirstLocalSymbol(const InspectorBlock* insp) {
    Symbol* routine = insp->frame.routine;
    if (!routine || !routine->type || routine->type->form != kFormProcedure) return nullptr;
    return routine->type->proc.params;
}

}  // namespace

std::int32_t InspectorLocalCount(const InspectorBlock* insp) {
    std::int32_t count = 0;
    for (Symbol* s = FirstLocalSymbol(insp); s; s = s->next)
        if (IsInspectorLocal(s)) ++count;
    return count;
}

Symbol* InspectorNthLocal(const InspectorBlock* insp, std::int32_t n) {
    if (n < 0) return nullptr;
    for (Symbol* s = FirstLocalSymbol(insp); s; s = s->next)
        if (IsInspectorLocal(s) && n-- == 0) return s;
    return nullptr;
}
