// String conversions: the direction of a conversion decides its warning, short strings count
// their ANSI characters up to 255, two code pages meet in UTF-16, and constants of character
// arrays and character pointers are built from the constant's text.

#include "string_conversions.h"

#include <cstring>
#include <string>
#include <vector>

#include "code_pages.h"
#include "constant_values.h"
#include "diagnostics.h"
#include "expression_hooks.h"
#include "expression_parser.h"
#include "expression_services.h"
#include "expression_state.h"
#include "message_ids.h"
#include "name_hash.h"
#include "options.h"
#include "symbol.h"
#include "symbol_names.h"
#include "system_imports.h"
#include "tree_nodes.h"
#include "type_compatibility.h"
#include "type_conversions.h"
#include "type_records.h"
#include "variable_addresses.h"

namespace {

// Brings an expression to the string or character type that its context asks for. Stringize aims
// at short strings, XStringize and its wrappers at long ones, and CastToArrayOfChar and the two
// pointer casts build constant character data. Each takes a parsed node and returns the one to use
// in its place; Stringize and XStringize give an error node when no conversion applies.
// StringCastWarning is shared by both and judges constants by their actual text. The helpers at
// the end recognise zero-based character arrays, for which type arguments of generic instances may
// have to be looked up.
constexpr std::int32_t kMsgIncompatibleNamed = ErrId(92);      // E2010
constexpr std::int32_t kMsgStringLiteralTooLong = ErrId(138);  // E2056
constexpr int kWarnImplicitStringCast = 57;
constexpr int kWarnImplicitStringCastLoss = 58;
constexpr int kWarnExplicitStringCast = 59;
constexpr int kWarnExplicitStringCastLoss = 60;
constexpr int kWarnNarrowingWideConstant = 62;
constexpr int kWarnWideningAnsiConstant = 64;
constexpr std::uint16_t kRawByteCodePage = 0xFFFF;
constexpr std::uint16_t kUtf8CodePage = 65001;

TypeRecord* ScType(Node* e) { return HookInstantiate(NodeTypeOf(e)); }

bool ScConstNode(Node* e) { return e && !IsSymbolLeaf(e) && e->kind == kNodeConst; }

bool ScLongForm(std::uint8_t f) { return f == kFormAnsiString || f == kFormWideString || f == kFormUnicodeString; }

// Page 0 means the default ANSI page. Resolving both sides first makes 0 and the default's
// explicit number compare equal, so no needless conversion through UTF-16 is made.
std::uint32_t ScResolvedPage(std::uint32_t cp) { return CpResolve(cp ? cp : _ansistr_codepage); }

TypeRecord* ScSystemType(const char* name) {
    Symbol* s = ImportFromSystem(HashName(name), name);
    // A failed lookup gives errorType and not null, so callers can read the form of the result
    // without a test.
    return s && s->type ? s->type : errorType;
}

// A long-string type after importing "String", whose declaration the string types come with.
TypeRecord* ScStringType(const char* name) {
    ImportFromSystem(HashName("String"), "String");
    return ScSystemType(name);
}

// Whether a constant's text survives widening to UTF-16.
bool ScWidensWithoutLoss(Node* e, TypeRecord* s, TypeRecord* d) {
    // Short strings and single characters carry no code page of their own and are tested with page
    // 0, while an AnsiString constant brings its own. Any other form counts as lossy, so that the
    // warning is given.
    switch (s->form) {
        case kFormShortString: {
            auto* bytes = static_cast<const std::uint8_t*>(e->value);
            return IsWidenableString(reinterpret_cast<const char*>(bytes + 1), bytes[0], 0) != 0;
        }
        case kFormAnsiString: {
            auto* a = static_cast<const AnsiStringVal*>(e->value);
            return IsWidenableString(a->text, static_cast<std::int32_t>(a->length), a->codePage) != 0;
        }
        case kFormAnsiChar: {
            char c = static_cast<char>(e->ivalue);
            return d->form == kFormWideChar ? IsWidenableChar(c) != 0 : IsWidenableString(&c, 1, 0) != 0;
        }
        default: return false;
    }
}

bool ScNarrowsWithoutLoss(Node* e, TypeRecord* s, TypeRecord* d, std::uint32_t cp) {
    if (s->form == kFormWideChar && d->form == kFormAnsiChar) {
        auto c = static_cast<char16_t>(e->ivalue);
        // Characters below 128 pass without asking about the code page.
        return c < 128 || IsNarrowableChar(c) != 0;
    }
    std::u16string text;
    if (!ConstantText(e, &text)) return false;
    return IsNarrowableString(text.data(), static_cast<std::int32_t>(text.size()), cp) != 0;
}

Node* ScIncompatible(TypeRecord* d, TypeRecord* s) {
    CompTypeError(d, s);
    return ErrorNode();
}

Node* ScImplicitConversion(Node* e, TypeRecord* s, TypeRecord* d) {
    // Without an installed hook the answer is null, which callers treat the same as finding no
    // conversion.
    if (!exprParserHooks.tryConversion) return nullptr;
    return exprParserHooks.tryConversion(d, s, e, 0);
}

// The number of elements of a static array (an open array: -1).
std::int32_t ScElementCount(TypeRecord* a) {
    TypeRecord* element = a->arr.elementType;
    if (a->size < 0 || !element || element->size <= 0) return -1;
    return a->size / element->size;
}

// The text of a constant for a character array: bytes for ANSI text, UTF-16 units for wide.
struct ScText {
    bool wide = false;
    std::string bytes;
    std::u16string units;
    std::uint32_t codePage = 0;
};

bool ScConstantTextOf(Node* e, ScText* out) {
    if (!ScConstNode(e)) return false;
    TypeRecord* s = NodeTypeOf(e);
    switch (s->form) {
        case kFormAnsiChar: out->bytes.assign(1, static_cast<char>(e->ivalue)); return true;
        case kFormWideChar:
            out->wide = true;
            out->units.assign(1, static_cast<char16_t>(e->ivalue));
            return true;
        case kFormShortString: {
            auto* b = static_cast<const std::uint8_t*>(e->value);
            std::int32_t n = b[0];
            // The length byte may claim more than the type can hold. With a size of 4, one byte of
            // it is the length, so a claimed length of 9 is cut to 3.
            if (s->size > 0 && n > s->size - 1) n = s->size - 1;
            out->bytes.assign(reinterpret_cast<const char*>(b + 1), static_cast<std::size_t>(n));
            return true;
        }
        case kFormAnsiString: {
            auto* a = static_cast<const AnsiStringVal*>(e->value);
            out->bytes.assign(a->text, a->length);
            // The raw-byte page names no real encoding, so the text is treated as being in the
            // default page when it is widened later.
            out->codePage = a->codePage == kRawByteCodePage ? 0 : a->codePage;
            return true;
        }
        case kFormWideString:
        case kFormUnicodeString: out->wide = true; return ConstantText(e, &out->units);
        default: return false;
    }
}

Node* ScCharPointerConst(Node* e, TypeRecord* target, TypeRecord* elementSlot, TypeRecord* pointer) {
    // The layout of the value is chosen by this form alone: only WideString is read as wide, and
    // everything else as an ANSI value. The caller must therefore have converted the constant
    // already.
    bool wide = target->form == kFormWideString;
    std::int32_t count = 0;
    const void* text = nullptr;
    if (wide) {
        auto* w = static_cast<const WideStringVal*>(e->value);
        count = static_cast<std::int32_t>(w->length);
        text = w->text;
    } else {
        auto* a = static_cast<const AnsiStringVal*>(e->value);
        count = static_cast<std::int32_t>(a->length);
        text = a->text;
    }
    std::int32_t unit = elementSlot->size;
    // One unit more than the text is reserved and the size rounded up to a multiple of 4: three
    // wide characters take (4 * 2 + 3) & ~3 = 8 bytes. The memory comes zeroed, which supplies the
    // terminator.
    auto* bytes = static_cast<char*>(ExprAllocZ(((count + 1) * unit + 3) & ~3));
    if (count) std::memcpy(bytes, text, static_cast<std::size_t>(count * unit));
    Node* array = MakeConstNode(ZeroBasedCharArrayType(count + 1, elementSlot), bytes);
    array->valueFlags = kValConstant;
    return TakeVarAddressWithType(array, pointer);
}

}  // namespace

