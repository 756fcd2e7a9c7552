// Assignment by the destination's form. Values converted here before a helper call take the
// destination's type.

#include "debuggee_assignment.h"

#include <algorithm>
#include <cstring>

#include "assignment_helper_calls.h"
#include "class_casts.h"
#include "constant_values.h"
#include "debuggee_access.h"
#include "debuggee_values.h"
#include "debuggee_values_read.h"
#include "diagnostics.h"
#include "evaluator_client.h"
#include "evaluator_operations.h"
#include "evaluator_services.h"
#include "expression_values.h"
#include "interface_entries.h"
#include "memory.h"
#include "message_ids.h"
#include "multibyte_text.h"
#include "real_formats.h"
#include "real_scaling.h"
#include "routine_flags.h"
#include "runtime_helper_calls.h"
#include "string_conversions.h"
#include "symbol.h"
#include "type_compatibility.h"
#include "type_records.h"
#include "target_pointer.h"
#include "value_format.h"

namespace {

// Internal errors of assignment (tag "B").
enum : int { kBAssignWithoutType = 1693 };

constexpr std::int32_t kMsgInaccessibleValue = ErrId(224);        // E2142
constexpr std::int32_t kMsgAssignNoValue = ErrId(225);            // E2143
constexpr std::int32_t kMsgDestinationInaccessible = ErrId(226);  // E2144
constexpr std::int32_t kMsgNotAssignable = ErrId(535);            // E2453

// Aggregates from this size on are not copied.
constexpr std::int32_t kMaxCopiedAggregate = 256;

int Refuse(std::int32_t message) {
    Error(message);
    return 1;
}

int Incompatible(TypeRecord* dt, TypeRecord* st) {
    CompTypeError(dt, st);
    return 1;
}

int Write(ExprValue* destination, const void* bytes, std::int32_t size) {
    return PutToAddress(&destination->location, bytes, size) != 0 ? Refuse(kMsgDestinationInaccessible) : 0;
}

bool IsOrdinal(const TypeRecord* t) { return (typeDesc[t->form] & kTdOrdinal) != 0; }
bool IsOrdinalOrPointer(const TypeRecord* t) { return IsOrdinal(t) || t->form == kFormPointer; }
bool IsRoutineSymbol(const Symbol* s) {
    return s && ((s->kind >= kSymProc && s->kind <= kSymExternalProc) ||
                 (s->kind >= kSymMethod && s->kind <= kSymDestructor));
}

// An ordinal or pointer source as 64 bits: pointers and Int64 from their cell, smaller ordinals
// from their 32-bit value, sign-extended when their type reaches below 0.
// A pointer-like value of 4 bytes: the value word, or the cell of a value read from a location.
std::uint64_t Pointer32Of(const ExprValue& v, const TypeRecord* t) { return PointerOfValue(v, t) & 0xFFFFFFFFu; }

std::uint64_t IntegerOf(const ExprValue& v, const TypeRecord* t) {
    if (t->form == kFormInt64 || (t->form == kFormPointer && t->size > 4)) return VDGetValue64(v);
    if (t->form == kFormPointer) return Pointer32Of(v, t);
    std::uint32_t low = ValueLow32(v);
    if (t->form != kFormPointer && t->ord.low < 0)
        return static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int32_t>(low)));
    return low;
}

// Destinations of up to 4 bytes take the 32-bit value, wider ones all 64 bits.
int WriteInteger(ExprValue* destination, const TypeRecord* dt, std::uint64_t word) {
    std::uint8_t bytes[8] = {};
    if (dt->size <= 4) {
        auto low = static_cast<std::uint32_t>(word);
        std::memcpy(bytes, &low, 4);
    } else {
        std::memcpy(bytes, &word, 8);
    }
    return Write(destination, bytes, std::min(dt->size, 8));
}

int WriteReal(ExprValue* destination, TypeRecord* dt, long double x) {
    std::uint8_t bytes[16] = {};
    if (ConvertReal(dt, x, bytes)) return Refuse(kMsgConstOverflow);
    return Write(destination, bytes, std::min(dt->size, 16));
}

// The bytes of an aggregate source: read from its location, or the ones the evaluator holds.
int SourceBytes(ExprValue* source, std::uint8_t* out, std::int32_t count) {
    if (source->location.kind != kLocNowhere) {
        if (FetchFromAddress(out, &source->location, count) != 0) return Refuse(kMsgInaccessibleValue);
        return 0;
    }
    if (const void* held = ValuePtr(*source)) std::memcpy(out, held, static_cast<std::size_t>(count));
    return 0;
}

