// What the signature and IL texts ask of a module's metadata. The server answers it from the
// runtime's metadata importer; tests answer it from tables of their own.
#pragma once

#include <cstdint>
#include <string>

namespace rellisten {

class ClrMetaNames {
public:
    virtual ~ClrMetaNames() = default;
    // The name of a TypeDef, TypeRef or TypeSpec token; false when it has none.
    virtual bool nameFromToken(uint32_t token, std::string& name) = 0;
    // A member reference's name (UTF-8) and signature.
    virtual bool memberRefProps(uint32_t token, std::string& name, const uint8_t*& sig, uint32_t& sigLen) = 0;
    // A user string's UTF-16 units, at most maxUnits of them.
    virtual bool userString(uint32_t token, std::u16string& text, uint32_t maxUnits) = 0;
    // The type definition that encloses a nested one.
    virtual bool enclosingClass(uint32_t typeDef, uint32_t& enclosing) = 0;
    // A TypeSpec row's signature.
    virtual bool typeSpecSig(uint32_t token, const uint8_t*& sig, uint32_t& sigLen) = 0;
    // A module reference's name (UTF-8).
    virtual bool moduleRefName(uint32_t token, std::string& name) = 0;
};

}  // namespace rellisten
