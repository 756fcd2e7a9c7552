#include "MetadataTables.h"

#include <cstring>
#include <fstream>
#include <iterator>

// Column kinds: fixed widths, heap indexes, a simple index into table N (Table + N), and the
// coded indexes.
enum class MetadataTables::Col : uint8_t {
    U1,
    U2,
    U4,
    Str,
    Guid,
    Blob,
    TypeDefOrRef,
    HasConstant,
    HasCustomAttribute,
    HasFieldMarshal,
    HasDeclSecurity,
    MemberRefParent,
    HasSemantics,
    MethodDefOrRef,
    MemberForwarded,
    Implementation,
    CustomAttributeType,
    ResolutionScope,
    TypeOrMethodDef,
    Table,  // Table + table number
};

namespace {

struct MdCodedIndex {
    uint32_t tagBits;
    std::vector<uint32_t> tables;  // 0xFF: a tag no table uses
};

const MdCodedIndex& mdCodedIndex(int kind) {
    static const MdCodedIndex coded[] = {
        {2, {0x02, 0x01, 0x1B}},
        {2, {0x04, 0x08, 0x17}},
        {5, {0x06, 0x04, 0x01, 0x02, 0x08, 0x09, 0x0A, 0x00, 0x0E, 0x17, 0x14,
             0x11, 0x1A, 0x1B, 0x20, 0x23, 0x26, 0x27, 0x28, 0x2A, 0x2C, 0x2B}},
        {1, {0x04, 0x08}},
        {2, {0x02, 0x06, 0x20}},
        {3, {0x02, 0x01, 0x1A, 0x06, 0x1B}},
        {1, {0x14, 0x17}},
        {1, {0x06, 0x0A}},
        {1, {0x04, 0x06}},
        {2, {0x26, 0x23, 0x27}},
        {3, {0xFF, 0xFF, 0x06, 0x0A, 0xFF}},
        {2, {0x00, 0x1A, 0x23, 0x01}},
        {1, {0x02, 0x06}},
    };
    return coded[kind];
}

uint32_t mdReadU(const std::vector<uint8_t>& b, size_t at, uint32_t size) {
    if (at + size > b.size()) return 0;
    uint32_t v = 0;
    for (uint32_t i = 0; i < size; ++i) v |= uint32_t(b[at + i]) << (8 * i);
    return v;
}

uint32_t mdDecode(uint32_t coded, const MdCodedIndex& kind) {
    uint32_t tag = coded & ((1u << kind.tagBits) - 1);
    if (tag >= kind.tables.size() || kind.tables[tag] == 0xFF) return 0;
    return (kind.tables[tag] << 24) | (coded >> kind.tagBits);
}

}  // namespace

const std::vector<MetadataTables::Col>& MetadataTables::schema(uint32_t table) const {
    using C = Col;
    auto t = [](int n) { return C(int(C::Table) + n); };
    static const std::vector<Col> schemas[0x2D] = {
        {C::U2, C::Str, C::Guid, C::Guid, C::Guid},                             // Module
        {C::ResolutionScope, C::Str, C::Str},                                   // TypeRef
        {C::U4, C::Str, C::Str, C::TypeDefOrRef, t(0x04), t(0x06)},             // TypeDef
        {t(0x04)},                                                              // FieldPtr
        {C::U2, C::Str, C::Blob},                                               // Field
        {t(0x06)},                                                              // MethodPtr
        {C::U4, C::U2, C::U2, C::Str, C::Blob, t(0x08)},                        // MethodDef
        {t(0x08)},                                                              // ParamPtr
        {C::U2, C::U2, C::Str},                                                 // Param
        {t(0x02), C::TypeDefOrRef},                                             // InterfaceImpl
        {C::MemberRefParent, C::Str, C::Blob},                                  // MemberRef
        {C::U1, C::U1, C::HasConstant, C::Blob},                                // Constant
        {C::HasCustomAttribute, C::CustomAttributeType, C::Blob},               // CustomAttribute
        {C::HasFieldMarshal, C::Blob},                                          // FieldMarshal
        {C::U2, C::HasDeclSecurity, C::Blob},                                   // DeclSecurity
        {C::U2, C::U4, t(0x02)},                                                // ClassLayout
        {C::U4, t(0x04)},                                                       // FieldLayout
        {C::Blob},                                                              // StandAloneSig
        {t(0x02), t(0x14)},                                                     // EventMap
        {t(0x14)},                                                              // EventPtr
        {C::U2, C::Str, C::TypeDefOrRef},                                       // Event
        {t(0x02), t(0x17)},                                                     // PropertyMap
        {t(0x17)},                                                              // PropertyPtr
        {C::U2, C::Str, C::Blob},                                               // Property
        {C::U2, t(0x06), C::HasSemantics},                                      // MethodSemantics
        {t(0x02), C::MethodDefOrRef, C::MethodDefOrRef},                        // MethodImpl
        {C::Str},                                                               // ModuleRef
        {C::Blob},                                                              // TypeSpec
        {C::U2, C::MemberForwarded, C::Str, t(0x1A)},                           // ImplMap
        {C::U4, t(0x04)},                                                       // FieldRVA
        {C::U4, C::U4},                                                         // EncLog
        {C::U4},                                                                // EncMap
        {C::U4, C::U2, C::U2, C::U2, C::U2, C::U4, C::Blob, C::Str, C::Str},    // Assembly
        {C::U4},                                                                // AssemblyProcessor
        {C::U4, C::U4, C::U4},                                                  // AssemblyOS
        {C::U2, C::U2, C::U2, C::U2, C::U4, C::Blob, C::Str, C::Str, C::Blob},  // AssemblyRef
        {C::U4, t(0x23)},                                                       // AssemblyRefProcessor
        {C::U4, C::U4, C::U4, t(0x23)},                                         // AssemblyRefOS
        {C::U4, C::Str, C::Blob},                                               // File
        {C::U4, C::U4, C::Str, C::Str, C::Implementation},                      // ExportedType
        {C::U4, C::U4, C::Str, C::Implementation},                              // ManifestResource
        {t(0x02), t(0x02)},                                                     // NestedClass
        {C::U2, C::U2, C::TypeOrMethodDef, C::Str},                             // GenericParam
        {C::MethodDefOrRef, C::Blob},                                           // MethodSpec
        {t(0x2A), C::TypeDefOrRef},                                             // GenericParamConstraint
    };
    static const std::vector<Col> none;
    return table < 0x2D ? schemas[table] : none;
}

