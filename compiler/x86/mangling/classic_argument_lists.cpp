// Argument lists and template-argument lists of the classic link names: each argument's marks
// and code, and the back references ("t1" ... "tz") that stand for a repeated argument.

#include <cstring>

#include "classic_mangling_errors.h"
#include "classic_name_buffer.h"
#include "classic_name_parts.h"
#include "diagnostics.h"
#include "instance_normalisation.h"
#include "memory.h"
#include "routine_flags.h"
#include "symbol.h"
#include "type_records.h"

namespace classic {

namespace {

// Arguments whose end is recorded; later ones are written but never referred to.
constexpr std::int32_t kMaxRecorded = 35;
constexpr char kBackReferenceDigits[] = "123456789abcdefghijklmnopqrstuvwxyz";
constexpr const char* kBuiltInCodes[] = {"c", "zc", "uc", "b",  "s", "us", "i", "ui", "l", "ul",
                                         "j", "uj", "Cs", "Ct", "f", "d",  "g", "v",  "o"};

// The arguments of one list written so far: where the list starts and where each recorded
// argument ends. Kept in the global heap zone, which the name's end cuts back.
struct BackReferences {
    std::int32_t* positions;  // [0] the list's start, [k + 1] the end of argument k
    std::int32_t recorded;
};

void InitBackReferences(BackReferences* refs) {
    refs->positions = static_cast<std::int32_t*>(HeapZAlloc((kMaxRecorded + 1) * sizeof(std::int32_t)));
    refs->positions[0] = nameBuffer.count;
    refs->recorded = 0;
}

// Records the end of the argument just written, while fewer than the limit are; returns its index
// or -1.
std::int32_t Record(BackReferences* refs) {
    if (refs->recorded >= kMaxRecorded) return -1;
    refs->positions[refs->recorded + 1] = nameBuffer.count;
    return refs->recorded++;
}

bool IsBuiltInCode(const char* text, std::int32_t length) {
    if (length > 0 && text[0] == 'x') {
        ++text;
        --length;
    }
    if (length < 1 || length > 2) return false;
    for (const char* code : kBuiltInCodes)
        if (static_cast<std::int32_t>(std::strlen(code)) == length && std::memcmp(code, text, length) == 0) return true;
    return false;
}

bool SameText(const BackReferences* refs, std::int32_t k, const char* text, std::int32_t length) {
    std::int32_t start = refs->positions[k];
    std::int32_t end = refs->positions[k + 1];
    return end - start == length && std::memcmp(nameBuffer.text + start, text, static_cast<std::size_t>(length)) == 0;
}

// The argument from start to the buffer's end becomes the back reference to argument k; its
// recorded end (index self, -1 when none) follows.
void ReferTo(BackReferences* refs, std::int32_t start, std::int32_t k, std::int32_t self) {
    char reference[2] = {'t', kBackReferenceDigits[k]};
    ReplaceTail(start, reference, 2);
    if (self >= 0) refs->positions[self + 1] = nameBuffer.count;
}

bool IsMethodPointer(const TypeRecord* type) {
    if (type->form == kFormInstantiated && type->gen.genericType) type = type->gen.genericType;
    return type->form == kFormProcedure && (type->proc.routineFlags & kProcFlagOfObject);
}

// Passed by reference: var and out parameters, and value parameters above 4 bytes under the
// register and pascal conventions or of a set or static array (reals, Int64 and method pointers
// excepted).
bool ByReference(std::uint8_t kind, TypeRecord* type, std::uint8_t callConv) {
    if (kind == kSymVarParam) return true;
    if (!type || type->size <= 4) return false;
    if (type->form == kFormReal || type->form == kFormInt64 || IsMethodPointer(type)) return false;
    return callConv == kCallRegister || callConv == kCallPascal || type->form == kFormSet || type->form == kFormArray;
}

// How an argument is written: by the form of its type, an instance by its generic base's.
enum class ArgShape { kUntyped, kPointerLike, kAggregate, kShortString, kOpenArray, kOther, kNothing };

ArgShape ShapeOf(TypeRecord* type) {
    if (!type) return ArgShape::kUntyped;
    switch (type->form) {
        case kFormUntyped: return ArgShape::kUntyped;
        case kFormPointer:
        case kFormDynArray:
        case kFormClass:
        case kFormClassRef: return ArgShape::kPointerLike;
        case kFormShortString: return ArgShape::kShortString;
        case kFormArray: return type->size < 0 ? ArgShape::kOpenArray : ArgShape::kAggregate;
        case kFormSet:
        case kFormRecord:
        case kFormObject:
        case kFormVariant:
        case kFormFile:
        case kFormText: return ArgShape::kAggregate;
        case kFormHelper:
        case kFormTypeParam: return ArgShape::kNothing;
        case kFormInstantiated: {
            TypeRecord* base = type->gen.genericType;
            if (!base) return ArgShape::kNothing;
            switch (base->form) {
                case kFormPointer:
                case kFormDynArray:
                case kFormClass:
                case kFormClassRef: return ArgShape::kPointerLike;
                case kFormProcedure:
                case kFormInterface: return ArgShape::kOther;
                case kFormArray:
                    return type->size >= 0 && type->size <= 4 && type->size != 3 ? ArgShape::kAggregate
                                                                                 : ArgShape::kOpenArray;
                case kFormRecord:
                case kFormObject: return ArgShape::kAggregate;
                default: return ArgShape::kNothing;
            }
        }
        default: return ArgShape::kOther;
    }
}

// The element type of an open array (an instance's after normalisation).
TypeRecord* OpenArrayElement(TypeRecord* type) {
    if (IsGenericInstance(type)) type = MANormalizeInstantiatedType(type, currentUnit);
    return type && type->form == kFormArray ? type->arr.elementType : type;
}

void PutArgument(std::uint8_t kind, bool isConst, TypeRecord* type, std::uint8_t callConv) {
    bool byRef = ByReference(kind, type, callConv);
    switch (ShapeOf(type)) {
        case ArgShape::kUntyped:
            if (kind != kSymVarParam) InternalError("MA", kMaClassicUntypedNotVar);
            PutChar('p');
            if (isConst) PutChar('x');
            PutChar('v');
            break;
        case ArgShape::kPointerLike:
            if (byRef) PutChar('r');
            PutTypeCode(type, isConst);
            break;
        case ArgShape::kAggregate:
            if (byRef) PutChar('r');
            if (isConst || (kind != kSymVarParam && type->size > 4)) PutChar('x');
            PutTypeCode(type, false);
            break;
        case ArgShape::kShortString:
            PutChar('r');
            if (isConst) PutChar('x');
            PutTypeCode(type, false);
            break;
        case ArgShape::kOpenArray:
            PutChar('p');
            if (isConst) PutChar('x');
            PutTypeCode(OpenArrayElement(type), false);
            break;
        case ArgShape::kOther:
            if (byRef) PutChar('r');
            if (isConst) PutChar('x');
            PutTypeCode(type, false);
            break;
        case ArgShape::kNothing: break;
    }
}

// After an argument (from start): recorded, and, unless it is the first or a built-in code of a
// value parameter, referred to the first earlier argument of the same text. A one-byte text is
// never replaced.
void BackReferArgument(BackReferences* refs, std::int32_t start, bool first, bool varParam) {
    std::int32_t self = Record(refs);
    std::int32_t length = nameBuffer.count - start;
    const char* text = nameBuffer.text + start;
    if (first || length <= 1 || (!varParam && IsBuiltInCode(text, length))) return;
    std::int32_t earlier = self >= 0 ? self : refs->recorded;
    for (std::int32_t k = 0; k < earlier; ++k) {
        if (!SameText(refs, k, text, length)) continue;
        ReferTo(refs, start, k, self);
        return;
    }
}

}  // namespace

void PutArgumentList(Symbol* first, std::uint8_t callConv, TypeRecord* safecallResult) {
    BackReferences refs;
    InitBackReferences(&refs);
    bool any = false;
    for (Symbol* p = first; p && (p->kind == kSymValParam || p->kind == kSymVarParam); p = p->next) {
        // The hidden flag of a constructor is no argument.
        if (p->name[0] == '.' && !p->name[1] && p->type && p->type->form == kFormBoolean) continue;
        std::int32_t start = nameBuffer.count;
        PutArgument(p->kind, !(p->flags & kParamNotConst), p->type, callConv);
        BackReferArgument(&refs, start, !any, p->kind == kSymVarParam);
        any = true;
    }
    if (safecallResult) {
        std::int32_t start = nameBuffer.count;
        PutArgument(kSymVarParam, false, safecallResult, callConv);
        BackReferArgument(&refs, start, !any, true);
        any = true;
    }
    if (!any) PutChar('v');
}

void PutTemplateArgs(TypeList* args, std::int32_t count) {
    BackReferences refs;
    InitBackReferences(&refs);
    for (TypeList* arg = args; arg && count != 0; arg = arg->next, --count) {
        std::int32_t start = nameBuffer.count;
        PutTypeCode(arg->type, false);
        std::int32_t self = Record(&refs);
        std::int32_t length = nameBuffer.count - start;
        if (IsBuiltInCode(nameBuffer.text + start, length)) continue;
        std::int32_t earlier = self >= 0 ? self : refs.recorded;
        // The search goes on past a match: the text as it now stands (the reference, zero bytes
        // after it, over the length it had) may equal a later argument written as that reference.
        char* text = static_cast<char*>(HeapZAlloc(length + 1));
        std::memcpy(text, nameBuffer.text + start, static_cast<std::size_t>(length));
        for (std::int32_t k = 0; k < earlier; ++k) {
            if (!SameText(&refs, k, text, length)) continue;
            ReferTo(&refs, start, k, self);
            std::memset(text, 0, static_cast<std::size_t>(length));
            text[0] = 't';
            text[1] = kBackReferenceDigits[k];
        }
    }
}

}  // namespace classic
