// Inspector records: creation, validity, binding to an expression or to a frame's locals,
// refreshing, the kind of the inspected value and the answers of the simple getters.

#include "inspectors.h"

#include <cstdlib>
#include <cstring>

#include "debuggee_values_read.h"
#include "diagnostics.h"
#include "host_callbacks.h"
#include "memory.h"
#include "process_state.h"
#include "routine_flags.h"
#include "symbol.h"
#include "type_records.h"

// Keeps the open inspector records in one linked list and answers the host's calls on them. A
// handle is first looked up in that list; InspectorInspect or InspectorInspectLocals then binds
// the record, and InspectorRefresh evaluates it again. An expression's result goes into the
// record's value, gets a kind from its type, and is printed into the record's buffers, which the
// text getters hand out. Evaluating, printing and classifying run under a trap; a fault there
// leaves error 1 and a blank record. lastInspectorError follows the latest error set on any
// record.
InspectorBlock* openInspectors = nullptr;
std::uint8_t lastInspectorError = 0;

namespace {

constexpr int kInKindForm = 2213;  // a form no inspected value can have

// Runs body under a trap of its own; true when it ended normally.
template <typename F>
bool InspectorTrapped(F&& body) {
    auto run = [](void* arg) {
        (*static_cast<F*>(arg))();
        return 0;
    };
    return UnwindProtect(run, &body) == 0;
}

// Cuts the text to 4095 bytes so that its terminator still fits in the 4096-byte buffer: for a
// text of 5000 bytes the zero goes to index 4095. Source and destination must be different
// buffers, since memcpy allows no overlap.
void CopyText(char* buffer, const char* text) {
    std::size_t n = std::strlen(text);
    if (n > static_cast<std::size_t>(kInspectorTextMax)) n = kInspectorTextMax;
    std::memcpy(buffer, text, n);
    buffer[n] = 0;
}

// A scalar shows its value as a single item does; the item texts become the inspector's.
void PrintScalar(InspectorBlock* insp) {
    char* name = nullptr;
    char* type = nullptr;
    char* value = nullptr;
    std::uint32_t flags = 0;
    InspectorPrintValue(insp, 3, &insp->value, &name, &type, &value, &flags, nullptr);
    CopyText(insp->buffers[kBufTypeName], insp->buffers[kBufItemType]);
    CopyText(insp->buffers[kBufAddress], insp->buffers[kBufItemAddress]);
    CopyText(insp->buffers[kBufValue], insp->buffers[kBufItemValue]);
}

// Binds the local-variables inspector's frame again: error 1 unless the frame has both its unit
// and its routine.
std::uint8_t BindLocalsFrame(InspectorBlock* insp) {
    // The frame number is kept apart from the recorded frame, so a rebuilt call stack can be
    // matched again by number. InspectorSetFrame clears the record when there is no such frame,
    // and the test below then sees null pointers.
    std::int32_t n = InspectorFrameNumber(insp);
    InspectorSetFrame(insp, n);
    std::uint8_t error = n > 0 && insp->frame.unit && insp->frame.routine ? kInspNone : kInspPrecondition;
    InspectorSetError(insp, error);
    return error;
}

// Derives the kind from the value's type, looking through one pointer. A pointer to a record
// becomes IK_OBJECT and one to an Integer IK_SCALAR; a pointer to an array or to an untyped target
// keeps its pointer form and is IK_SCALAR too. A value without a type is treated as untyped and
// sets error 2.
std::uint32_t ClassifyValue(InspectorBlock* insp) {
    TypeRecord* t = ActualType(insp->value.type);
    if (t && t->form == kFormPointer) {
        TypeRecord* target = ActualType(t->ptr.baseType);
        if (target && target->form != kFormUntyped && target->form != kFormArray) t = target;
    }
    std::uint8_t form = t ? t->form : static_cast<std::uint8_t>(kFormUntyped);
    switch (form) {
        case kFormUntyped:
        case kFormInstantiated: InspectorSetError(insp, kInspExpression); return IK_ERROR;
        case kFormDynArray:
        case kFormClass:
        case kFormClassRef:
        case kFormInterface:
        case kFormArray:
        case kFormRecord:
        case kFormObject: return IK_OBJECT;
        case kFormProcedure:
            // A null t was mapped to kFormUntyped, so t can be read here. A method pointer opens
            // as an object, a value that names the routine itself is a function, and other
            // procedural values are scalars.
            if (t->proc.routineFlags & kProcFlagOfObject) return IK_OBJECT;
            if (insp->value.node && insp->value.node->kind == kSymProc) return IK_FUNC;
            return IK_SCALAR;
        case kFormHelper:
        case kFormTypeParam: InternalError("IN", kInKindForm);
        default:
            if (form > kFormInstantiated) InternalError("IN", kInKindForm);
            return IK_SCALAR;
    }
}

}  // namespace

// ---- validity ------------------------------------------------------------------------------

InspectorBlock* ValidInspector(void* handle) {
    // Only addresses are compared until a record matches, so a stale or foreign handle is never
    // dereferenced.
    if (!handle) return nullptr;
    for (InspectorBlock* b = openInspectors; b; b = b->next)
        if (b == handle) return b->magic == kInspectorMagic ? b : nullptr;
    return nullptr;
}