uint32_t MetadataTables::columnSize(Col c) const {
    switch (c) {
        case Col::U1: return 1;
        case Col::U2: return 2;
        case Col::U4: return 4;
        case Col::Str: return heapSizes & 1 ? 4 : 2;
        case Col::Guid: return heapSizes & 2 ? 4 : 2;
        case Col::Blob: return heapSizes & 4 ? 4 : 2;
        default: break;
    }
    if (c >= Col::Table) return rowCount(uint32_t(c) - uint32_t(Col::Table)) > 0xFFFF ? 4 : 2;
    const MdCodedIndex& kind = mdCodedIndex(int(c) - int(Col::TypeDefOrRef));
    uint32_t most = 0;
    for (uint32_t t : kind.tables)
        if (t != 0xFF && rowCount(t) > most) most = rowCount(t);
    return most < (1u << (16 - kind.tagBits)) ? 2 : 4;
}

MetadataTables::MetadataTables(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    const auto& b = bytes;
    if (b.size() < 0x40 || b[0] != 'M' || b[1] != 'Z') return;
    uint32_t pe = mdReadU(b, 0x3C, 4);
    if (mdReadU(b, pe, 4) != 0x4550) return;
    uint32_t nSections = mdReadU(b, pe + 6, 2);
    uint32_t optSize = mdReadU(b, pe + 20, 2);
    size_t opt = pe + 24;
    uint32_t magic = mdReadU(b, opt, 2);
    size_t dirs = opt + (magic == 0x20B ? 112 : 96);
    uint32_t cliRva = mdReadU(b, dirs + 14 * 8, 4);
    size_t sections = opt + optSize;
    sectionsAt = sections;
    this->nSections = nSections;
    auto fileOffset = [&](uint32_t rva) -> size_t {
        for (uint32_t i = 0; i < nSections; ++i) {
            size_t s = sections + 40 * i;
            uint32_t va = mdReadU(b, s + 12, 4), vsize = mdReadU(b, s + 8, 4), raw = mdReadU(b, s + 20, 4);
            uint32_t rawSize = mdReadU(b, s + 16, 4);
            if (rva >= va && rva < va + (vsize > rawSize ? vsize : rawSize)) return raw + (rva - va);
        }
        return 0;
    };
    if (!cliRva) return;
    size_t cli = fileOffset(cliRva);
    size_t root = fileOffset(mdReadU(b, cli + 8, 4));
    if (!cli || !root || mdReadU(b, root, 4) != 0x424A5342) return;
    uint32_t versionLength = mdReadU(b, root + 12, 4);
    size_t at = root + 16 + versionLength;
    uint32_t nStreams = mdReadU(b, at + 2, 2);
    at += 4;
    size_t tablesAt = 0;
    for (uint32_t i = 0; i < nStreams && at + 8 < b.size(); ++i) {
        uint32_t offset = mdReadU(b, at, 4), size = mdReadU(b, at + 4, 4);
        std::string name(reinterpret_cast<const char*>(&b[at + 8]),
                         strnlen(reinterpret_cast<const char*>(&b[at + 8]), b.size() - at - 8));
        at += 8 + ((name.size() + 4) & ~size_t(3));
        if (name == "#~" || name == "#-") tablesAt = root + offset;
        if (name == "#Strings") stringsAt = root + offset, stringsSize = size;
        if (name == "#Blob") blobAt = root + offset, blobSize = size;
        if (name == "#GUID") guidAt = root + offset, guidSize = size;
        if (name == "#US") userStringsAt = root + offset, userStringsSize = size;
    }
    if (!tablesAt) return;
    heapSizes = uint8_t(mdReadU(b, tablesAt + 6, 1));
    uint64_t present = uint64_t(mdReadU(b, tablesAt + 8, 4)) | uint64_t(mdReadU(b, tablesAt + 12, 4)) << 32;
    at = tablesAt + 24;
    for (uint32_t t = 0; t < 64; ++t)
        if (present >> t & 1) {
            rows[t] = mdReadU(b, at, 4);
            at += 4;
        }
    for (uint32_t t = 0; t < 64; ++t) {
        uint32_t size = 0;
        for (Col c : schema(t)) size += columnSize(c);
        if (rows[t] && !size) return;  // a table this reader does not know: the rest cannot be placed
        rowSize[t] = size;
        tableStart[t] = at;
        at += size_t(size) * rows[t];
    }
    // A damaged file's heaps may point past its end: such a file holds no metadata to answer from.
    auto inFile = [&](size_t heapAt, size_t heapSize) { return heapAt <= b.size() && heapSize <= b.size() - heapAt; };
    valid = at <= b.size() && inFile(stringsAt, stringsSize) && inFile(blobAt, blobSize) && inFile(guidAt, guidSize) &&
            inFile(userStringsAt, userStringsSize);
}

