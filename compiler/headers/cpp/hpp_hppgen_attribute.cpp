// The HPPGENAttribute reader: the attribute's constant arguments as a flag word and a UTF-8 text.

#include "hpp_hppgen_attribute.h"

#include <cstring>
#include <string>

#include "attributes.h"
#include "constant_values.h"
#include "cpp_literals.h"
#include "custom_attributes.h"
#include "hpp_constants.h"
#include "hpp_text.h"
#include "name_hash.h"
#include "symbol.h"
#include "type_records.h"

namespace hpp {

namespace {

constexpr const char* kAttributeName = "HPPGENAttribute";

// Enum constants are accepted too, so a flag word may be given as an enum value.
bool IsIntegerConstant(const Symbol* arg) {
    return arg && arg->kind == kSymConst && arg->type &&
           (arg->type->form == kFormInteger || arg->type->form == kFormInt64 || arg->type->form == kFormEnum);
}

// The text of a string constant in UTF-8; false for another kind of argument or when it does not
// fit size bytes with its terminator.
bool StringArgument(const Symbol* arg, char* text, std::int32_t size) {
    if (!arg || arg->kind != kSymConst || !arg->type || size <= 0) return false;
    switch (arg->type->form) {
        case kFormUnicodeString:
        case kFormWideString: {
            const char16_t* units = u"";
            std::int32_t count = 0;
            if (arg->type->form == kFormUnicodeString) {
                if (const auto* v = ValueAs<UnicodeStringVal>(arg)) {
                    units = v->text;
                    count = static_cast<std::int32_t>(v->length);
                }
            } else if (const auto* v = ValueAs<WideStringVal>(arg)) {
                units = v->text;
                count = static_cast<std::int32_t>(v->length);
            }
            // The size limit is left to the conversion, whose result is passed on as the answer.
            return UTF16StrToUTF8(units, count, text, size);
        }
        case kFormAnsiString: {
            const auto* v = ValueAs<AnsiStringVal>(arg);
            std::int32_t count = v ? static_cast<std::int32_t>(v->length) : 0;
            // One byte is kept for the terminator: with a size of 256, a text of 255 bytes fits
            // and one of 256 is refused.
            if (count >= size) return false;
            if (count) std::memcpy(text, v->text, static_cast<std::size_t>(count));
            text[count] = 0;
            return true;
        }
        case kFormShortString: {
            // Byte 0 of a short string holds its length and the characters start at byte 1, so 3,
            // 'a', 'b', 'c' yields "abc".
            const auto* v = ValueAs<std::uint8_t>(arg);
            std::int32_t count = v ? v[0] : 0;
            if (count >= size) return false;
            if (count) std::memcpy(text, v + 1, static_cast<std::size_t>(count));
            text[count] = 0;
            return true;
        }
        default: return false;
    }
}

}  // namespace

CustomAttribute* getSymbolHPPGenAttribute(Symbol* sym) {
    if (!sym) return nullptr;
    return FindAttributeNamedEx(sym, HashName(kAttributeName), kAttributeName, nullptr);
}

int HasHPPGENAttributeFlag(Symbol* sym, std::uint32_t* flags, char* text, std::int32_t size) {
    *flags = 0;
    // Both outputs are cleared first, so every early return leaves a zero flag word and an empty
    // text.
    if (text && size > 0) text[0] = 0;
    CustomAttribute* a = getSymbolHPPGenAttribute(sym);
    if (!a || !IsIntegerConstant(a->args)) return 0;
    // An Int64 argument is read from its stored bytes, the other forms from the symbol's value
    // field. Only the low 32 bits are kept, so 0x100000002 gives 2.
    const Symbol* first = a->args;
    *flags = first->type->form == kFormInt64 ? static_cast<std::uint32_t>(*ValueAs<std::int64_t>(first))
                                             : static_cast<std::uint32_t>(first->value);
    const Symbol* second = first->next;
    if (!second) return 1;
    // A second argument that is not a string, does not fit, or has no buffer to go to voids the
    // whole attribute, so the flag word is cleared as well.
    if (!text || !StringArgument(second, text, size)) {
        *flags = 0;
        return 0;
    }
    return 2;
}

std::uint32_t HppGenFlagsOf(Symbol* sym) {
    std::uint32_t flags = 0;
    // The text is thrown away, but the buffer is needed: without one, an attribute that has a text
    // would report 0 and lose its flags. A text that needs more than 256 bytes with its terminator
    // also gives 0.
    char text[256];
    return HasHPPGENAttributeFlag(sym, &flags, text, sizeof text) ? flags : 0;
}

int FieldHasHPPGENAttribute(Symbol* member) {
    CustomAttribute* a = getSymbolHPPGenAttribute(member);
    if (!a) return 0;
    char text[256];
    // On a member the text is the first argument, where a type's attribute has its flag word.
    if (!StringArgument(a->args, text, sizeof text)) return 0;
    std::string joined;
    for (const char* p = text; *p; ++p)
        if (*p != '\r' && *p != '\n') joined += *p;
    // The text goes through "%s" so that a percent sign in it is not read as a format. An empty
    // text still returns 1, which counts as a replacement.
    Format("%s", joined.c_str());
    return 1;
}

}  // namespace hpp