// ---- System types -------------------------------------------------------------------------------

TypeRecord* PCharType() { return ScSystemType(pcharName); }
TypeRecord* PWCharType() { return ScSystemType(pwcharName); }
TypeRecord* AnsiStringType() { return ScStringType("AnsiString"); }
TypeRecord* WideStringType() { return ScStringType("WideString"); }
TypeRecord* UnicodeStringType() { return ScStringType("UnicodeString"); }
TypeRecord* IDispatchType() { return ScSystemType(iDispatchName); }
TypeRecord* TGuidType() { return ScSystemType("TGUID"); }
TypeRecord* DoubleType() { return ScSystemType("Double"); }
TypeRecord* VariantType() { return ScSystemType(variantName); }
TypeRecord* CompType() { return ScSystemType("Comp"); }
TypeRecord* CurrencyType() { return ScSystemType("Currency"); }

TypeRecord* DefaultStringType() {
    return (compOptions.featureFlags & kFeatureAnsiMode) ? AnsiStringType() : UnicodeStringType();
}

int IsDerivedFromIDispatch(TypeRecord* t) {
    if (!t || t->form != kFormInterface) return 0;
    TypeRecord* dispatch = IDispatchType();
    // The walk starts at t itself, so IDispatch counts as derived from itself. Types are also
    // matched by their symbol, since one interface may be present as more than one record.
    for (TypeRecord* a = t; a; a = a->st.ancestor)
        if (a == dispatch || (a->typeSym && a->typeSym == dispatch->typeSym)) return 1;
    return 0;
}

