// The object form of one unit: the symbols, types and names in memory buffers, without search
// record, padding or NULs, with fixups for the address fields and external indices for the types
// of other units.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "debug_generation_fixture.h"
#include "debug_info_errors.h"
#include "debug_object_form.h"
#include "debug_symbol_records.h"
#include "symbol.h"
#include "type_records.h"
#include "unit.h"

namespace {

class DebugObjectFormTest : public DebugGenerationTest {};

std::uint32_t U32(const std::vector<std::uint8_t>& b, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(b[at + static_cast<std::size_t>(i)]) << (8 * i);
    return v;
}

TEST_F(DebugObjectFormTest, OneUnitIntoBuffers) {
    MakeUnit();
    Own(unit, "Obj")->value = 0x20;
    DebugObjectInfo info;
    bool made = false;
    ASSERT_EQ(Protected([&] { made = GenerateDebugInfoObj(unit, &info); }), 0) << ::testing::PrintToString(Messages());
    ASSERT_TRUE(made);

    // Records from offset 4 on, the first a procedure: no search record.
    ASSERT_GE(info.symbols.size(), 8u);
    EXPECT_EQ(U32(info.symbols, 0), 1u);
    std::vector<DebugRecordView> records;
    for (std::uint32_t at = 4; at < info.symbols.size();) {
        DebugRecordView r;
        std::string problem;
        ASSERT_TRUE(DebugInfoReader::DecodeSymbol(info.symbols, at, kPacked, &r, &problem)) << problem;
        records.push_back(r);
        at += 2u + r.length;
    }
    ASSERT_FALSE(records.empty());
    EXPECT_TRUE(records[0].kind == kDbgSymLocalProc || records[0].kind == kDbgSymGlobalProc) << records[0].kind;

    // Every address field is 0 and named by a fixup; procedures name no successor.
    std::vector<std::uint32_t> addressFields;
    int externalData = 0;
    for (const DebugRecordView& r : records) {
        if (r.kind == kDbgSymLocalProc || r.kind == kDbgSymGlobalProc) {
            EXPECT_EQ(r.F("next"), 0);
            EXPECT_EQ(r.F("offset"), 0);
            addressFields.push_back(r.offset + 28);
        }
        if (r.kind == kDbgSymLocalData || r.kind == kDbgSymPublicData) {
            EXPECT_EQ(r.F("offset"), 0);
            addressFields.push_back(r.offset + 4);
            // Obj's TObject comes from System: an external index.
            if (static_cast<std::int32_t>(r.F("type")) < 0) ++externalData;
        }
    }
    ASSERT_EQ(info.fixups.size(), addressFields.size() + 1);
    for (std::size_t i = 0; i < addressFields.size(); ++i) {
        EXPECT_EQ(info.fixups[i].offset, addressFields[i]);
        EXPECT_EQ(info.fixups[i].kind, kDbgObjFixupKind);
        EXPECT_NE(info.fixups[i].symbol, nullptr);
    }
    EXPECT_EQ(info.fixups.back().offset, 0x7FFFFFu - 4);
    EXPECT_EQ(externalData, 1);
    Symbol* object = Own(FindCompiledUnit("System"), "TObject");
    ASSERT_NE(object, nullptr);
    // A class takes two external indices, its reference first.
    ASSERT_EQ(info.externalTypes.size(), 2u);
    EXPECT_EQ(info.externalTypes[0], object->type);
    EXPECT_EQ(info.externalTypes[1], object->type);

    // Names: a length byte and the bytes, one after another, the unit's source first.
    std::vector<std::string> names;
    for (std::size_t at = 0; at < info.names.size(); at += 1u + info.names[at])
        names.emplace_back(info.names.begin() + static_cast<std::ptrdiff_t>(at) + 1,
                           info.names.begin() + static_cast<std::ptrdiff_t>(at) + 1 + info.names[at]);
    ASSERT_FALSE(names.empty());
    EXPECT_NE(names[0].find("U.pas"), std::string::npos) << names[0];
    for (const std::string& n : names) EXPECT_EQ(n.find('\0'), std::string::npos);

    // Pairs at positions in the unit's code, lines narrowed to 16 bits.
    ASSERT_EQ(info.lineOffsets.size(), info.lineNumbers.size());
    ASSERT_FALSE(info.lineOffsets.empty());
    EXPECT_EQ(info.lineOffsets[0], 0u);
    EXPECT_EQ(info.lineNumbers[0], 9);
    EXPECT_EQ(info.lineOffsets.back(), 0x48u);
    EXPECT_EQ(info.procLines.size(), 4u);

    // Types unpadded: the records follow one another by their lengths to the buffer's end.
    std::size_t at = 0, count = 0;
    while (at + 4 <= info.types.size()) {
        at += 2u + (info.types[at] | info.types[at + 1] << 8);
        ++count;
    }
    EXPECT_EQ(at, info.types.size());
    EXPECT_GE(count, 19u);
}

TEST_F(DebugObjectFormTest, AUnitWithoutLinesGivesNothing) {
    MakeUnit();
    unit->emitted[kEmitLines].length = 2;
    DebugObjectInfo info;
    info.names = {1, 2, 3};
    EXPECT_FALSE(GenerateDebugInfoObj(unit, &info));
    EXPECT_TRUE(info.symbols.empty() && info.types.empty() && info.names.empty() && info.fixups.empty());
}

}  // namespace
