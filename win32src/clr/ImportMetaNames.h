// A module's metadata names for the signature and IL texts, from the runtime's metadata importer.
#pragma once

#include "ClrMetaNames.h"

struct IMetaDataImport;

namespace rellisten {

class ImportMetaNames : public ClrMetaNames {
public:
    // The importer stays the caller's.
    explicit ImportMetaNames(IMetaDataImport* import) : _import(import) {}
    bool nameFromToken(uint32_t token, std::string& name) override;
    bool memberRefProps(uint32_t token, std::string& name, const uint8_t*& sig, uint32_t& sigLen) override;
    bool userString(uint32_t token, std::u16string& text, uint32_t maxUnits) override;
    bool enclosingClass(uint32_t typeDef, uint32_t& enclosing) override;
    bool typeSpecSig(uint32_t token, const uint8_t*& sig, uint32_t& sigLen) override;
    bool moduleRefName(uint32_t token, std::string& name) override;

private:
    IMetaDataImport* _import;
};

}  // namespace rellisten
