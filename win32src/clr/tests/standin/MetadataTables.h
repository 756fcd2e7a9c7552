// The metadata tables of a managed module's file, read as the runtime's loader lays them out:
// the file's CLI header, the metadata root, its heaps and the compressed tables stream. Cells are
// answered raw; coded indexes are turned into tokens by the caller's choice of decoder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class MetadataTables {
public:
    // Reads the file; ok() tells whether it held managed metadata.
    explicit MetadataTables(const std::string& path);
    bool ok() const { return valid; }

    uint32_t rowCount(uint32_t table) const { return table < 64 ? rows[table] : 0; }
    // A cell of a row (1-based) as stored; 0 for a row or column out of range.
    uint32_t cell(uint32_t table, uint32_t row, uint32_t column) const;

    // The heaps, by the index a cell holds.
    std::string string(uint32_t index) const;
    bool guid(uint32_t index, uint8_t out[16]) const;
    // A blob's bytes and length; null for an index out of range.
    const uint8_t* blob(uint32_t index, uint32_t& length) const;

    // Coded-index decoders: the token a cell's value stands for.
    static uint32_t resolutionScopeToken(uint32_t coded);
    static uint32_t memberRefParentToken(uint32_t coded);
    static uint32_t typeDefOrRefToken(uint32_t coded);
    static uint32_t hasConstantToken(uint32_t coded);
    static uint32_t hasCustomAttributeToken(uint32_t coded);
    static uint32_t customAttributeTypeToken(uint32_t coded);
    static uint32_t hasSemanticsToken(uint32_t coded);

    // The rows a list column of a row starts (fields, methods or parameters of their owner): from
    // the row's cell up to the next row's, or to the end of the listed table.
    void listRows(uint32_t table, uint32_t row, uint32_t column, uint32_t listed, uint32_t& first, uint32_t& end) const;
    // The row of table whose list column holds the listed row; 0 when none does.
    uint32_t listOwner(uint32_t table, uint32_t column, uint32_t listed, uint32_t listedRow) const;

    // The type definition that owns a field definition (its field list holds the row).
    uint32_t fieldOwner(uint32_t fieldRow) const;
    // The file's bytes at a relative virtual address and how many follow; null when unmapped.
    const uint8_t* atRva(uint32_t rva, size_t& available) const;
    // The IL code of a method definition (a tiny or fat body); null without one.
    const uint8_t* methodCode(uint32_t methodRow, uint32_t& size) const;
    // The local-variable signature token of a method's fat body; 0 for none.
    uint32_t methodLocalSig(uint32_t methodRow) const;
    // A user string's UTF-16 units by its heap index.
    std::u16string userString(uint32_t index) const;

    // The tables as the runtime's table interface describes them: a table's first row in the
    // file's bytes (null without rows), its row size, its columns' offsets and widths, and the
    // string heap as stored.
    const uint8_t* firstRow(uint32_t table) const;
    uint32_t rowBytes(uint32_t table) const { return table < 64 ? rowSize[table] : 0; }
    uint32_t columnCount(uint32_t table) const { return uint32_t(schema(table).size()); }
    uint32_t columnOffset(uint32_t table, uint32_t column) const;
    uint32_t columnWidth(uint32_t table, uint32_t column) const;
    const char* stringHeap(uint32_t& size) const;

private:
    enum class Col : uint8_t;
    uint32_t columnSize(Col c) const;
    const uint8_t* heapItem(size_t heapAt, size_t heapSize, uint32_t index, uint32_t& length) const;
    const std::vector<Col>& schema(uint32_t table) const;

    std::vector<uint8_t> bytes;
    bool valid = false;
    uint32_t rows[64] = {};
    size_t tableStart[64] = {};
    uint32_t rowSize[64] = {};
    size_t sectionsAt = 0, nSections = 0, userStringsAt = 0, userStringsSize = 0;
    size_t stringsAt = 0, stringsSize = 0, blobAt = 0, blobSize = 0, guidAt = 0, guidSize = 0;
    uint8_t heapSizes = 0;
};