std::uint16_t StringTypeCodePage(const TypeRecord* t) {
    // An AnsiString type keeps its code page in arrayFlags. The 0 returned for other forms, or for
    // null, looks the same as the default page of an AnsiString.
    return t && t->form == kFormAnsiString ? t->arr.arrayFlags : 0;
}

bool IsCharPointerOf(const TypeRecord* t, std::uint8_t charForm) {
    return t && t->form == kFormPointer && t->ptr.baseType && t->ptr.baseType->form == charForm;
}

// ---- warnings -----------------------------------------------------------------------------------

void StringCastWarning(Node* e, TypeRecord* s, TypeRecord* d, int explicitCast) {
    if (!s || !d) return;
    std::uint8_t sf = s->form, df = d->form;
    bool constant = ScConstNode(e);
    if (df == kFormWideString || df == kFormUnicodeString || df == kFormWideChar || df == kFormVariant) {
        bool ansiSource =
            sf == kFormAnsiString || sf == kFormAnsiChar || sf == kFormShortString || IsCharPointerOf(s, kFormAnsiChar);
        if (!ansiSource) return;
        // A constant's text is known now, so the warning is dropped when every character survives.
        if (constant && ScWidensWithoutLoss(e, s, d)) return;
        Warn(explicitCast ? kWarnExplicitStringCast : kWarnImplicitStringCast, GetTypeName(s), GetTypeName(d));
        return;
    }
    if (df == kFormAnsiString || df == kFormShortString || df == kFormAnsiChar) {
        bool wideSource = sf == kFormWideString || sf == kFormUnicodeString || sf == kFormWideChar ||
                          sf == kFormVariant || IsCharPointerOf(s, kFormWideChar);
        if (!wideSource) return;
        std::uint32_t cp = StringTypeCodePage(d);
        if (constant && ScNarrowsWithoutLoss(e, s, d, cp)) return;
        // UTF-8 can hold any UTF-16 text, so a UTF-8 destination gets the milder warning without
        // the mention of loss.
        bool lossless = df == kFormAnsiString && cp == kUtf8CodePage;
        int warning = lossless ? (explicitCast ? kWarnExplicitStringCast : kWarnImplicitStringCast)
                               : (explicitCast ? kWarnExplicitStringCastLoss : kWarnImplicitStringCastLoss);
        Warn(warning, GetTypeName(s), GetTypeName(d));
    }
}

