// Constant conversions: the operand's value converted to the node's type by the form of the type
// and then of the operand, in the value shapes of the folder: ordinals narrowed and widened,
// integers and reals both ways, sets rebased, and every string form into every other through the
// code pages involved.

#include "constant_conversions.h"

#include <cstring>
#include <string>

#include "constant_values.h"
#include "debuggee_values.h"
#include "diagnostics.h"
#include "evaluator_services.h"
#include "expression_services.h"
#include "expression_values.h"
#include "memory.h"
#include "tree_nodes.h"
#include "type_records.h"

namespace {

// Folds a conversion by choosing on the target's form and then reading the operand by its own
// form. Small ordinals sit in the value word itself, while 64-bit integers, reals, sets and
// strings lie in storage the word points to, and pointers do either depending on their size. Each
// helper must therefore read and write the right shape. Failure is signalled through the error
// field of the result, not by a return value of ConvertConstant. The flags decide whether
// narrowing and overflow are reported and whether an interface cast may be attempted.
constexpr int kWarnNarrowedWideString = 62;  // x1062

// This relies on the order of the form constants: each form between kFormPointer and
// kFormProcedure is treated as a pointer.
bool ConvIsPointerLike(int form) { return form >= kFormPointer && form <= kFormProcedure; }

// These forms keep their value in the low 32 bits of the value word. Int64 is left out because its
// value is read through a cell.
bool ConvIsSmallOrdinal(int form) {
    return form == kFormBoolean || form == kFormAnsiChar || form == kFormWideChar || form == kFormEnum ||
           form == kFormInteger;
}

// The pointer value of a pointer-like operand: its cell (null reads 0), or the word itself where
// pointers are 4 bytes.
std::uint64_t ConvPointerValue(const ExprValue& v, const TypeRecord* s) {
    if (s->size <= 4) return ValueLow32(v);
    const auto* cell = static_cast<const std::uint64_t*>(ValuePtr(v));
    return cell ? *cell : 0;
}

// A missing cell reads as 0, just as for pointers.
std::uint64_t ConvInt64Value(const ExprValue& v) {
    const auto* cell = static_cast<const std::uint64_t*>(ValuePtr(v));
    return cell ? *cell : 0;
}

// The AnsiString type's code page, 0 standing for the default.
std::uint32_t ConvCodePage(const TypeRecord* t) {
    // For types other than AnsiString arrayFlags is not read as a code page, and they give 0. The
    // page 0xFFFF is also turned into 0.
    std::uint32_t cp = t && t->form == kFormAnsiString ? t->arr.arrayFlags : 0;
    return cp == 0xFFFF ? 0 : cp;
}

// Makes an implicit default page compare equal to the same page named outright: if the default is
// 1252, both 0 and 1252 resolve to 1252.
std::uint32_t ConvResolvedPage(std::uint32_t cp) { return cp ? cp : _ansistr_codepage; }

void ConvWarnNarrowing(const char16_t* units, std::uint32_t count, std::uint32_t cp, std::uint8_t flags) {
    // The optimiser folds silently; other callers get the warning when the text cannot be narrowed
    // to the page.
    if (flags & kFoldOptimiser) return;
    if (!IsNarrowableString(units, static_cast<std::int32_t>(count), cp)) Warn(kWarnNarrowedWideString);
}

// The characters of a string-like operand.
struct ConvText {
    // For a string form either bytes or units is set, and length counts elements of that one. For
    // other forms both stay null, and callers must reject those by form before using the text.
    const char* bytes = nullptr;
    const char16_t* units = nullptr;
    std::uint32_t length = 0;
    std::uint32_t codePage = 0;
};

// Nothing is copied. Single characters are placed in the caller's buffers, which must live as long
// as the returned text is used; longer strings point into the operand's own storage.
ConvText ConvTextOf(const ExprValue& v, const TypeRecord* s, char* charBuffer, char16_t* unitBuffer) {
    ConvText text;
    const void* p = ValuePtr(v);
    switch (s->form) {
        case kFormAnsiChar:
            // A character's value is the word itself, so p must not be dereferenced here.
            charBuffer[0] = static_cast<char>(ValueLow32(v));
            text.bytes = charBuffer;
            text.length = 1;
            break;
        case kFormWideChar:
            unitBuffer[0] = static_cast<char16_t>(ValueLow32(v));
            text.units = unitBuffer;
            text.length = 1;
            break;
        case kFormShortString:
            // The first byte is the length and the characters follow it: the bytes 3, a, b, c give
            // a text of length 3 starting at a. A null pointer reads as the empty string.
            text.bytes = p ? static_cast<const char*>(p) + 1 : "";
            text.length = p ? static_cast<const std::uint8_t*>(p)[0] : 0;
            break;
        case kFormAnsiString:
            text.bytes = p ? static_cast<const AnsiStringVal*>(p)->text : "";
            text.length = p ? static_cast<const AnsiStringVal*>(p)->length : 0;
            text.codePage = ConvCodePage(s);
            break;
        case kFormWideString:
            text.units = p ? static_cast<const WideStringVal*>(p)->text : u"";
            text.length = p ? static_cast<const WideStringVal*>(p)->length : 0;
            break;
        case kFormUnicodeString:
            text.units = p ? static_cast<const UnicodeStringVal*>(p)->text : u"";
            text.length = p ? static_cast<const UnicodeStringVal*>(p)->length : 0;
            break;
        default: break;
    }
    return text;
}

bool ConvIsStringForm(int form) {
    return form == kFormAnsiChar || form == kFormWideChar || form == kFormShortString || form == kFormAnsiString ||
           form == kFormWideString || form == kFormUnicodeString;
}

// A ShortString of the target's size from bytes: at most size − 1 of them, zero-filled after.
void ConvShortString(TypeRecord* t, const char* bytes, std::uint32_t count, ExprValue* out) {
    // A size of 0 or less is treated as 1, which leaves room for the length byte alone and gives
    // an empty string.
    std::int32_t size = t->size > 0 ? t->size : 1;
    // The allocation is rounded up to a multiple of 4, so a type of 6 bytes gets 8.
    auto* buffer = static_cast<std::uint8_t*>(ExprAllocZ((size + 3) & ~3));
    std::uint32_t room = static_cast<std::uint32_t>(size - 1);
    // The length must fit the leading byte. For a type of 6 bytes room is 5, so a source of 7
    // characters is cut to its first 5 and the length byte becomes 5.
    if (room > 255) room = 255;
    std::uint32_t n = count < room ? count : room;
    if (n) std::memcpy(buffer + 1, bytes, n);
    buffer[0] = static_cast<std::uint8_t>(n);
    SetValuePtr(out, buffer);
}

void ConvToShortString(TypeRecord* t, const TypeRecord* s, const ExprValue& l, ExprValue* out, std::uint8_t flags) {
    char c[1];
    char16_t u[1];
    ConvText text = ConvTextOf(l, s, c, u);
    switch (s->form) {
        case kFormAnsiChar:
        case kFormAnsiString: ConvShortString(t, text.bytes, text.length, out); return;
        case kFormShortString: {
            // The lesser of the source's length and the target's capacity survives.
            ConvShortString(t, text.bytes, text.length, out);
            return;
        }
        case kFormWideString:
        case kFormUnicodeString: {
            ConvWarnNarrowing(text.units, text.length, 0, flags);
            // Narrowing comes before cutting because the target's capacity counts bytes, and one
            // UTF-16 unit may become several of them.
            AnsiStringVal* narrow = ToAnsiString(text.units, static_cast<std::int32_t>(text.length), 0);
            ConvShortString(t, narrow->text, narrow->length, out);
            return;
        }
        default: out->error = kValueNotConstant; return;
    }
}

void ConvToAnsiString(TypeRecord* t, const TypeRecord* s, const ExprValue& l, ExprValue* out, std::uint8_t flags) {
    std::uint32_t cp = ConvCodePage(t);
    char c[1];
    char16_t u[1];
    ConvText text = ConvTextOf(l, s, c, u);
    auto n = static_cast<std::int32_t>(text.length);
    switch (s->form) {
        case kFormAnsiChar:
        // The bytes go into the new string under the target's page without a trip through Unicode.
        case kFormShortString: SetValuePtr(out, NewAnsiStringVal(text.bytes, n, cp)); return;
        case kFormAnsiString: {
            // With equal pages the operand's own string value is shared rather than copied.
            if (ConvResolvedPage(text.codePage) == ConvResolvedPage(cp)) {
                out->value = l.value;
                return;
            }
            // Differing pages meet in Unicode: from 1252 to 1251 the bytes are widened by 1252 and
            // then narrowed by 1251. The warning is checked on the wide text, where a character
            // the target page lacks can still be seen.
            UnicodeStringVal* wide = AToUnicodeString(text.bytes, n, text.codePage);
            ConvWarnNarrowing(wide->text, wide->length, cp, flags);
            SetValuePtr(out, ToAnsiString(wide->text, static_cast<std::int32_t>(wide->length), cp));
            return;
        }
        case kFormWideChar:
        case kFormWideString:
        case kFormUnicodeString:
            ConvWarnNarrowing(text.units, text.length, cp, flags);
            SetValuePtr(out, ToAnsiString(text.units, n, cp));
            return;
        default: out->error = kValueNotConstant; return;
    }
}

// Takes no flags because widening gives no warning. A source already in the target's form is
// passed on by pointer without a copy.
void ConvToWide(TypeRecord* t, const TypeRecord* s, const ExprValue& l, ExprValue* out) {
    char c[1];
    char16_t u[1];
    ConvText text = ConvTextOf(l, s, c, u);
    auto n = static_cast<std::int32_t>(text.length);
    bool unicode = t->form == kFormUnicodeString;
    switch (s->form) {
        case kFormAnsiChar:
            // The two calls return different pointer types, so one arm is cast to void pointer to
            // give the conditional a common type.
            SetValuePtr(out, unicode ? static_cast<void*>(ACToUnicodeString(c[0])) : ACToWideString(c[0]));
            return;
        case kFormWideChar:
            SetValuePtr(out, unicode ? static_cast<void*>(WCToUnicodeString(u[0])) : WCToWideString(u[0]));
            return;
        case kFormShortString:
        case kFormAnsiString: {
            std::uint32_t cp = s->form == kFormAnsiString ? text.codePage : 0;
            SetValuePtr(out, unicode ? static_cast<void*>(AToUnicodeString(text.bytes, n, cp))
                                     : ToWideString(text.bytes, n, cp));
            return;
        }
        case kFormWideString:
            SetValuePtr(out, unicode ? static_cast<void*>(WToUnicodeString(text.units, n)) : ValuePtr(l));
            return;
        case kFormUnicodeString:
            SetValuePtr(out, unicode ? ValuePtr(l) : static_cast<void*>(NewWideStringVal(text.units, n)));
            return;
        default: out->error = kValueNotConstant; return;
    }
}

// The image is indexed by absolute set byte, and the result points into it at the target's first
// byte. That offset does the rebasing, so no bits need shifting.
void ConvToSet(TypeRecord* t, const TypeRecord* s, const ExprValue& l, ExprValue* out) {
    std::uint8_t* image = MakeSet();
    std::int32_t first = t->set.firstByte;
    if (first < 0 || first > 31) first = 0;
    std::int32_t room = kSetImageSize - first;
    if (s->form == kFormSet) {
        const auto* bytes = static_cast<const std::uint8_t*>(ValuePtr(l));
        // Element 10 lies in absolute byte 1. From a source that starts at byte 1 it is read at
        // index 0 and stored in image[1], where a target starting at byte 0 finds it as its second
        // byte. Source bytes below the target's first byte end up in front of the result and are
        // lost.
        for (std::int32_t b = s->set.firstByte, i = 0; bytes && b <= s->set.lastByte && i < s->size; ++b, ++i)
            if (b >= 0 && b < 32) image[b] = bytes[i];
        SetValuePtr(out, image + first);
        return;
    }
    // Another form: the bytes the value holds, no more.
    std::int32_t count = t->size < room ? t->size : room;
    // This relies on the order of the form constants: forms before kFormInt64 are taken from the
    // value word, later ones from the storage it points to.
    if (s->form < kFormInt64) {
        std::uint64_t word = l.value;
        std::int32_t held = s->size > 0 && s->size < 8 ? s->size : 8;
        // The copy is bounded by the target's size, by the image's end and by the bytes the source
        // holds, so a 2-byte integer fills only 2 bytes of a 4-byte set.
        std::memcpy(image + first, &word, static_cast<std::size_t>(count < held ? count : held));
    } else if (const void* bytes = ValuePtr(l)) {
        std::int32_t held = s->size > 0 ? s->size : 0;
        std::memcpy(image + first, bytes, static_cast<std::size_t>(count < held ? count : held));
    }
    SetValuePtr(out, image + first);
}

void ConvToReal(TypeRecord* t, const TypeRecord* s, const ExprValue& l, ExprValue* out) {
    long double x;
    if (ConvIsSmallOrdinal(s->form)) {
        std::uint32_t w = ValueLow32(l);
        // The type's range decides how the same 32 bits are read: 0xFFFFFFFF is -1 where the range
        // fits Integer and 4294967295 where it does not.
        x = RangeWithinInteger(s) ? static_cast<long double>(static_cast<std::int32_t>(w))
                                  : static_cast<long double>(w);
    } else if (s->form == kFormPointer || s->form == kFormDynArray || s->form == kFormProcedure) {
        std::uint64_t p = ConvPointerValue(l, s);
        // A zero pointer without a cell gives a zero value word, and no real is allocated for it.
        if (!p && !ValuePtr(l)) {
            out->value = 0;
            return;
        }
        x = static_cast<long double>(p);  // read unsigned: 2^64 added to a negative reading
    } else if (s->form == kFormInt64) {
        x = static_cast<long double>(static_cast<std::int64_t>(ConvInt64Value(l)));
    } else if (s->form == kFormReal) {
        x = RealVal(l);
    } else {
        out->error = kValueNotConstant;
        return;
    }
    SetValuePtr(out, MakeRealEx(t, x));
}

// A real truncated towards zero; one that no Int64 holds overflows (the optimiser leaves it,
// false) and gives the integer-indefinite value.
bool ConvTruncatedReal(const ExprValue& l, std::int64_t* v, ExprValue* out, std::uint8_t flags) {
    // The fraction is dropped, so 2.9 gives 2 and -2.9 gives -2.
    if (RealToInt64(static_cast<double>(RealVal(l)), false, v)) return true;
    if (flags & kFoldOptimiser) {
        out->error = kValueNotConstant;
        return false;
    }
    // True is returned even after the message, so the caller still stores a value and the result
    // is not marked as failed.
    Error(ErrId(181));  // E2099
    return true;
}

// The result is stored as 32 bits with the upper half of the word clear, so -1 is held as
// 0xFFFFFFFF and not sign-extended.
void ConvToSmallOrdinal(TypeRecord* t, const TypeRecord* s, const ExprValue& l, ExprValue* out, std::uint8_t flags) {
    if (ConvIsSmallOrdinal(s->form)) {
        out->value = static_cast<std::uint32_t>(NarrowIntConst(t, static_cast<std::int32_t>(ValueLow32(l))));
    } else if (ConvIsPointerLike(s->form)) {
        out->value = static_cast<std::uint32_t>(ConvPointerValue(l, s));
    } else if (s->form == kFormInt64) {
        // A type of this form with at most 4 bytes has its value in the word, so there is no cell
        // to follow.
        out->value = static_cast<std::uint32_t>(s->size > 4 ? ConvInt64Value(l) : l.value);
    } else if (s->form == kFormReal) {
        std::int64_t v = 0;
        // On false the error has already been set in out.
        if (!ConvTruncatedReal(l, &v, out, flags)) return;
        out->value = static_cast<std::uint32_t>(v);
    } else {
        out->error = kValueNotConstant;
    }
}

// Whatever the source, a successful result goes into a newly made 8-byte cell, even when the
// source value was held in the word.
void ConvToWideOrdinal(const TypeRecord* s, const ExprValue& l, ExprValue* out, std::uint8_t flags) {
    std::uint64_t v;
    if (s->form == kFormBoolean || s->form == kFormAnsiChar || s->form == kFormWideChar) {
        // The cast through a signed 32-bit type extends the sign, so a Boolean held as 0xFFFFFFFF
        // becomes 64-bit -1.
        v = static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int32_t>(ValueLow32(l))));
    } else if (s->form == kFormEnum || s->form == kFormInteger) {
        std::uint32_t w = ValueLow32(l);
        // An Integer of -1 is extended to 64 one bits, while a Cardinal of 0xFFFFFFFF stays
        // 4294967295 because its range does not fit Integer.
        v = RangeWithinInteger(s) ? static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int32_t>(w)))
                                  : w;
    } else if (ConvIsPointerLike(s->form)) {
        v = ConvPointerValue(l, s);
    } else if (s->form == kFormInt64) {
        v = ConvInt64Value(l);
    } else if (s->form == kFormReal) {
        std::int64_t whole = 0;
        if (!ConvTruncatedReal(l, &whole, out, flags)) return;
        v = static_cast<std::uint64_t>(whole);
    } else {
        out->error = kValueNotConstant;
        return;
    }
    SetValuePtr(out, MakeULong(v));
}

}  // namespace

