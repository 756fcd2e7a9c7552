// What the local metadata reader asks of the runtime's metadata dispenser and symbol binder for one
// module file: its tables as the table interface describes them, its source files and each
// method's sequence points. The Windows reader answers through the runtime's interfaces; tests
// hand in scopes of their own.
#pragma once

#include <cstdint>
#include <vector>

class StringPool;
class WMCModuleReply;
struct WMCMethodRec;

// One column as the table interface describes it.
struct LMDColumn {
    uint32_t offset = 0, size = 0, type = 0;
    const char* name = nullptr;
};

// One metadata table: its description, its columns, the row stride (the sum of the column sizes)
// and its first row.
struct LMDTable {
    uint32_t rowSize = 0, nRows = 0, nCols = 0, key = 0;
    const char* name = nullptr;
    std::vector<LMDColumn> cols;
    uint32_t stride = 0;
    const uint8_t* rows = nullptr;
};

// Table numbers the reader reads (ECMA-335).
constexpr uint32_t lmdTypeDefTable = 2, lmdFieldTable = 4, lmdMethodDefTable = 6, lmdNestedClassTable = 41;

class LMDScope {
public:
    virtual ~LMDScope() = default;
    // Opens the file as a metadata scope; false (traced) without one.
    virtual bool open(const char* path) = 0;
    // Every table's description with its first row, and the string heap the interface reports.
    // False (traced) when a call that must succeed failed.
    virtual bool describeTables(std::vector<LMDTable>& tables, const char*& strings, uint32_t& stringsSize) = 0;
    // Opens the symbol file (with symPath as search path when it is not empty) and fills the
    // reply's source files; true when the module has symbols.
    virtual bool sourceFiles(const char* path, const char* symPath, WMCModuleReply& reply, StringPool& pool) = 0;
    // A method's source-file index (w[2]) and line entries, from the symbols read; nothing
    // without them.
    virtual void methodLines(uint32_t token, WMCMethodRec& rec) = 0;
    // Lets go of everything opened for the file.
    virtual void close() = 0;
};