InspectorBlock* BoundInspector(void* handle) {
    InspectorBlock* insp = ValidInspector(handle);
    return insp && (insp->flags & IF_BOUND) ? insp : nullptr;
}

bool IsLocalsInspector(const InspectorBlock* insp) { return (insp->flags & IF_LOCALVARS) != 0; }

void InspectorSetError(InspectorBlock* insp, std::uint8_t code) {
    insp->error = code;
    lastInspectorError = code;
}

void InspectorSetBlank(InspectorBlock* insp, std::uint8_t code) {
    InspectorSetError(insp, code);
    insp->flags |= IF_BLANK;
}

void InspectorReleaseValueZones(InspectorBlock* insp) {
    for (HZDesc*& zone : insp->valueZones) {
        HZDesc* z = zone;
        zone = nullptr;
        if (!z) continue;
        // The library's shutdown disposes every zone: one already gone is not disposed twice.
        bool live = false;
        for (HZDesc* l = hzList; l && !live; l = l->next) live = l == z;
        if (!live) continue;
        // The process state may still point into this zone; those pointers are cleared first, as
        // disposal would leave them dangling.
        if (processState.exprTree && HZhasPtr(z, processState.exprTree)) processState.exprTree = nullptr;
        if (processState.propertyNode && HZhasPtr(z, processState.propertyNode)) processState.propertyNode = nullptr;
        HZDispose(z);
    }
}

void InspectorForgetValue(InspectorBlock* insp) {
    // The value goes before its zones because it refers to types and symbols inside them.
    insp->value = ExprValue{};
    insp->flags |= IF_BLANK;
    InspectorReleaseValueZones(insp);
}

void InspectorsForgetValues() {
    for (InspectorBlock* b = openInspectors; b; b = b->next)
        if ((b->flags & IF_BOUND) && !IsLocalsInspector(b)) InspectorForgetValue(b);
}

// ---- life cycle ----------------------------------------------------------------------------

void* InspectorCreate() {
    InspectorBlock* made = nullptr;
    // A failed allocation returns with made still null, so the caller gets null just as after a
    // fault. calloc leaves the buffers as empty strings.
    bool ok = InspectorTrapped([&made] {
        auto* insp = static_cast<InspectorBlock*>(std::calloc(1, sizeof(InspectorBlock)));
        if (!insp) return;
        insp->flags = IF_LANG_PASCAL;
        insp->kind = IK_ERROR;
        insp->options = IDF_INHERITED;
        insp->magic = kInspectorMagic;
        insp->frame = InspectorFrame{};
        insp->next = openInspectors;
        openInspectors = insp;
        InspectorSetError(insp, kInspNone);
        made = insp;
    });
    return ok ? made : nullptr;
}

int InspectorDestroy(void* handle) {
    InspectorBlock* insp = ValidInspector(handle);
    if (!insp) return 1;
    // link points at the pointer that leads to each record, so the head and a middle record are
    // unlinked alike. Afterwards the same handle is answered with 1, unless a new record has taken
    // its address.
    for (InspectorBlock** link = &openInspectors; *link; link = &(*link)->next) {
        if (*link != insp) continue;
        *link = insp->next;
        break;
    }
    insp->magic = kInspectorRemoved;
    InspectorReleaseValueZones(insp);
    if (!IsLocalsInspector(insp)) std::free(insp->text);
    std::free(insp);
    return 0;
}

int InspectorDelete(void*) { return 0; }

// ---- binding and refreshing ----------------------------------------------------------------

void InspectorBind(InspectorBlock* insp, const char* text, CodePos pos) {
    std::size_t length = strnlen(text, kInspectorTextMax);
    auto* copy = static_cast<char*>(std::malloc(length + 1));
    if (!copy) Fatal(kMsgOutOfMemory);
    std::memcpy(copy, text, length);
    copy[length] = 0;
    insp->text = copy;
    insp->evalFlags = 0;
    insp->pos = pos;
    insp->flags |= IF_BOUND;
    // A caller that wants a particular frame has to record it after binding, because this clears
    // it.
    insp->frame = InspectorFrame{};
}

int InspectorInspect(void* handle, char* expr, CodePos pos) {
    InspectorBlock* insp = ValidInspector(handle);
    if (!insp || (insp->flags & IF_BOUND) || !expr) return 1;
    // Counting stops at 4096, which is enough to tell a text of 4095 bytes, still accepted, from a
    // longer one. These refusals return 1 without touching the inspector's error.
    std::size_t length = strnlen(expr, kInspectorBufferSize);
    if (length > static_cast<std::size_t>(kInspectorTextMax)) return 1;
    InspectorClearStack(insp);
    bool ok = InspectorTrapped([insp, expr, pos] {
        // The inspector stays bound even when the evaluation fails, so a later attempt goes
        // through InspectorRefresh; a second InspectorInspect returns 1.
        InspectorBind(insp, expr, pos);
        if (InspectorEval(insp, IDF_CALL) != kInspNone) return;
        if (InspectorGetKind(insp) == IK_SCALAR)
            PrintScalar(insp);
        else
            InspectorPrintTexts(insp);
    });
    if (!ok) InspectorSetBlank(insp, kInspPrecondition);
    InspectorUpdateAddressText(insp);
    return insp->error;
}