// The length byte and characters of a ShortString source, its length kept within its type.
std::int32_t ShortStringOf(ExprValue* source, TypeRecord* st, const std::uint8_t** chars) {
    static const std::uint8_t empty[2] = {};
    const auto* bytes = static_cast<const std::uint8_t*>(ValuePtr(*source));
    if (!bytes) bytes = empty;
    *chars = bytes + 1;
    return st->size > 0 ? std::min<std::int32_t>(bytes[0], st->size - 1) : bytes[0];
}

// A source made in the evaluator: the destination's type, no location, the value word given.
ExprValue Converted(TypeRecord* dt, const void* value) {
    ExprValue v{};
    v.type = dt;
    SetValuePtr(&v, value);
    return v;
}

int Helper(const char* name, ExprValue* destination, ExprValue* source) {
    return CallAsgProc(name, destination, source);
}

int HelperWithConverted(const char* name, ExprValue* destination, TypeRecord* dt, const void* value) {
    ExprValue converted = Converted(dt, value);
    return CallAsgProc(name, destination, &converted);
}

// The helper of a character-array source by its width and whether its index starts at 0.
const char* ArrayHelper(TypeRecord* st, const char* zeroBased, const char* wideZeroBased, const char* withLength,
                        const char* wideWithLength) {
    bool zero = ZeroBasedArray(st);
    return CharArrayWidth(st) == 2 ? (zero ? wideZeroBased : wideWithLength) : (zero ? zeroBased : withLength);
}

// Pointer to AnsiChar or WideChar from a ShortString: the characters in a new block of the
// debuggee's heap, the block's address written (0 when none could be had).
int CharPointerFromShortString(ExprValue* destination, TypeRecord* dt, ExprValue* source, TypeRecord* st) {
    const std::uint8_t* chars = nullptr;
    std::int32_t n = ShortStringOf(source, st, &chars);
    bool wide = IsCharPointerOf(dt, kFormWideChar);
    std::int32_t room = std::max(st->size, n + 1);
    std::int32_t bytes = wide ? 2 * room : room;
    auto* image = static_cast<std::uint8_t*>(ExprAllocZ(bytes));
    if (wide)
        AnsiToWideString(reinterpret_cast<char16_t*>(image), room - 1, reinterpret_cast<const char*>(chars), n);
    else
        std::memcpy(image, chars, static_cast<std::size_t>(n));
    std::uint64_t block = GetUserMem(static_cast<std::uint64_t>(bytes));
    if (block) UserMemPut(block, image, bytes);
    return WriteInteger(destination, dt, block);
}

int AssignShortString(ExprValue* destination, TypeRecord* dt, ExprValue* source, TypeRecord* st) {
    std::int32_t maximum = std::max(dt->size - 1, 0);
    auto* image = static_cast<std::uint8_t*>(ExprAllocZ(std::max(dt->size, 2)));
    switch (st->form) {
        case kFormAnsiChar:
            image[0] = static_cast<std::uint8_t>(std::min(1, maximum));
            image[1] = static_cast<std::uint8_t>(ValueLow32(*source));
            return Write(destination, image, dt->size);
        case kFormShortString: {
            const std::uint8_t* chars = nullptr;
            std::int32_t n = std::min(ShortStringOf(source, st, &chars), maximum);
            image[0] = static_cast<std::uint8_t>(n);
            std::memcpy(image + 1, chars, static_cast<std::size_t>(n));
            return Write(destination, image, dt->size);
        }
        case kFormPointer:
            if (!IsCharPointerOf(st, kFormAnsiChar)) break;
            return Helper("@CToPasStr", destination, source);
        case kFormAnsiString: return Helper("@LStrToString", destination, source);
        case kFormWideString: return Helper("@WStrToString", destination, source);
        case kFormUnicodeString: return Helper("@UStrToString", destination, source);
        case kFormVariant: return Helper("@VarToPStr", destination, source);
        case kFormArray:
            // No helper narrows WideChar arrays into a ShortString.
            if (CharArrayWidth(st) != 1) break;
            return Helper(ZeroBasedArray(st) ? "@_ArrayToPasStr" : "@_CLenToPasStr", destination, source);
        default: break;
    }
    return Incompatible(dt, st);
}

