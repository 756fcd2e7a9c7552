// The texts an inspector shows: its error texts, the format of its values, its type, value and
// address lines, and the pointer a pointer-like value holds, shown after its address.

#include <cstring>

#include "constant_values.h"
#include "debuggee_values_read.h"
#include "diagnostics.h"
#include "evaluator_client.h"
#include "evaluator_output.h"
#include "inspectors.h"
#include "register_cache.h"
#include "routine_flags.h"
#include "target_pointer.h"
#include "type_records.h"
#include "value_format.h"

namespace {

// Rows of the general message table.
constexpr std::int32_t kErrorTextRows[] = {77, 82, 83, 78, 5, 84, 85, 4};
constexpr std::int32_t kUnknownErrorRow = 86;

constexpr std::uint32_t kFmtFlagHex = 0x40;
constexpr std::uint32_t kFmtFlagBoth = 0x42;
constexpr std::uint32_t kFmtFlagDecimal = 0x02;
constexpr std::uint32_t kFmtFlagNoGetters = 0x200;
constexpr std::uint32_t kFmtFlagAutoDeref = 0x800;

char inspectorErrorBuffer[256];

bool SkipsPointerValue(const InspectorBlock* insp, const ExprValue* value) {
    return (insp->flags & IF_BLANK) || IsLocalsInspector(insp) || insp->error || value->error ||
           !ShowsPointerValue(value->type);
}

void WriteAddressText(InspectorBlock* insp) {
    OutBuf out;
    InspectorOpenBuffer(insp, kBufAddress, &out);
    OutAddress(&out, &insp->value);
    AppendPointerValue(insp, &insp->value, &out);
    OutCheckOvf(&out);
}

}  // namespace

// ---- errors --------------------------------------------------------------------------------

std::uint8_t InspectorErrorOfValue(std::int32_t valueError) {
    switch (valueError) {
        case 0: return kInspNone;
        case 1: return kInspInaccessible;
        case 2: return kInspNotLinked;
        case 3: return kInspTooComplex;
        case 4: return kInspEliminated;
        default: return kInspPrecondition;
    }
}

std::int32_t ValueErrorOfInspector(std::uint8_t inspectorError) {
    switch (inspectorError) {
        case kInspNone: return 0;
        case kInspNotLinked: return 2;
        case kInspTooComplex: return 3;
        case kInspEliminated: return 4;
        default: return 1;
    }
}

const char* InspectorErrorText(std::uint8_t code) {
    std::int32_t row =
        code < sizeof kErrorTextRows / sizeof kErrorTextRows[0] ? kErrorTextRows[code] : kUnknownErrorRow;
    return MsgText(MsgId(0, row));
}

const char* InspectorGetErrorString() {
    std::strncpy(inspectorErrorBuffer, InspectorErrorText(lastInspectorError), sizeof inspectorErrorBuffer - 1);
    inspectorErrorBuffer[sizeof inspectorErrorBuffer - 1] = 0;
    return inspectorErrorBuffer;
}

// ---- texts ---------------------------------------------------------------------------------

void InspectorFormat(const InspectorBlock* insp, FormatSpec* format) {
    InitFormat(format);
    std::uint32_t flags = format->flags;
    switch (insp->options & IDF_RADIX_MASK) {
        case IDF_INT_HEX: flags |= kFmtFlagHex; break;
        case IDF_RADIX_MASK: flags |= kFmtFlagBoth; break;
        case IDF_INT_DECIMAL: flags |= kFmtFlagDecimal; break;
        default: break;
    }
    if (!(insp->options & IDF_USEGETTERS)) flags |= kFmtFlagNoGetters;
    if (insp->options & IDF_AUTODEREF) flags |= kFmtFlagAutoDeref;
    format->flags = static_cast<std::uint16_t>(flags);
}

void InspectorOpenBuffer(InspectorBlock* insp, std::int32_t n, OutBuf* out) {
    insp->buffers[n][0] = 0;
    OutInit(out, insp->buffers[n], kInspectorBufferSize);
}

void InspectorPrintTexts(InspectorBlock* insp) {
    OutBuf out;
    InspectorOpenBuffer(insp, kBufTypeName, &out);
    OutType(&out, insp->value.type);
    OutCheckOvf(&out);
    WriteAddressText(insp);
    FormatSpec format;
    InspectorFormat(insp, &format);
    InspectorOpenBuffer(insp, kBufValue, &out);
    ExprValToOut(&out, &insp->value, &format);
    OutCheckOvf(&out);
}

// ---- pointer values ------------------------------------------------------------------------

bool ShowsPointerValue(const TypeRecord* type) {
    const TypeRecord* t = ActualType(const_cast<TypeRecord*>(type));
    if (!t) return false;
    switch (t->form) {
        case kFormPointer:
        case kFormDynArray:
        case kFormClass:
        case kFormClassRef:
        case kFormShortString:
        case kFormAnsiString:
        case kFormWideString:
        case kFormUnicodeString:
        case kFormInterface: return true;
        case kFormProcedure: return !(t->proc.routineFlags & kProcFlagOfObject);
        default: return false;
    }
}

bool FetchPointerValue(const ExprValue* value, std::uint64_t* pointer) {
    *pointer = 0;
    switch (value->location.kind) {
        case kLocRegister: *pointer = UserReg(static_cast<std::int32_t>(value->location.registerNo)); break;
        case kLocNowhere:
            if (value->type) *pointer = PointerWord(*value, ActualType(value->type));
            break;
        case kLocDebuggee:
            if (UserMemGet(pointer, value->location.address, kTargetPointerBytes) != 0) return false;
            break;
        case kLocCompiler: {
            const void* at = reinterpret_cast<const void*>(static_cast<std::uintptr_t>(value->location.address));
            if (at) std::memcpy(pointer, at, kTargetPointerBytes);
            break;
        }
        default: break;
    }
    return true;
}

void AppendPointerValue(InspectorBlock* insp, ExprValue* value, OutBuf* out) {
    if (SkipsPointerValue(insp, value)) return;
    std::uint64_t pointer = 0;
    if (!FetchPointerValue(value, &pointer)) {
        value->error = 1;
        return;
    }
    char text[24];
    OutStr(out, " : ");
    OutStr(out, PointerToText(text, pointer));
}

void InspectorUpdateAddressText(InspectorBlock* insp) {
    if (IsLocalsInspector(insp) || !ShowsPointerValue(insp->value.type)) return;
    WriteAddressText(insp);
}

void InspectorUpdatePointerValue(InspectorBlock* insp) {
    if (!SkipsPointerValue(insp, &insp->value)) {
        std::uint64_t pointer = 0;
        if (!FetchPointerValue(&insp->value, &pointer)) InspectorSetBlank(insp, kInspPrecondition);
    }
    InspectorUpdateAddressText(insp);
}