int InspectorInspectLocals(void* handle, CodePos pos, int frame) {
    InspectorBlock* insp = ValidInspector(handle);
    if (!insp || (insp->flags & IF_BOUND)) return 1;
    InspectorClearStack(insp);
    insp->kind = IK_SCALAR;
    // The flags are replaced, not added to, and set before the frame is looked up: with a missing
    // frame the call returns 1 but the inspector is bound, and a refresh can try the frame number
    // again.
    insp->flags = IF_LANG_PASCAL | IF_BOUND | IF_LOCALVARS;
    insp->pos = pos;
    insp->errorPos = frame;
    return BindLocalsFrame(insp);
}

int InspectorRefresh(void* handle) {
    InspectorBlock* insp = BoundInspector(handle);
    if (!insp) return 1;
    InspectorClearStack(insp);
    if (IsLocalsInspector(insp)) {
        std::uint8_t error = BindLocalsFrame(insp);
        if (error != kInspNone) return error;
    }
    bool ok = InspectorTrapped([insp] {
        std::uint8_t result = InspectorEval(insp, IDF_CALL);
        if (!IsLocalsInspector(insp)) {
            if (result != kInspNone) {
                insp->flags |= IF_BLANK;
                InspectorUpdateAddressText(insp);
            } else {
                InspectorUpdatePointerValue(insp);
            }
        }
        // result is that of the evaluation alone, so a scalar is printed even when fetching the
        // pointer value has set an error. A local-variables inspector does not pass this test, its
        // kind being IK_OBJECT.
        if (result == kInspNone && InspectorGetKind(insp) == IK_SCALAR) PrintScalar(insp);
    });
    if (!ok) {
        InspectorSetBlank(insp, kInspPrecondition);
        InspectorUpdateAddressText(insp);
    }
    return insp->error;
}

int InspectorVerify(void* handle) { return BoundInspector(handle) ? 0 : 1; }

// ---- kind ----------------------------------------------------------------------------------

unsigned InspectorGetKind(void* handle) {
    InspectorBlock* insp = BoundInspector(handle);
    if (!insp) return IK_ERROR;
    unsigned kind = IK_ERROR;
    bool ok = InspectorTrapped([insp, &kind] {
        if (IsLocalsInspector(insp)) {
            kind = IK_OBJECT;
            return;
        }
        // A kind of IK_ERROR counts as not yet known, so classification is tried again on the next
        // call; other kinds are kept. A local-variables inspector answers IK_OBJECT above although
        // its stored kind is IK_SCALAR.
        if (insp->kind == IK_ERROR) insp->kind = ClassifyValue(insp);
        kind = insp->kind;
    });
    if (ok) return kind;
    insp->kind = IK_ERROR;
    InspectorSetBlank(insp, kInspPrecondition);
    return IK_ERROR;
}

// ---- getters -------------------------------------------------------------------------------

unsigned InspectorGetFlags(void* handle) {
    InspectorBlock* insp = BoundInspector(handle);
    return insp ? insp->flags : 0;
}

namespace {

const char* BoundTitle(void* handle) {
    InspectorBlock* insp = BoundInspector(handle);
    if (!insp) return "(none)";
    if (IsLocalsInspector(insp)) return "local variables";
    return insp->text ? insp->text : "(none)";
}

const char* BufferText(void* handle, std::int32_t n) {
    // An open but unbound inspector is accepted here and answers its buffer, empty since creation.
    // The pointer leads into the record, so a refresh may rewrite the text and destroying the
    // inspector ends it.
    InspectorBlock* insp = ValidInspector(handle);
    return insp ? insp->buffers[n] : "(none)";
}

}  // namespace

const char* InspectorGetTitleLine(void* handle) { return BoundTitle(handle); }
const char* InspectorGetOriginalString(void* handle) { return BoundTitle(handle); }
const char* InspectorGetTypeName(void* handle) { return BufferText(handle, kBufTypeName); }
const char* InspectorGetValue(void* handle) { return BufferText(handle, kBufValue); }
const char* InspectorGetAddress(void* handle) { return BufferText(handle, kBufAddress); }

CodePos InspectorGetSourcePos(void* handle) {
    InspectorBlock* insp = ValidInspector(handle);
    return insp ? insp->pos : CodePos{};
}

int InspectorSetRange(void*, int, int) { return 0; }
int InspectorGetRangeIndex(void*) { return 0; }

unsigned InspectorSetDisplayOptions(void* handle, unsigned options) {
    InspectorBlock* insp = BoundInspector(handle);
    if (!insp) return 0;
    unsigned previous = insp->options;
    // Options with the top bit set are not stored, so passing ~0u reads the current ones. Either
    // way the inspector's error is reset.
    if (static_cast<std::int32_t>(options) >= 0) insp->options = options;
    InspectorSetError(insp, kInspNone);
    return previous;
}