int AssignAnsiString(ExprValue* destination, TypeRecord* dt, ExprValue* source, TypeRecord* st) {
    switch (st->form) {
        case kFormAnsiChar:
        case kFormShortString: return Helper("@LStrFromString", destination, source);
        case kFormWideChar: {
            if (source->location.kind != kLocNowhere) return Helper("@LStrFromWChar", destination, source);
            char16_t c = static_cast<char16_t>(ValueLow32(*source));
            std::uint16_t cp = StringTypeCodePage(dt);
            return HelperWithConverted("@LStrAsg", destination, dt, ToAnsiString(&c, 1, cp == 0xFFFF ? 0 : cp));
        }
        case kFormAnsiString: return Helper("@LStrAsg", destination, source);
        case kFormPointer:
            if (!IsCharPointerOf(st, kFormAnsiChar)) break;
            return Helper("@LStrFromPChar", destination, source);
        case kFormWideString: return Helper("@LStrFromWStr", destination, source);
        case kFormUnicodeString: return Helper("@LStrFromUStr", destination, source);
        case kFormVariant: return Helper("@VarToLStr", destination, source);
        case kFormArray:
            if (!CharArrayWidth(st)) break;
            return Helper(
                ArrayHelper(st, "@LStrFromArray", "@LStrFromWArray", "@LStrFromPCharLen", "@LStrFromPWCharLen"),
                destination, source);
        default: break;
    }
    return Incompatible(dt, st);
}

// WideString and UnicodeString destinations: the same rows under their own helper names.
struct WideHelpers {
    const char* fromString;
    const char* fromWChar;
    const char* assign;
    const char* fromPChar;
    const char* fromLStr;
    const char* fromOther;  // the other wide string form
    const char* fromVariant;
    const char* fromArray;
    const char* fromWArray;
    const char* fromPCharLen;
    const char* fromPWCharLen;
};

const WideHelpers kWideStringHelpers = {
    "@WStrFromString", "@WStrFromWChar", "@WStrAsg",        "@WStrFromPChar",    "@WStrFromLStr",      "@WStrFromUStr",
    "@VarToWStr",      "@WStrFromArray", "@WStrFromWArray", "@WStrFromPCharLen", "@WStrFromPWCharLen",
};
const WideHelpers kUnicodeStringHelpers = {
    "@UStrFromString", "@UStrFromWChar", "@UStrAsg",        "@UStrFromPChar",    "@UStrFromLStr",      "@UStrFromWStr",
    "@VarToUStr",      "@UStrFromArray", "@UStrFromWArray", "@UStrFromPCharLen", "@UStrFromPWCharLen",
};

// A wide string value of the destination's form made from UTF-16 characters.
const void* WideValue(const TypeRecord* dt, const char16_t* text, std::int32_t count) {
    if (dt->form == kFormWideString) return NewWideStringVal(text, count);
    return NewUnicodeStringVal(text, count);
}

int AssignWideString(ExprValue* destination, TypeRecord* dt, ExprValue* source, TypeRecord* st) {
    const WideHelpers& h = dt->form == kFormWideString ? kWideStringHelpers : kUnicodeStringHelpers;
    const std::uint8_t other = dt->form == kFormWideString ? kFormUnicodeString : kFormWideString;
    switch (st->form) {
        case kFormAnsiChar:
        case kFormShortString: {
            if (source->location.kind != kLocNowhere) return Helper(h.fromString, destination, source);
            // Widened from the ANSI code page.
            char c = static_cast<char>(ValueLow32(*source));
            const std::uint8_t* chars = reinterpret_cast<const std::uint8_t*>(&c);
            std::int32_t n = st->form == kFormAnsiChar ? 1 : ShortStringOf(source, st, &chars);
            auto* text = static_cast<char16_t*>(ExprAllocZ(2 * (n + 1)));
            std::int32_t count = AnsiToWideString(text, n, reinterpret_cast<const char*>(chars), n);
            return HelperWithConverted(h.assign, destination, dt, WideValue(dt, text, count));
        }
        case kFormWideChar: {
            if (source->location.kind != kLocNowhere) return Helper(h.fromWChar, destination, source);
            char16_t c = static_cast<char16_t>(ValueLow32(*source));
            return HelperWithConverted(h.assign, destination, dt, WideValue(dt, &c, 1));
        }
        case kFormPointer: return Helper(h.fromPChar, destination, source);
        case kFormAnsiString: return Helper(h.fromLStr, destination, source);
        case kFormVariant: return Helper(h.fromVariant, destination, source);
        case kFormArray:
            if (!CharArrayWidth(st)) break;
            return Helper(ArrayHelper(st, h.fromArray, h.fromWArray, h.fromPCharLen, h.fromPWCharLen), destination,
                          source);
        default:
            if (st->form == dt->form) return Helper(h.assign, destination, source);
            if (st->form == other) return Helper(h.fromOther, destination, source);
            break;
    }
    return Incompatible(dt, st);
}

