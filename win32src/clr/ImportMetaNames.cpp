#include "ImportMetaNames.h"

#include <vector>

#include "MetaDataImport.h"
#include "Utf16Text.h"

namespace rellisten {

namespace {

constexpr ULONG importNamesMaxUnits = 1024;

// A name the importer wrote with its terminator counted in length.
void importNamesToUtf8(const WCHAR* units, ULONG length, ULONG room, std::string& out) {
    if (length > room) length = room;
    while (length > 0 && units[length - 1] == 0) --length;
    out.clear();
    appendUtf16AsUtf8(out, reinterpret_cast<const char16_t*>(units), length);
}

}  // namespace

bool ImportMetaNames::nameFromToken(uint32_t token, std::string& name) {
    const char* text = nullptr;
    if (!_import || FAILED(_import->GetNameFromToken(token, &text)) || !text) return false;
    name = text;
    return true;
}

bool ImportMetaNames::memberRefProps(uint32_t token, std::string& name, const uint8_t*& sig, uint32_t& sigLen) {
    WCHAR units[importNamesMaxUnits];
    ULONG length = 0, size = 0;
    mdToken parent = 0;
    PCCOR_SIGNATURE s = nullptr;
    if (!_import || FAILED(_import->GetMemberRefProps(token, &parent, units, importNamesMaxUnits, &length, &s, &size)))
        return false;
    importNamesToUtf8(units, length, importNamesMaxUnits, name);
    sig = s;
    sigLen = s ? uint32_t(size) : 0;
    return true;
}

bool ImportMetaNames::userString(uint32_t token, std::u16string& text, uint32_t maxUnits) {
    std::vector<WCHAR> units(maxUnits ? maxUnits : 1);
    ULONG length = 0;
    if (!_import || FAILED(_import->GetUserString(token, units.data(), ULONG(units.size()), &length))) return false;
    // The length is the string's own; only what fitted was written.
    if (length > maxUnits) length = maxUnits;
    text.assign(reinterpret_cast<const char16_t*>(units.data()), length);
    return true;
}

bool ImportMetaNames::enclosingClass(uint32_t typeDef, uint32_t& enclosing) {
    mdTypeDef outer = 0;
    if (!_import || _import->GetNestedClassProps(typeDef, &outer) != S_OK) return false;
    enclosing = outer;
    return true;
}

bool ImportMetaNames::typeSpecSig(uint32_t token, const uint8_t*& sig, uint32_t& sigLen) {
    PCCOR_SIGNATURE s = nullptr;
    ULONG size = 0;
    if (!_import || FAILED(_import->GetTypeSpecFromToken(token, &s, &size)) || !s) return false;
    sig = s;
    sigLen = uint32_t(size);
    return true;
}

bool ImportMetaNames::moduleRefName(uint32_t token, std::string& name) {
    WCHAR units[importNamesMaxUnits];
    ULONG length = 0;
    if (!_import || FAILED(_import->GetModuleRefProps(token, units, importNamesMaxUnits, &length))) return false;
    importNamesToUtf8(units, length, importNamesMaxUnits, name);
    return true;
}

}  // namespace rellisten
