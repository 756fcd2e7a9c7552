// A managed module's description (the MODULE_INFO reply's form) read from its file: classes with
// their tokens, flags, namespaces, nesting and method ranges from the metadata tables, names from
// the file's own #Strings heap, source files and lines from the symbols. Each file is mapped once
// and stays mapped while the reader lives (names point into it); a file read again reuses it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "LMDFileMap.h"
#include "LMDScope.h"

class StringPool;
class WMCModuleReply;

class LMDModuleReader {
public:
    LMDModuleReader() = default;
    // Closes every kept mapping ("closing map handle 0x%x").
    ~LMDModuleReader();
    LMDModuleReader(const LMDModuleReader&) = delete;
    LMDModuleReader& operator=(const LMDModuleReader&) = delete;

    // The description of the module file at path, its texts in pool or in the kept mapping; null
    // when the file cannot be mapped, is no managed image, has no #Strings heap, its metadata
    // cannot be opened or anything it holds points outside its tables or heap. scope is null when
    // the runtime's dispenser is missing ("no MD dispenser").
    WMCModuleReply* describe(LMDScope* scope, const char* path, const char* symPath, StringPool& pool);

    size_t mappingCount() const { return maps.size(); }

private:
    const LMDFileMap* mapFile(const std::string& path);
    std::vector<std::unique_ptr<LMDFileMap>> maps;
};

// The classes, methods, method names, nested links and namespaces of the tables, with names from
// the string heap; false (traced) when a row, index or column points outside them. Exposed for
// the tests.
bool lmdDescribeTypes(const std::vector<LMDTable>& tables, const char* strings, uint32_t stringsSize,
                      WMCModuleReply& reply, StringPool& pool, LMDScope* scope);
