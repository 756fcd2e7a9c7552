// Visibility, routine-flag and simple-type words of the documentation file.

#include "doc_words.h"

#include "diagnostics.h"
#include "name_hash.h"
#include "routine_flags.h"
#include "symbol.h"
#include "type_records.h"
#include "xml_attributes.h"
#include "xml_symbol_names.h"

// Code that writes a member list sets this and restores the earlier value afterwards, as
// GenAncestorChain does, because types can nest. It decides both whether visibility is written and
// how GetSymVisibility reads a symbol.
bool writingMembers = false;

namespace {

// These bits are tested in the symbol's own flags, not in the routine flags of its type.
constexpr std::uint8_t kBindOverrideFlag = 0x20;
constexpr std::uint8_t kBindKindMask = 0xC0;

bool NamedLike(const Symbol* sym, const char* name) { return sym && NameCmp(sym->name, name) == 0; }

}  // namespace

// The limit 64 is '@', just below 'A', so names starting with a digit, a dot or '@' count as
// compiler-made, and so does an empty name. The unsigned cast keeps bytes above 127 from turning
// negative and being counted too.
bool CompilerMadeName(const char* name) { return static_cast<unsigned char>(name[0]) <= 64; }

// A null type, a type without a symbol and a compiler-made name all give null, so callers need one
// test.
Symbol* NamedTypeSym(TypeRecord* type) {
    Symbol* own = type ? type->typeSym : nullptr;
    if (!own || CompilerMadeName(own->name)) return nullptr;
    return own;
}

const char* GetSymVisibility(const Symbol* sym) {
    // Outside a member list an interface symbol is public whatever its member code says. A symbol
    // without the interface flag still falls through to the code in the low four bits, and an
    // unknown code there is an internal error.
    if (!writingMembers && (sym->flags & kSymFlagInterface))
        return (sym->memberFlags & kMemberExternal) && sym->level <= 0 ? "external public" : "public";
    switch (sym->memberFlags & 0x0F) {
        case kVisPrivate: return "private";
        case kVisPublic: return "public";
        case kVisProtected: return "protected";
        case kVisPublished: return "published";
        case kVisStrictPrivate: return "class private";
        case kVisStrictProtected: return "class protected";
        case kVisAutomated: return "automated";
        default: InternalError("do", kDoVisibility);
    }
}

void XmlAttrAddContainedSymbolVisibility(const Symbol* sym) {
    if (writingMembers) XmlAttrAdd("visibility", GetSymVisibility(sym));
}

// The words come out in the fixed order of the tests below. An abstract virtual method that has a
// self parameter and no other flags gives "abstract virtual". A symbol without a routine type
// gives an empty string.
std::string GetProcFlags(const Symbol* sym) {
    const TypeRecord* t = DocRoutineType(sym);
    if (!t) return {};
    std::uint32_t f = t->proc.routineFlags;
    std::string words;
    auto add = [&words](const char* word) {
        if (!words.empty()) words += ' ';
        words += word;
    };
    bool method = (f & kProcFlagMethod) != 0;
    if (method) {
        if (f & kProcFlagClassMethod) add("class");
        if (f & kProcFlagAbstract) add("abstract");
        if (f & kProcFlagConstructor)
            add("constructor");
        else if (f & kProcFlagDestructor)
            add("destructor");
        if (!(f & kProcFlagHasSelf)) add("noself");
        if (f & kProcFlagOperator) add("operator");
    } else if (f & kProcFlagClassMethod) {
        // The class-method flag on a routine that is not marked as a method means static, so the
        // same bit yields two different words.
        add("static");
    }
    if (f & (kProcFlagOverload | kProcFlagAncestorOverloads)) add("overload");
    if (f & kProcFlagOfObject) add("closure");
    if (f & kProcFlagInHelper) add("helper");
    if (f & kProcFlagInlineKept) add("inline");
    if (f & kProcFlagAutoInline) add("auto_inline");
    if (f & kProcFlagVarargs) add("varargs");
    if (f & kProcFlagFinal) add("final");
    if (f & kProcFlagAutomated) add("automated");
    if (method) {
        // Override wins over the binding kind: an overriding method is not also called virtual or
        // dynamic, even if those bits are set.
        if (sym->flags & kBindOverrideFlag) {
            add("override");
        } else {
            switch (sym->flags & kBindKindMask) {
                case 0x40: add("virtual"); break;
                case 0x80: add("dynamic"); break;
                case 0xC0: add("message"); break;
                default: break;
            }
        }
    }
    return words;
}

// Forms without a simple word return null, while an unknown Boolean or real code within a known
// form is an internal error.
const char* SimpleTypeWord(TypeRecord* type) {
    switch (type->form) {
        case kFormUntyped: return "Void";
        case kFormBoolean:
            switch (type->ord.rangeMask) {
                case 255: return "Boolean";
                case 254: return "ByteBool";
                case 248: return "WordBool";
                case 80: return "LongBool";
                default: InternalError("DO", kDoBooleanCode);
            }
        case kFormAnsiChar: return "Char";
        case kFormWideChar: return "WideChar";
        case kFormInt64: return "Int64";
        case kFormReal:
            switch (type->real.subtype) {
                case kReal48: return "Real48";
                case kRealSingle: return "Float";
                // TDateTime is stored as a Double, and the Currency case below can be stored as
                // Comp. The type's own name is what tells them apart.
                case kRealDouble: return NamedLike(type->typeSym, "TDateTime") ? "TDateTime" : "Double";
                case kRealExtended: return "Extended";
                case kRealComp: return NamedLike(type->typeSym, "Currency") ? "Currency" : "Comp";
                case kRealCurrency: return "Currency";
                default: InternalError("DO", kDoRealKind);
            }
        // The length byte of a ShortString limits it to 255 characters: a longer one is a long
        // string in the documentation.
        case kFormShortString: return type->size > 256 ? "AnsiString" : "ShortString";
        case kFormAnsiString: return "AnsiString";
        case kFormWideString: return "WideString";
        case kFormUnicodeString: return "UnicodeString";
        case kFormVariant: return (type->variant.variantKind & 1) ? "OLEVariant" : "Variant";
        default: return nullptr;
    }
}

// The tests run in order and the first matching bit decides, so a type whose mask has both the
// byte and the integer bit is a byte.
const char* IntegerTypeWord(TypeRecord* type, const Symbol* named) {
    std::uint16_t fits = type->ord.rangeMask;
    if (fits & kRangeShortInt) return "shortint";
    if (fits & kRangeByte) return "byte";
    if (fits & kRangeWord) return "word";
    if (fits & kRangeSmallInt) return NamedLike(named, "TCursor") ? named->name : "shortint";
    if (fits & kRangeCardinal) return "cardinal";
    if (fits & kRangeInteger) {
        // Types with the integer range share one mask bit, so the name of the declaration being
        // written selects the word. Other names give integer.
        if (NamedLike(named, "Longint")) return "longint";
        if (NamedLike(named, "Cardinal")) return "cardinal";
        if (NamedLike(named, "TColor")) return named->name;
        return "integer";
    }
    if (fits & kRangeInt64) return "int64";
    return nullptr;
}