int AssignInterface(ExprValue* destination, TypeRecord* dt, ExprValue* source, TypeRecord* st) {
    switch (st->form) {
        case kFormInterface:
            if (!IsDerived(st, dt)) break;
            return Helper("@IntfCopy", destination, source);
        case kFormClass: {
            InterfaceEntry* entry = nullptr;
            if (!CanCastClassToInterface(st, dt, &entry) || !entry) break;
            std::uint64_t instance = 0;
            if (source->location.kind != kLocNowhere) {
                if (FetchFromAddress(&instance, &source->location, kTargetPointerBytes) != 0)
                    return Refuse(kMsgInaccessibleValue);
            } else {
                instance = kTargetPointerBytes == 4 ? Pointer32Of(*source, st) : VDGetValue64(*source);
            }
            // The interface is the instance's slot for it; nil stays nil.
            if (instance)
                instance += static_cast<std::uint64_t>(static_cast<std::int64_t>(InterfaceSlotOffsetOf(entry)));
            ExprValue adjusted{};
            adjusted.type = dt;
            if (kTargetPointerBytes == 4)
                adjusted.value = static_cast<std::uint32_t>(instance);
            else
                VDSetValue64(&adjusted, instance);
            return Helper("@IntfCopy", destination, &adjusted);
        }
        case kFormPointer:
            // nil, written as it is.
            if (st->ptr.baseType && st->ptr.baseType->form != kFormUntyped) break;
            return WriteInteger(destination, dt, IntegerOf(*source, st));
        default: break;
    }
    return Incompatible(dt, st);
}

int AssignVariant(ExprValue* destination, TypeRecord* dt, ExprValue* source, TypeRecord* st) {
    switch (st->form) {
        case kFormBoolean: return Helper("@VarFromBool", destination, source);
        case kFormAnsiChar:
        case kFormShortString: return Helper("@VarFromPStr", destination, source);
        case kFormWideChar:
        case kFormEnum:
        case kFormInteger: return Helper("@VarFromInt", destination, source);
        case kFormInt64: return Helper("@VarFromInt64", destination, source);
        case kFormReal: return Helper(st->real.scale != 0 ? "@VarFromCurr" : "@VarFromReal", destination, source);
        case kFormAnsiString: return Helper("@VarFromLStr", destination, source);
        case kFormWideString: return Helper("@VarFromWStr", destination, source);
        case kFormUnicodeString: return Helper("@VarFromUStr", destination, source);
        case kFormVariant: return Helper("@VarCopy", destination, source);
        default: break;
    }
    return Incompatible(dt, st);
}

int AssignSet(ExprValue* destination, TypeRecord* dt, ExprValue* source, TypeRecord* st) {
    if (st->form != kFormSet || st->size > dt->size) return Incompatible(dt, st);
    if (dt->set.elementType && st->set.elementType && !CompTypesNoError(dt->set.elementType, st->set.elementType))
        return Incompatible(dt, st);
    auto* from = static_cast<std::uint8_t*>(ExprAllocZ(std::max(st->size, 1)));
    if (SourceBytes(source, from, st->size) != 0) return 1;
    // Byte i of the destination holds the elements of its byte firstByte + i.
    auto* image = static_cast<std::uint8_t*>(ExprAllocZ(std::max(dt->size, 1)));
    std::int32_t shift = dt->set.firstByte - st->set.firstByte;
    for (std::int32_t i = 0; i < dt->size; ++i)
        if (i + shift >= 0 && i + shift < st->size) image[i] = from[i + shift];
    return Write(destination, image, dt->size);
}

int AssignAggregate(ExprValue* destination, TypeRecord* dt, ExprValue* source, TypeRecord* st) {
    if (st->form != dt->form) return Incompatible(dt, st);
    if (dt->size >= kMaxCopiedAggregate) return Refuse(kMsgNotAssignable);
    auto* image = static_cast<std::uint8_t*>(ExprAllocZ(std::max(dt->size, 1)));
    if (SourceBytes(source, image, std::min(st->size, dt->size)) != 0) return 1;
    return Write(destination, image, dt->size);
}