// A case that succeeds, or sets its own error, must return. Leaving the switch by break is the
// shared failure path and marks the result as not constant.
void ConvertConstant(Node* node, const ExprValue& operand, ExprValue* out, std::uint8_t flags) {
    TypeRecord* t = ActualType(node->type);
    TypeRecord* s = ActualType(operand.type);
    if (!t || !s) {
        out->error = kValueNotConstant;
        return;
    }
    const ExprValue& l = operand;
    switch (t->form) {
        case kFormBoolean:
            // These sources need all 64 bits tested: 0x100000000 has a zero low half and would
            // otherwise come out false.
            if (s->form == kFormInt64 || (ConvIsPointerLike(s->form) && s->size > 4)) {
                std::uint64_t v = s->form == kFormInt64 ? ConvInt64Value(l) : ConvPointerValue(l, s);
                // A target whose low bound is not 0 represents true by all one bits, any other by
                // 1.
                out->value = v == 0 ? 0u : t->ord.low != 0 ? 0xFFFFFFFFu : 1u;
            } else if (!ConvIsSmallOrdinal(s->form) && !ConvIsPointerLike(s->form)) {
                // The value word of a real, set or string points at its bytes: no truth value.
                break;
            } else {
                std::uint32_t w = ValueLow32(l);
                if (w != 0) {
                    // A nonzero word becomes all ones for a target with a nonzero low bound.
                    // Otherwise a source with a nonzero low bound is reduced to 1, so 0xFFFFFFFF
                    // from such a Boolean gives 1, while a source range starting at 0 keeps its
                    // word.
                    if (t->ord.low != 0)
                        w = 0xFFFFFFFFu;
                    else if (IsOrdinalForm(s) && s->ord.low != 0)
                        w = 1;
                }
                out->value = w;
            }
            return;
        case kFormAnsiChar:
        case kFormWideChar:
        case kFormEnum:
        case kFormInteger: ConvToSmallOrdinal(t, s, l, out, flags); return;
        case kFormProcedure:
            if (t->proc.routineFlags & 0x10) {  // of object: the pair passes unchanged
                out->value = l.value;
                return;
            }
            [[fallthrough]];
        case kFormPointer:
        case kFormDynArray:
        case kFormClass:
        case kFormClassRef:
        case kFormInt64:
            // Int64 is excluded because it is held in a cell whatever the pointer size.
            if (t->size <= 4 && t->form != kFormInt64) {
                // Pointers of 4 bytes are held in the word itself.
                ExprValue wide = *out;
                // The helper writes a cell pointer, so it works on a copy; out receives only the
                // low 32 bits of the value, or the error.
                ConvToWideOrdinal(s, l, &wide, flags);
                if (wide.error) {
                    out->error = wide.error;
                    return;
                }
                out->value = static_cast<std::uint32_t>(ConvInt64Value(wide));
                return;
            }
            ConvToWideOrdinal(s, l, out, flags);
            return;
        case kFormReal: ConvToReal(t, s, l, out); return;
        case kFormSet: ConvToSet(t, s, l, out); return;
        case kFormShortString:
            // A WideChar is the one string form not folded into a ShortString.
            if (!ConvIsStringForm(s->form) || s->form == kFormWideChar) break;
            ConvToShortString(t, s, l, out, flags);
            return;
        case kFormAnsiString:
            if (!ConvIsStringForm(s->form)) break;
            ConvToAnsiString(t, s, l, out, flags);
            return;
        case kFormWideString:
        case kFormUnicodeString:
            if (!ConvIsStringForm(s->form)) break;
            ConvToWide(t, s, l, out);
            return;
        case kFormInterface: {
            // A 4-byte operand is nil when its word is 0; a wider one when it has no cell or its
            // cell holds 0.
            bool nil = s->size <= 4 ? ValueLow32(l) == 0 : !ValuePtr(l) || ConvInt64Value(l) == 0;
            if (nil) {
                SetValuePtr(out, MakeLong(0));
                return;
            }
            // Only nil folds outside the evaluator, since casting a live interface needs a service
            // that runs against actual values.
            if (!(flags & kFoldEvaluator)) break;
            if (!evaluatorServices.intfCast) {
                // A separate error tells a missing cast service apart from an operand that is not
                // constant.
                out->error = kValueNotAvailable;
                return;
            }
            // The service takes a pointer it may write through, and the operand is const, so it
            // gets a copy.
            ExprValue operandCopy = l;
            evaluatorServices.intfCast(&operandCopy, t, out);
            return;
        }
        case kFormVariant: break;
        case kFormArray:
        case kFormRecord:
        case kFormObject:
        case kFormFile:
        case kFormText:
        case kFormHelper:
        case kFormTypeParam: {
            Node* operandNode = node->op1;
            // The leaf test must precede the read of valueFlags, which only a real node has. A
            // constant operand is not folded here; another passes through with both its location
            // and its value, so the result denotes the same storage.
            if (operandNode && !IsSymbolLeaf(operandNode) && (operandNode->valueFlags & kValConstant)) break;
            out->location = l.location;
            out->value = l.value;
            return;
        }
        default: break;
    }
    out->error = kValueNotConstant;
}
