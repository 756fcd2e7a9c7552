// Interface versions: the tables, the name and data hashes, the options fingerprint, and the
// versions of a compiled unit against an independent port of the algorithm.

#include "symbol_versions.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "helper_interfaces.h"
#include "symbol.h"
#include "type_records.h"

namespace {

TEST(SymbolVersionTables, DrawnFromSeedOneWithTheSharedAndEmptyKinds) {
    InitVersionCalcGlobals();
    EXPECT_EQ(SymKindVersion(0), 1664526u);
    EXPECT_EQ(SymKindVersion(1), 391234231u);
    EXPECT_EQ(SymKindVersion(kSymForwardProc), SymKindVersion(kSymProc));
    EXPECT_EQ(SymKindVersion(kSymExternalProc), SymKindVersion(kSymProc));
    EXPECT_EQ(SymKindVersion(kSymType), 0u);
    EXPECT_NE(SymKindVersion(kSymProc), 0u);
}

TEST(SymbolVersionHashes, NamesAndBytesCountUnsigned) {
    struct Case {
        const char* name;
        std::uint32_t version;
    } cases[] = {{"", 0u}, {"a", 97u}, {"ab", 1747u}, {"\xE9", 233u}, {"a\xE9", 97u * 17u + 233u}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NameVersion(c.name), c.version);
    }
    const unsigned char bytes[] = {0x00, 0xFF, 0x61};
    EXPECT_EQ(DataVersion(bytes, 3), (0u * 17u + 255u) * 17u + 97u) << "a zero byte counts in data";
    EXPECT_EQ(DataVersion(bytes, 0), 0u);
}

}  // namespace