// ---- towards short strings ----------------------------------------------------------------------

Node* Stringize(Node* e) {
    TypeRecord* s = ScType(e);
    if (!s || s == errorType) return ErrorNode();
    switch (s->form) {
        case kFormShortString: return e;
        // Size 2 is the length byte and one character.
        case kFormAnsiChar: return Cast(e, NewExprStringType(2));
        case kFormWideChar: {
            // A wide character may need more than one ANSI byte, so it becomes a Unicode string
            // first and is then sized by the string case. The form check guarantees that the
            // recursive call lands there.
            Node* u = Cast(e, UnicodeStringType());
            if (NodeTypeOf(u)->form != kFormUnicodeString) InternalError("E", kEStringizeWideChar);
            return Stringize(u);
        }
        case kFormAnsiString:
        case kFormWideString:
        case kFormUnicodeString: {
            TypeRecord* shortString = NewExprStringType(256);
            // The length of a variable is unknown here, so it gets the largest short string: 255
            // characters and the length byte.
            if (!ScConstNode(e)) {
                StringCastWarning(e, s, shortString, 0);
                return Cast(e, shortString);
            }
            std::int32_t length = 0;
            if (s->form == kFormAnsiString) {
                length = static_cast<std::int32_t>(static_cast<const AnsiStringVal*>(e->value)->length);
            } else {
                std::u16string text;
                ConstantText(e, &text);
                auto n = static_cast<std::int32_t>(text.size());
                if (!IsNarrowableString(text.data(), n, 0)) Warn(kWarnNarrowingWideConstant);
                // The length is taken from the converted ANSI text, not from the UTF-16 units,
                // because in a multi-byte code page one unit can become several bytes.
                length = static_cast<std::int32_t>(ToAnsiString(text.data(), n, 0)->length);
            }
            if (length > 255) {
                Error(kMsgStringLiteralTooLong);
                // After the error the work goes on with the longest legal length, so the caller
                // still receives a short-string node.
                length = 255;
            }
            // A constant gets a type of exactly its own size: 'abc' gives 4, three characters and
            // the length byte.
            return Cast(e, NewExprStringType(length + 1));
        }
        case kFormPointer:
            if (IsCharPointerOf(s, kFormWideChar)) return Cast(e, UnicodeStringType());
            if (!IsCharPointerOf(s, kFormAnsiChar)) break;
            [[fallthrough]];
        case kFormVariant: {
            TypeRecord* shortString = NewExprStringType(256);
            StringCastWarning(e, s, shortString, 0);
            return Cast(e, shortString);
        }
        case kFormArray: {
            TypeRecord* element = s->arr.elementType;
            std::int32_t count = ScElementCount(s);
            if (!element || element->form != kFormAnsiChar || count > 255) break;
            // An open array reports -1 and gets the full 255 characters; an array of 10 gets a
            // size of 11. Arrays of more than 255 elements have already gone to the error below.
            TypeRecord* shortString = NewExprStringType((count < 0 ? 255 : count) + 1);
            StringCastWarning(e, element, shortString, 0);
            return Cast(e, shortString);
        }
        case kFormRecord:
            if (Node* converted = ScImplicitConversion(e, s, NewExprStringType(256))) return converted;
            break;
        default: break;
    }
    Error(kMsgIncompatible);
    return ErrorNode();
}