uint32_t MetadataTables::cell(uint32_t table, uint32_t row, uint32_t column) const {
    if (!valid || table >= 64 || row == 0 || row > rows[table] || column >= schema(table).size()) return 0;
    size_t at = tableStart[table] + size_t(rowSize[table]) * (row - 1);
    for (uint32_t i = 0; i < column; ++i) at += columnSize(schema(table)[i]);
    return mdReadU(bytes, at, columnSize(schema(table)[column]));
}

const uint8_t* MetadataTables::firstRow(uint32_t table) const {
    return valid && table < 64 && rows[table] ? &bytes[tableStart[table]] : nullptr;
}

uint32_t MetadataTables::columnOffset(uint32_t table, uint32_t column) const {
    uint32_t at = 0;
    for (uint32_t i = 0; i < column && i < schema(table).size(); ++i) at += columnSize(schema(table)[i]);
    return at;
}

uint32_t MetadataTables::columnWidth(uint32_t table, uint32_t column) const {
    return column < schema(table).size() ? columnSize(schema(table)[column]) : 0;
}

const char* MetadataTables::stringHeap(uint32_t& size) const {
    size = uint32_t(stringsSize);
    return stringsSize ? reinterpret_cast<const char*>(&bytes[stringsAt]) : nullptr;
}

std::string MetadataTables::string(uint32_t index) const {
    if (index >= stringsSize) return {};
    const char* s = reinterpret_cast<const char*>(&bytes[stringsAt + index]);
    return std::string(s, strnlen(s, stringsSize - index));
}

bool MetadataTables::guid(uint32_t index, uint8_t out[16]) const {
    if (index == 0 || size_t(index) * 16 > guidSize) return false;
    std::memcpy(out, &bytes[guidAt + (index - 1) * 16], 16);
    return true;
}

const uint8_t* MetadataTables::blob(uint32_t index, uint32_t& length) const {
    return heapItem(blobAt, blobSize, index, length);
}