int AssignProcedure(ExprValue* destination, TypeRecord* dt, ExprValue* source, TypeRecord* st) {
    if (dt->proc.routineFlags & kProcFlagOfObject) return Refuse(kMsgNotAssignable);
    if (st->form == kFormProcedure) {
        // A routine stands for its code; a procedure value for the code it holds.
        bool routine = IsRoutineSymbol(source->node) && source->location.kind == kLocDebuggee;
        std::uint64_t held = st->size > 4 ? VDGetValue64(*source) : Pointer32Of(*source, st);
        return WriteInteger(destination, dt, routine ? source->location.address : held);
    }
    if (st->form > kFormUntyped && IsOrdinalOrPointer(st)) return WriteInteger(destination, dt, IntegerOf(*source, st));
    return Incompatible(dt, st);
}

int AssignReal(ExprValue* destination, TypeRecord* dt, ExprValue* source, TypeRecord* st) {
    long double x = 0;
    if (st->form == kFormReal) {
        ScaleReal(&x, RealVal(*source), dt->real.scale - st->real.scale);
    } else if (IsOrdinalOrPointer(st)) {
        ScaleReal(&x, static_cast<long double>(static_cast<std::int64_t>(IntegerOf(*source, st))), dt->real.scale);
    } else {
        return Incompatible(dt, st);
    }
    return WriteReal(destination, dt, x);
}

int AssignByForm(ExprValue* destination, TypeRecord* dt, ExprValue* source, TypeRecord* st) {
    switch (dt->form) {
        case kFormProcedure: return AssignProcedure(destination, dt, source, st);
        case kFormPointer:
            if ((IsCharPointerOf(dt, kFormAnsiChar) || IsCharPointerOf(dt, kFormWideChar)) &&
                st->form == kFormShortString)
                return CharPointerFromShortString(destination, dt, source, st);
            [[fallthrough]];
        case kFormBoolean:
        case kFormAnsiChar:
        case kFormWideChar:
        case kFormEnum:
        case kFormInteger:
            if (!IsOrdinalOrPointer(st)) return Incompatible(dt, st);
            return WriteInteger(destination, dt, IntegerOf(*source, st));
        case kFormInt64:
            if (!IsOrdinal(st)) return Incompatible(dt, st);
            return WriteInteger(destination, dt, IntegerOf(*source, st));
        case kFormReal: return AssignReal(destination, dt, source, st);
        case kFormSet: return AssignSet(destination, dt, source, st);
        case kFormShortString: return AssignShortString(destination, dt, source, st);
        case kFormAnsiString: return AssignAnsiString(destination, dt, source, st);
        case kFormWideString:
        case kFormUnicodeString: return AssignWideString(destination, dt, source, st);
        case kFormInterface: return AssignInterface(destination, dt, source, st);
        case kFormArray:
        case kFormRecord:
        case kFormObject: return AssignAggregate(destination, dt, source, st);
        case kFormVariant: return AssignVariant(destination, dt, source, st);
        default: return Refuse(kMsgNotAssignable);
    }
}

// The run-time's own conversion of a Variant to an AnsiString for the value formatter.
void VariantToAnsiString(ExprValue* variant, ExprValue* destination) {
    // An AnsiString of the default code page, for this request only.
    auto* type = static_cast<TypeRecord*>(ExprAllocZ(sizeof(TypeRecord)));
    type->form = kFormAnsiString;
    type->size = 8;
    *destination = {};
    destination->type = type;
    CallAsgProcTmp("@VarToLStr", destination, variant);
}

}  // namespace

int ExprAssignImpl(ExprValue* destination, ExprValue* source) {
    if (destination->location.kind == kLocNowhere) return Refuse(kMsgNotAssignable);
    if (!destination->type) InternalError("B", kBAssignWithoutType);
    FetchValue(source);
    if (source->isReference) return Refuse(kMsgAssignNoValue);
    if (source->error) return Refuse(kMsgInaccessibleValue);
    TypeRecord* dt = UnderlyingType(destination->type);
    TypeRecord* st = UnderlyingType(source->type);
    if (!dt || !st) return Refuse(kMsgInaccessibleValue);
    return AssignByForm(destination, dt, source, st);
}

void InstallDebuggeeAssignmentServices() {
    // A service already installed (a test's stand-in) stays.
    if (!evaluatorOperationServices.exprAssign) evaluatorOperationServices.exprAssign = ExprAssignImpl;
    if (!valueFormatHooks.varToLStr) valueFormatHooks.varToLStr = VariantToAnsiString;
}