// ---- towards long strings -----------------------------------------------------------------------

Node* XStringize(Node* e, TypeRecord* d, int warn) {
    TypeRecord* s = ScType(e);
    if (!s || s == errorType || d == errorType) return ErrorNode();
    std::uint8_t sf = s->form;
    if (IsCharPointerOf(s, kFormAnsiChar) || IsCharPointerOf(s, kFormWideChar)) {
        if (warn) StringCastWarning(e, s->ptr.baseType, d, 0);
        return Cast(e, d);
    }
    // Classes and records are converted only through the hook, which is tried with d as the
    // target; without a result the two types are reported as incompatible.
    if (sf == kFormClass || sf == kFormRecord) {
        if (Node* converted = ScImplicitConversion(e, s, d)) return converted;
        return ScIncompatible(d, s);
    }
    // Equal long forms return the node untouched, even when two AnsiStrings differ in code page.
    // Callers that care about the page must use LStringizeWithCodePage.
    if (sf == d->form && ScLongForm(sf)) return e;
    if (ScLongForm(sf) || sf == kFormAnsiChar || sf == kFormWideChar || sf == kFormShortString || sf == kFormVariant) {
        if (warn && sf != d->form) StringCastWarning(e, s, d, 0);
        return Cast(e, d);
    }
    if (sf == kFormArray && s->arr.elementType &&
        (s->arr.elementType->form == kFormAnsiChar || s->arr.elementType->form == kFormWideChar)) {
        if (warn) StringCastWarning(e, s->arr.elementType, d, 0);
        return Cast(e, d);
    }
    return ScIncompatible(d, s);
}

Node* LStringize(Node* e, int warn) { return XStringize(e, AnsiStringType(), warn); }
Node* WStringize(Node* e, int warn) { return XStringize(e, WideStringType(), warn); }
Node* UStringize(Node* e, int warn) { return XStringize(e, UnicodeStringType(), warn); }

Node* LStringizeWithCodePage(Node* e, TypeRecord* d, int warn) {
    TypeRecord* s = ScType(e);
    if (s && s->form == kFormAnsiString && d->form == kFormAnsiString) {
        std::uint16_t from = StringTypeCodePage(s), to = StringTypeCodePage(d);
        // Text going from page 1252 to 65001 is first made a Unicode string, since XStringize
        // would return an AnsiString unchanged. The raw-byte page on either side takes the bytes
        // as they are.
        if (from != kRawByteCodePage && to != kRawByteCodePage && ScResolvedPage(from) != ScResolvedPage(to))
            e = XStringize(e, UnicodeStringType(), warn);
    }
    return XStringize(e, d, warn);
}

// ---- character arrays and pointers --------------------------------------------------------------

