// A managed module's metadata names and method bodies read from its file, for the fixtures that
// list the fake program's IL (the tests and the listing benchmark).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ClrMetaNames.h"
#include "MetadataTables.h"

class ProgramMetaNames : public rellisten::ClrMetaNames {
public:
    explicit ProgramMetaNames(const MetadataTables& t) : tables(t) {}
    bool nameFromToken(uint32_t token, std::string& name) override;
    bool memberRefProps(uint32_t token, std::string& name, const uint8_t*& sig, uint32_t& sigLen) override;
    bool userString(uint32_t token, std::u16string& text, uint32_t maxUnits) override;
    bool enclosingClass(uint32_t typeDef, uint32_t& enclosing) override;
    bool typeSpecSig(uint32_t token, const uint8_t*& sig, uint32_t& sigLen) override;
    bool moduleRefName(uint32_t token, std::string& name) override;

private:
    const MetadataTables& tables;
};

// Each method body's code (tiny or fat header) of a module.
std::vector<std::vector<uint8_t>> programBodies(const MetadataTables& t);
