#pragma once
// The HPPGENAttribute a type or member carries to steer its C++ form: on a type a flag word and
// an optional text, on a member the text that stands in for its declaration.

#include <cstdint>

struct CustomAttribute;
struct Symbol;

namespace hpp {

// Flag bits of a type's attribute.
enum : std::uint32_t {
    kHppGenOmit = 1,           // no forward declaration and no body
    kHppGenPublicNested = 2,   // the nested type stands under "public:"
    kHppGenFriends = 4,        // the text lists friend classes
    kHppGenDeclspecRecord = 8  // the record is written with __declspec(ostrelrecord)
};

CustomAttribute* getSymbolHPPGenAttribute(Symbol* sym);
// 0 without an attribute (or when its text does not fit size bytes), 1 with the flag word only,
// 2 with the flag word and the text (UTF-8).
int HasHPPGENAttributeFlag(Symbol* sym, std::uint32_t* flags, char* text, std::int32_t size);
// The flag word, 0 without an attribute.
std::uint32_t HppGenFlagsOf(Symbol* sym);
// Writes the member's replacement text (line breaks dropped) and returns 1; 0 when it has none.
int FieldHasHPPGENAttribute(Symbol* member);

}  // namespace hpp