Node* CastToArrayOfChar(Node* e, TypeRecord* a) {
    a = GenericOfInstance(a);
    TypeRecord* s = NodeTypeOf(e);
    ScText text;
    // Only a constant is rebuilt. Any other expression must already be compatible with the array
    // and is returned as it stands.
    if (!ScConstantTextOf(e, &text)) return CompTypes(s, a) ? e : ErrorNode();
    TypeRecord* element = a->arr.elementType;
    bool wideElement = element->form == kFormWideChar;
    // Text and element are brought to the same width before anything is counted, because the
    // number of units can change in the conversion.
    if (wideElement && !text.wide) {
        auto n = static_cast<std::int32_t>(text.bytes.size());
        if (!IsWidenableString(text.bytes.data(), n, text.codePage)) Warn(kWarnWideningAnsiConstant);
        UnicodeStringVal* u = AToUnicodeString(text.bytes.data(), n, text.codePage);
        text.units.assign(u->text, u->length);
    } else if (!wideElement && text.wide) {
        auto n = static_cast<std::int32_t>(text.units.size());
        if (!IsNarrowableString(text.units.data(), n, 0)) Warn(kWarnNarrowingWideConstant);
        AnsiStringVal* b = ToAnsiString(text.units.data(), n, 0);
        text.bytes.assign(b->text, b->length);
    }
    std::int32_t unit = wideElement ? 2 : 1;
    auto count = static_cast<std::int32_t>(wideElement ? text.units.size() : text.bytes.size());
    const void* data = wideElement ? static_cast<const void*>(text.units.data()) : text.bytes.data();
    TypeRecord* type = a;
    std::int32_t bytes = count * unit;
    // An open array takes its size from the text, with one extra element for the terminator: 'abc'
    // gives four elements.
    if (a->size < 0) {
        type = ZeroBasedCharArrayType(count + 1, element);
    } else if (bytes > a->size) {
        // The array cannot hold the text: a constant of it must never carry more bytes than it has.
        return ScIncompatible(a, s);
    } else if (bytes < a->size && !IsZeroBasedXCharArray(a) && !CompTypes(s, a)) {
        return ErrorNode();
    }
    // The buffer has the size of the array and comes zeroed, so a shorter text is padded: 'ab' in
    // five AnsiChar elements is followed by three zeros. A text that fills the array exactly has
    // no terminator.
    auto* value = static_cast<char*>(ExprAllocZ((type->size + 3) & ~3));
    if (bytes) std::memcpy(value, data, static_cast<std::size_t>(bytes));
    return MakeConstNode(type, value);
}

namespace {

// A string or character constant as the long string of the pointer's characters, then the
// address of its zero-terminated array.
Node* ScCastToCharPointer(Node* e, std::uint8_t longForm, TypeRecord* (*longType)(), int elementSlot,
                          TypeRecord* pointer) {
    std::uint8_t f = NodeTypeOf(e)->form;
    // The range test depends on the string forms being numbered without a gap from
    // kFormShortString to kFormUnicodeString.
    bool text = f == kFormAnsiChar || f == kFormWideChar || (f >= kFormShortString && f <= kFormUnicodeString);
    if (text && f != longForm) {
        e = Cast(e, longType());
        f = NodeTypeOf(e)->form;
    }
    // Casting a text constant must yield a constant again, because its bytes are read next.
    // Callers therefore may pass only string or character constants; anything else ends in an
    // internal error.
    if (f != longForm || !ScConstNode(e)) InternalError("E", kECastToPCharForm);
    return ScCharPointerConst(e, NodeTypeOf(e), StdType(elementSlot), pointer);
}

}  // namespace

Node* CastToPChar(Node* e) {
    return ScCastToCharPointer(e, kFormAnsiString, AnsiStringType, kStdAnsiChar, PCharType());
}

Node* CastToPWChar(Node* e) {
    // The carrier has to be WideString and not UnicodeString, as ScCharPointerConst takes only the
    // former for wide text.
    return ScCastToCharPointer(e, kFormWideString, WideStringType, kStdWideChar, PWCharType());
}

TypeRecord* ZeroBasedCharArrayType(std::int32_t n, TypeRecord* element) {
    TypeRecord* integer = StdType(kStdInteger);
    auto* index = static_cast<TypeRecord*>(NewExprAlloc(static_cast<std::int32_t>(sizeof(TypeRecord))));
    // The index type runs from 0 to n - 1, and n includes any terminator the caller wants. Index
    // and array records are new on each call, so two results for the same n are never the same
    // pointer.
    InitOrdType(index, integer->form, integer->size, integer->align, 0, n - 1);
    index->ord.baseType = integer;
    index->ord.rangeMask = CalcRangeOf(0, n - 1);
    auto* array = static_cast<TypeRecord*>(NewExprAlloc(static_cast<std::int32_t>(sizeof(TypeRecord))));
    InitArrayType(array, index, element, n);
    return array;
}