// An item of a heap of length-prefixed items (#Blob, #US): its bytes and length.
const uint8_t* MetadataTables::heapItem(size_t heapAt, size_t heapSize, uint32_t index, uint32_t& length) const {
    length = 0;
    if (index >= heapSize) return nullptr;
    const uint8_t* p = &bytes[heapAt + index];
    size_t left = heapSize - index;
    uint32_t head;
    if ((p[0] & 0x80) == 0) {
        length = p[0];
        head = 1;
    } else if ((p[0] & 0xC0) == 0x80 && left >= 2) {
        length = (uint32_t(p[0] & 0x3F) << 8) | p[1];
        head = 2;
    } else if (left >= 4) {
        length = (uint32_t(p[0] & 0x1F) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
        head = 4;
    } else {
        return nullptr;
    }
    if (head + size_t(length) > left) {
        length = 0;
        return nullptr;
    }
    return p + head;
}

uint32_t MetadataTables::resolutionScopeToken(uint32_t coded) {
    return mdDecode(coded, mdCodedIndex(int(Col::ResolutionScope) - int(Col::TypeDefOrRef)));
}

uint32_t MetadataTables::memberRefParentToken(uint32_t coded) {
    return mdDecode(coded, mdCodedIndex(int(Col::MemberRefParent) - int(Col::TypeDefOrRef)));
}

uint32_t MetadataTables::typeDefOrRefToken(uint32_t coded) { return mdDecode(coded, mdCodedIndex(0)); }

uint32_t MetadataTables::hasConstantToken(uint32_t coded) {
    return mdDecode(coded, mdCodedIndex(int(Col::HasConstant) - int(Col::TypeDefOrRef)));
}

uint32_t MetadataTables::hasCustomAttributeToken(uint32_t coded) {
    return mdDecode(coded, mdCodedIndex(int(Col::HasCustomAttribute) - int(Col::TypeDefOrRef)));
}

uint32_t MetadataTables::customAttributeTypeToken(uint32_t coded) {
    return mdDecode(coded, mdCodedIndex(int(Col::CustomAttributeType) - int(Col::TypeDefOrRef)));
}

uint32_t MetadataTables::hasSemanticsToken(uint32_t coded) {
    return mdDecode(coded, mdCodedIndex(int(Col::HasSemantics) - int(Col::TypeDefOrRef)));
}

void MetadataTables::listRows(uint32_t table, uint32_t row, uint32_t column, uint32_t listed, uint32_t& first,
                              uint32_t& end) const {
    first = cell(table, row, column);
    end = row < rowCount(table) ? cell(table, row + 1, column) : rowCount(listed) + 1;
    if (first == 0 || end < first) end = first;
}

uint32_t MetadataTables::listOwner(uint32_t table, uint32_t column, uint32_t listed, uint32_t listedRow) const {
    for (uint32_t row = 1; row <= rowCount(table); ++row) {
        uint32_t first, end;
        listRows(table, row, column, listed, first, end);
        if (listedRow >= first && listedRow < end) return row;
    }
    return 0;
}

uint32_t MetadataTables::fieldOwner(uint32_t fieldRow) const {
    uint32_t owner = 0;
    for (uint32_t td = 1; td <= rowCount(0x02); ++td)
        if (cell(0x02, td, 4) <= fieldRow) owner = td;
    return owner ? 0x02000000 | owner : 0;
}

const uint8_t* MetadataTables::atRva(uint32_t rva, size_t& available) const {
    available = 0;
    for (size_t i = 0; i < nSections; ++i) {
        size_t s = sectionsAt + 40 * i;
        uint32_t va = mdReadU(bytes, s + 12, 4), raw = mdReadU(bytes, s + 20, 4), rawSize = mdReadU(bytes, s + 16, 4);
        if (rva >= va && rva < va + rawSize && raw + size_t(rawSize) <= bytes.size()) {
            available = rawSize - (rva - va);
            return &bytes[raw + (rva - va)];
        }
    }
    return nullptr;
}

uint32_t MetadataTables::methodLocalSig(uint32_t methodRow) const {
    size_t left = 0;
    uint32_t rva = cell(0x06, methodRow, 0);
    const uint8_t* h = rva ? atRva(rva, left) : nullptr;
    if (!h || left < 12 || (h[0] & 3) != 3) return 0;
    return mdReadU(std::vector<uint8_t>(h + 8, h + 12), 0, 4);
}

std::u16string MetadataTables::userString(uint32_t index) const {
    std::u16string text;
    uint32_t length = 0;
    const uint8_t* p = index ? heapItem(userStringsAt, userStringsSize, index, length) : nullptr;
    // The units, then one byte that marks special characters.
    for (uint32_t i = 0; p && i + 1 < length; i += 2) text += char16_t(p[i] | (p[i + 1] << 8));
    return text;
}

const uint8_t* MetadataTables::methodCode(uint32_t methodRow, uint32_t& size) const {
    size = 0;
    size_t left = 0;
    uint32_t rva = cell(0x06, methodRow, 0);
    const uint8_t* h = rva ? atRva(rva, left) : nullptr;
    if (!h || left < 1) return nullptr;
    size_t head = 1, codeSize = h[0] >> 2;
    if ((h[0] & 3) == 3) {  // fat: flags and header size, stack depth, code size, locals
        if (left < 12) return nullptr;
        head = size_t(h[1] >> 4) * 4;
        codeSize = size_t(h[4]) | size_t(h[5]) << 8 | size_t(h[6]) << 16 | size_t(h[7]) << 24;
    }
    if (head + codeSize > left) return nullptr;
    size = uint32_t(codeSize);
    return h + head;
}
