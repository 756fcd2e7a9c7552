/*
 * Resolves tokens against a module's metadata tables: the low 24 bits give the row, or the offset
 * for a user string, and the top byte names the table where it is checked.
 */
#include "ProgramMetaNames.h"

bool ProgramMetaNames::nameFromToken(uint32_t token, std::string& name) {
    uint32_t table = token >> 24;
    // Only TypeRef and TypeDef tokens are named here; both tables keep the name in column 1, so
    // one read serves either.
    if (table != 0x01 && table != 0x02) return false;
    name = tables.string(tables.cell(table, token & 0xFFFFFF, 1));
    return !name.empty();
}

bool ProgramMetaNames::memberRefProps(uint32_t token, std::string& name, const uint8_t*& sig, uint32_t& sigLen) {
    uint32_t row = token & 0xFFFFFF;
    // Rows count from 1, so 0x0A000000 is a nil token, and 0x0A000003 means row 3.
    if ((token >> 24) != 0x0A || row == 0 || row > tables.rowCount(0x0A)) return false;
    name = tables.string(tables.cell(0x0A, row, 1));
    sig = tables.blob(tables.cell(0x0A, row, 2), sigLen);
    return sig != nullptr;
}

bool ProgramMetaNames::userString(uint32_t token, std::u16string& text, uint32_t maxUnits) {
    text = tables.userString(token & 0xFFFFFF);
    if (text.size() > maxUnits) text.resize(maxUnits);
    return true;
}

bool ProgramMetaNames::enclosingClass(uint32_t typeDef, uint32_t& enclosing) {
    for (uint32_t r = 1; r <= tables.rowCount(0x29); ++r)
        if (tables.cell(0x29, r, 0) == (typeDef & 0xFFFFFF)) {
            // The cell holds a bare row number, so the TypeDef table byte is added back: row 5
            // becomes 0x02000005.
            enclosing = 0x02000000 | tables.cell(0x29, r, 1);
            return true;
        }
    return false;
}

bool ProgramMetaNames::typeSpecSig(uint32_t token, const uint8_t*& sig, uint32_t& sigLen) {
    sig = tables.blob(tables.cell(0x1B, token & 0xFFFFFF, 0), sigLen);
    return sig != nullptr;
}

bool ProgramMetaNames::moduleRefName(uint32_t token, std::string& name) {
    name = tables.string(tables.cell(0x1A, token & 0xFFFFFF, 0));
    return true;
}

// Each method body's code (tiny or fat header) of a module.
std::vector<std::vector<uint8_t>> programBodies(const MetadataTables& t) {
    std::vector<std::vector<uint8_t>> bodies;
    for (uint32_t row = 1; row <= t.rowCount(0x06); ++row) {
        uint32_t size = 0;
        // Methods without code are skipped, so positions don't match rows: if row 2 has none, row
        // 3's body lands at index 1.
        if (const uint8_t* code = t.methodCode(row, size)) bodies.emplace_back(code, code + size);
    }
    return bodies;
}