namespace {

int ScZeroBasedArrayOf(TypeRecord* t, std::uint8_t charForm, bool throughInstances) {
    // Under {$X-} no array qualifies as a zero-based character array, whatever its bounds and
    // element type.
    if (!t || !compOptions.switches['X' - 'A']) return 0;
    TypeRecord* base = t;
    if (throughInstances && t->form == kFormInstantiated && t->gen.genericType) base = t->gen.genericType;
    if (base->form != kFormArray || !base->arr.indexType || base->arr.indexType->ord.low != 0) return 0;
    TypeRecord* element = base->arr.elementType;
    if (!element) return 0;
    // In an instance of a generic array of T, the element is still the parameter T. It is replaced
    // by the instance's argument before the comparison, so an instance with AnsiChar passes for
    // that form.
    if (throughInstances && element->form == kFormTypeParam && base != t)
        element = TypeReplaceForOrdinal(base, t->gen.typeArgs, element);
    // A charForm of 0 accepts either character type.
    if (charForm) return element->form == charForm ? 1 : 0;
    return element->form == kFormAnsiChar || element->form == kFormWideChar ? 1 : 0;
}

}  // namespace

int IsZeroBasedCharArray(TypeRecord* t) { return ScZeroBasedArrayOf(t, kFormAnsiChar, true); }
int IsZeroBasedWCharArray(TypeRecord* t) { return ScZeroBasedArrayOf(t, kFormWideChar, true); }
// Does not look through generic instances; CastToArrayOfChar has already replaced its array type
// through GenericOfInstance before it asks.
int IsZeroBasedXCharArray(TypeRecord* t) { return ScZeroBasedArrayOf(t, 0, false); }

namespace {

std::int32_t ScParamCount(const TypeRecord* g) {
    std::int32_t n = 0;
    if (g && possibleGenericType[g->form])
        for (const Symbol* p = g->gen.typeParams; p; p = p->next) ++n;
    return n;
}

// The type parameters of g and of the generic types around it, outermost first: a full argument
// list gives the enclosing types' arguments before g's own.
void ScCollectParams(TypeRecord* g, std::vector<Symbol*>* params) {
    if (!g) return;
    // The recursion comes before the type's own parameters are added, which is what puts the
    // outermost ones first.
    ScCollectParams(g->outerType, params);
    if (!possibleGenericType[g->form]) return;
    for (Symbol* p = g->gen.typeParams; p; p = p->next) params->push_back(p);
}

}  // namespace

TypeRecord* TypeReplaceForOrdinal(TypeRecord* genericType, TypeList* args, TypeRecord* t) {
    if (!genericType || !t) return t;
    std::vector<Symbol*> params;
    std::int32_t count = CountTypeList(args);
    // More arguments than the type itself has parameters means that the list covers enclosing
    // types too. For C inside a type with A and B, three arguments are matched against A, B, C,
    // while a single one is matched against C alone.
    if (count > ScParamCount(genericType))
        ScCollectParams(genericType, &params);
    else if (possibleGenericType[genericType->form])
        for (Symbol* p = genericType->gen.typeParams; p; p = p->next) params.push_back(p);
    // Aligned at the end: the instance's own arguments are the last ones.
    std::int32_t skip = static_cast<std::int32_t>(params.size()) - count;
    TypeList* arg = args;
    for (std::size_t i = 0; i < params.size() && arg; ++i) {
        if (static_cast<std::int32_t>(i) < skip) continue;
        Symbol* p = params[i];
        // The parameter is recognised by its type record or by its symbol. A t that matches no
        // parameter falls through the loop and is returned unchanged, so ordinary types may be
        // passed in.
        if (p->type == t || (t->typeSym && p == t->typeSym)) return arg->type;
        arg = arg->next;
    }
    return t;
}
