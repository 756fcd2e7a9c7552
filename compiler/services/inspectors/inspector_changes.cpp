// Changes made through an inspector: a member assigned, a property written through its writer, a
// local variable of a frame assigned by the evaluator's Modify. The new value's text is evaluated
// in the inspector's frame; whatever happens, the inspector is left blank, since its texts no
// longer show the debuggee's state until it is refreshed.

#include <cstdint>
#include <cstring>
#include <string>

#include "call_frames.h"
#include "evaluator_operations.h"
#include "expression_evaluation.h"
#include "expression_values.h"
#include "inspector_items.h"
#include "inspectors.h"
#include "process_state.h"
#include "symbol.h"
#include "trapped_call.h"

namespace {

// At most this many bytes of a new value's text are taken.
constexpr std::size_t kChangeTextMax = kInspectorTextMax;

bool ChangeTextFits(const char* text) { return text && strnlen(text, kChangeTextMax + 1) <= kChangeTextMax; }

void ModifyInspectorTarget(InspectorBlock* insp, std::int32_t n, const char* text, std::int32_t itemClass) {
    if (IsLocalsInspector(insp)) {
        InspectorSetError(insp, kInspPrecondition);
        return;
    }
    ExprValue newValue{};
    std::uint8_t result = InspectorEvalText(insp, text, &newValue, nullptr, nullptr, insp->options);
    if (result != kInspNone) {
        InspectorSetError(insp, result);
        return;
    }
    ExprValue target{};
    if (InspectorCountItems(insp, itemClass) > 0) {
        if (InspectorGetItemN(insp, n, &target, itemClass) != kInspNone) return;
    } else {
        target = insp->value;
    }
    int failed = 1;
    if (itemClass == kItemProperties) {
        Symbol* property = nullptr;
        TypeRecord* type = nullptr;
        InspectorMakeExpression(insp, n, itemClass, &property, &type);
        std::string expr = insp->buffers[kBufWork];
        ExprValue current{};
        if (InspectorEvalText(insp, expr.c_str(), &current, nullptr, nullptr, IDF_CALL) == kInspNone &&
            processState.propertyNode)
            failed = EvaluatePropertyWrite(processState.propertyNode, &newValue);
    } else {
        failed = ExprAssign(&target, &newValue);
    }
    insp->flags |= IF_BLANK;
    InspectorSetError(insp, failed ? kInspExpression : kInspNone);
}

}  // namespace

std::uint8_t InspectorModify(InspectorBlock* insp, std::int32_t n, const char* text, std::int32_t itemClass) {
    if (!RunTrapped([&] { ModifyInspectorTarget(insp, n, text, itemClass); })) InspectorSetBlank(insp, kInspExpression);
    return insp->error;
}

std::uint8_t InspectorModifyLocal(InspectorBlock* insp, std::int32_t n, const char* text) {
    char* name = nullptr;
    char* type = nullptr;
    char* value = nullptr;
    dbeval32::ADDRESS addr = 0;
    std::uint32_t flags = 0;
    if (InspectorEvaluateLocal(insp, n, &name, &type, &value, &addr, &flags) != kInspNone) {
        InspectorSetBlank(insp, kInspExpression);
        return insp->error;
    }
    CallFrame* frame = nullptr;
    if (insp->frame.stackPointer) {
        frame = InspectorFindFrame(insp);
        if (!frame) {
            InspectorSetBlank(insp, kInspOutOfScope);
            return insp->error;
        }
    }
    // Modify assigns to the local just evaluated, in its own frame.
    std::string expr = text;
    processState.currentFrame = frame;
    std::int32_t failed = Modify(expr.c_str(), insp->buffers[kBufWork], kInspectorBufferSize);
    processState.currentFrame = nullptr;
    insp->flags |= IF_BLANK;
    InspectorSetError(insp, failed ? kInspExpression : kInspNone);
    return insp->error;
}

int InspectorModifyItem(void* handle, unsigned index, char* text) {
    InspectorBlock* insp = BoundInspector(handle);
    auto n = static_cast<std::int32_t>(index);
    if (!insp || !ChangeTextFits(text) || !InspectorIndexAccepted(insp, n, kItemMembers)) return kInspPrecondition;
    InspectorClearStack(insp);
    std::uint8_t result = kInspPrecondition;
    if (!RunTrapped([&] {
            result = IsLocalsInspector(insp) ? InspectorModifyLocal(insp, n, text)
                                             : InspectorModify(insp, n, text, kItemMembers);
        })) {
        insp->flags |= IF_BLANK;
        result = kInspPrecondition;
    }
    InspectorSetError(insp, result);
    return result;
}

int InspectorModifyProperty(void* handle, unsigned index, char* text) {
    InspectorBlock* insp = BoundInspector(handle);
    auto n = static_cast<std::int32_t>(index);
    if (!insp || !ChangeTextFits(text) || IsLocalsInspector(insp) || !InspectorIndexAccepted(insp, n, kItemProperties))
        return kInspPrecondition;
    InspectorClearStack(insp);
    return InspectorModify(insp, n, text, kItemProperties);
}
