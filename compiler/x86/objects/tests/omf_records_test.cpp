// The record writers and the accumulator over a memory stream: the bytes each writes, the size it
// returns with and without a stream, and how data, fixups and line numbers become records.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "compiler_fixture.h"
#include "linker_output.h"
#include "omf_data.h"
#include "omf_debug_segments.h"
#include "omf_records.h"
#include "options.h"
#include "symbol.h"
#include "dependency_files.h"
#include "unit.h"
#include "unit_code_tables.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A stream over a file of the test's own whose bytes the test reads back.
class MemoryStream {
public:
    MemoryStream()
        : path_(std::filesystem::temp_directory_path() /
                ("omf_records_" + std::to_string(reinterpret_cast<std::uintptr_t>(this)) + ".bin")),
          file_(std::fopen(path_.string().c_str(), "wb+")) {}
    ~MemoryStream() {
        if (file_) std::fclose(file_);
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
    std::FILE* get() { return file_; }
    // What was written since the last call; the file starts again empty.
    Bytes Take() {
        std::fflush(file_);
        std::fclose(file_);
        std::ifstream in(path_, std::ios::binary);
        Bytes out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        in.close();
        file_ = std::fopen(path_.string().c_str(), "wb+");
        return out;
    }

private:
    std::filesystem::path path_;
    std::FILE* file_;
};

// One record as the writers frame it.
struct Record {
    std::uint8_t type;
    Bytes body;  // without the checksum byte
    std::uint16_t length;
};

// Splits bytes into records; false when they do not frame.
bool Split(const Bytes& bytes, std::vector<Record>* records, const std::vector<bool>& withoutChecksum = {}) {
    std::size_t at = 0;
    while (at < bytes.size()) {
        if (at + 3 > bytes.size()) return false;
        std::uint16_t length = static_cast<std::uint16_t>(bytes[at + 1] | bytes[at + 2] << 8);
        if (at + 3 + length > bytes.size()) return false;
        bool noChecksum = records->size() < withoutChecksum.size() && withoutChecksum[records->size()];
        Record r{bytes[at],
                 Bytes(bytes.begin() + static_cast<long>(at) + 3,
                       bytes.begin() + static_cast<long>(at + 3 + length - (noChecksum ? 0 : 1))),
                 length};
        records->push_back(r);
        at += 3 + length;
    }
    return true;
}

class OmfRecordsTest : public CompilerTest {
protected:
    void SetUp() override {
        CompilerTest::SetUp();
        omf::AllocObjBuffers();
        omf::ResetObjLines();
        std::snprintf(omf::outputName, sizeof omf::outputName, "%s", "memory.obj");
    }
    void TearDown() override {
        omf::FreeObjBuffers();
        omf::DisposeDebugChains();
        CompilerTest::TearDown();
    }
    // A symbol of the kind with an address word.
    Symbol* Sym(std::uint8_t kind, std::int64_t address, std::int8_t level = 0) {
        symbols_.emplace_back(new Symbol{});
        Symbol* s = symbols_.back().get();
        s->kind = kind;
        s->level = level;
        omf::SetObjAddress(s, address);
        return s;
    }
    MemoryStream stream;
    std::vector<std::unique_ptr<Symbol>> symbols_;
};

TEST_F(OmfRecordsTest, EncodingsOfIndexesAndCommunalLengths) {
    const struct {
        std::uint32_t value;
        Bytes index;
        Bytes length;
    } rows[] = {
        {0, {0x00}, {0x00}},
        {127, {0x7F}, {0x7F}},
        {128, {0x80, 0x80}, {0x80}},
        {129, {0x80, 0x81}, {0x81, 0x81, 0x00}},
        {0x7FFF, {0xFF, 0xFF}, {0x81, 0xFF, 0x7F}},
        {0x10000, {}, {0x84, 0x00, 0x00, 0x01}},
        {0x1000000, {}, {0x88, 0x00, 0x00, 0x00, 0x01}},
    };
    for (const auto& row : rows) {
        if (!row.index.empty()) {
            omf::RecordBody index;
            index.Index(row.value);
            EXPECT_EQ(index.Bytes(), row.index) << row.value;
            EXPECT_EQ(omf::WriteIndex(nullptr, row.value), static_cast<std::int32_t>(row.index.size()));
        }
        omf::RecordBody length;
        length.CommunalLength(row.value);
        EXPECT_EQ(length.Bytes(), row.length) << row.value;
    }
}

TEST_F(OmfRecordsTest, SegmentAttributesAndTheWideForm) {
    const struct {
        std::uint32_t alignment;
        std::uint8_t attribute;
    } rows[] = {{0, 0x29}, {1, 0x29}, {2, 0x49}, {3, 0xA9}, {4, 0xA9}, {5, 0x69}, {16, 0x69}, {17, 0x89}, {256, 0x89}};
    for (const auto& row : rows) EXPECT_EQ(omf::SegmentAttribute(row.alignment), row.attribute) << row.alignment;
    const struct {
        std::uint32_t length;
        std::uint8_t type;
        Bytes body;
    } segments[] = {
        {0xFFFF, omf::kSEGDEF, {0xA9, 0xFF, 0xFF, 2, 3, 0}},
        {0x10000, omf::kSEGDEF32, {0xA9, 0x00, 0x00, 0x01, 0x00, 2, 3, 0}},
    };
    for (const auto& s : segments) {
        std::int32_t dry = omf::WriteSegDef(nullptr, 4, s.length, 2, 3);
        std::int32_t size = omf::WriteSegDef(stream.get(), 4, s.length, 2, 3);
        Bytes bytes = stream.Take();
        std::vector<Record> records;
        ASSERT_TRUE(Split(bytes, &records));
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].type, s.type);
        EXPECT_EQ(records[0].body, s.body);
        EXPECT_EQ(dry, size);
        EXPECT_EQ(size, static_cast<std::int32_t>(bytes.size()));
    }
}

// Every record writer returns the bytes it writes, the same with no stream.
TEST_F(OmfRecordsTest, DryRunsMeasureWhatIsWritten) {
    static const char* const names[] = {"", "_TEXT", "CODE"};
    static const std::uint8_t group[] = {2, 3};
    std::string longName(300, 'n');
    struct Row {
        const char* what;
        std::int32_t (*write)(std::FILE*);
        Bytes expected;  // the whole record, empty when only the size is checked
    };
    static std::string longText;
    longText = longName;
    const Row rows[] = {
        {"THEADR",
         [](std::FILE* f) { return omf::WriteTheadr(f, "U.pas"); },
         {0x80, 7, 0, 5, 'U', '.', 'p', 'a', 's', 0}},
        {"THEADR cut to 255", [](std::FILE* f) { return omf::WriteTheadr(f, longText.c_str()); }, {}},
        {"translator", [](std::FILE* f) { return omf::WriteTranslator(f); }, {}},
        {"LIBMOD", [](std::FILE* f) { return omf::WriteLibMod(f, "U"); }, {0x88, 5, 0, 0x00, 0xA3, 1, 'U', 0}},
        {"IMPDEF without a checksum",
         [](std::FILE* f) { return omf::WriteImpDef(f, "I", "K.dll", nullptr); },
         {0x88, 13, 0, 0x80, 0xA0, 0x01, 0x00, 1, 'I', 5, 'K', '.', 'd', 'l', 'l', 0}},
        {"EXPDEF with a value",
         [](std::FILE* f) { return omf::WriteExpDef(f, "", "x", true, 88); },
         {0x88, 12, 0, 0x80, 0xA0, 0x06, 88, 0, 0, 0, 0x00, 0, 1, 'x', 0}},
        {"EXPDEF",
         [](std::FILE* f) { return omf::WriteExpDef(f, "e", "x", false, 0); },
         {0x88, 9, 0, 0x80, 0xA0, 0x02, 0x00, 1, 'e', 1, 'x', 0}},
        {"flags without a checksum",
         [](std::FILE* f) { return omf::WriteOwnFlags(f, 0x4001); },
         {0x88, 8, 0, 0x80, 0xFB, 0x0C, 0x01, 0x01, 0x40, 0, 0}},
        {"value",
         [](std::FILE* f) { return omf::WriteOwnValue(f, 200, 4); },
         {0x88, 10, 0, 0x80, 0xFB, 0x00, 0x80, 200, 4, 0, 0, 0, 0}},
        {"dependency",
         [](std::FILE* f) { return omf::WriteOwnFileName(f, omf::kOwnDependency, "A.obj"); },
         {0x88, 10, 0, 0x80, 0xFB, 0x08, 'A', '.', 'o', 'b', 'j', 0, 0}},
        {"text communal in two bytes",
         [](std::FILE* f) { return omf::WriteOwnTextCommunal(f, 5); },
         {0x88, 6, 0, 0x80, 0xFB, 0x0D, 0x80, 5, 0}},
        {"LNAMES",
         [](std::FILE* f) { return omf::WriteLNames(f, names, 3); },
         {0x96, 13, 0, 0, 5, '_', 'T', 'E', 'X', 'T', 4, 'C', 'O', 'D', 'E', 0}},
        {"GRPDEF",
         [](std::FILE* f) { return omf::WriteGrpDef(f, 18, group, 2); },
         {0x9A, 6, 0, 18, 0xFF, 2, 0xFF, 3, 0}},
        {"COMDEF",
         [](std::FILE* f) { return omf::WriteComDef(f, "c", 2, 129); },
         {0xB0, 8, 0, 1, 'c', 0, 2, 0x81, 0x81, 0x00, 0}},
        {"PUBDEF32",
         [](std::FILE* f) { return omf::WritePubDef(f, 1, 3, "p", 0x10); },
         {0x91, 10, 0, 1, 3, 1, 'p', 0x10, 0, 0, 0, 0, 0}},
        {"PUBDEF32 cut to 255", [](std::FILE* f) { return omf::WritePubDef(f, 0, 1, longText.c_str(), 0); }, {}},
        {"LIDATA",
         [](std::FILE* f) { return omf::WriteZeroSegment(f, 3, 0x20); },
         {0xA2, 14, 0, 3, 0, 0, 0x20, 0, 1, 0, 1, 0, 0, 0, 1, 0, 0}},
        {"LIDATA32",
         [](std::FILE* f) { return omf::WriteZeroSegment(f, 4, 0x12345); },
         {0xA3, 20, 0, 4, 0, 0, 0, 0, 0x45, 0x23, 0x01, 0, 1, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0}},
    };
    for (const Row& row : rows) {
        std::int32_t dry = row.write(nullptr);
        std::int32_t size = row.write(stream.get());
        Bytes bytes = stream.Take();
        EXPECT_EQ(dry, size) << row.what;
        EXPECT_EQ(size, static_cast<std::int32_t>(bytes.size())) << row.what;
        if (!row.expected.empty()) EXPECT_EQ(bytes, row.expected) << row.what;
    }
    // Names past 255 bytes keep their first 255.
    omf::WriteTheadr(stream.get(), longName.c_str());
    Bytes theadr = stream.Take();
    ASSERT_GE(theadr.size(), 5u);
    EXPECT_EQ(theadr[3], 255);
    EXPECT_EQ(theadr.size(), 3u + 1 + 255 + 1);
    omf::WritePubDef(stream.get(), 0, 1, longName.c_str(), 0);
    Bytes pub = stream.Take();
    EXPECT_EQ(pub[5], 255);
}

// The data records of a stream: LEDATA segment, offset and bytes, and each FIXUPP32's body.
struct DataRecord {
    std::uint8_t type;
    std::uint32_t segment;
    std::uint32_t offset;
    Bytes data;
};
std::vector<DataRecord> DataOf(const std::vector<Record>& records) {
    std::vector<DataRecord> out;
    for (const Record& r : records) {
        if (r.type != omf::kLEDATA && r.type != omf::kLEDATA32) {
            out.push_back({r.type, 0, 0, r.body});
            continue;
        }
        std::size_t at = 0;
        std::uint32_t segment = r.body[at++];
        if (segment & 0x80) segment = (segment & 0x7F) << 8 | r.body[at++];
        std::uint32_t offset = r.body[at] | r.body[at + 1] << 8;
        at += 2;
        if (r.type == omf::kLEDATA32) {
            offset |= static_cast<std::uint32_t>(r.body[at] | r.body[at + 1] << 8) << 16;
            at += 2;
        }
        out.push_back({r.type, segment, offset, Bytes(r.body.begin() + static_cast<long>(at), r.body.end())});
    }
    return out;
}

TEST_F(OmfRecordsTest, DataFillsRecordsOfAtMost1024Bytes) {
    Bytes data(1500);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7);
    omf::StartObjData(2, nullptr);
    std::int32_t size = omf::AppendObjData(stream.get(), data.data(), 1500);
    Bytes bytes = stream.Take();
    std::vector<Record> records;
    ASSERT_TRUE(Split(bytes, &records));
    std::vector<DataRecord> written = DataOf(records);
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].type, omf::kLEDATA);
    EXPECT_EQ(written[0].segment, 2u);
    EXPECT_EQ(written[0].data, Bytes(data.begin(), data.begin() + 1024));
    EXPECT_EQ(size, static_cast<std::int32_t>(bytes.size()));
    EXPECT_EQ(omf::accumulator.dataLength, 476);
    EXPECT_EQ(omf::accumulator.segmentOffset, 1024);
}

TEST_F(OmfRecordsTest, FixupsAndTheirSubrecords) {
    Symbol* import = Sym(kSymProc, 3, -1);
    Symbol* local = Sym(kSymProc, 0x20);
    Symbol* data = Sym(kSymTypedConst, 0x10);
    Symbol* communal = Sym(kSymProc, -0x4005);
    const Bytes filler(1019, 0xCC);
    struct Row {
        const char* what;
        std::int32_t before;  // data bytes before the fixup
        std::uint8_t kind;
        Symbol* target;
        std::uint32_t value;
        Bytes field;                // the four bytes written for the field
        Bytes subrecord;            // empty: none
        std::size_t flushedBefore;  // LEDATA records written before the one holding the field
    };
    const Row rows[] = {
        // PC-relative to an import: locat 0xA4 with the record offset, fix data 0x56, the index.
        {"pc-relative to an import", 8, 5, import, 0xFFFFFFFC, {0xFC, 0xFF, 0xFF, 0xFF}, {0xA4, 8, 0x56, 3}, 0},
        // Absolute to a symbol of this module: its segment, its address added to the value.
        {"absolute into _DATA", 0, 4, data, 4, {0x14, 0, 0, 0}, {0xE4, 0, 0x54, 2}, 0},
        {"absolute into a communal", 0, 4, communal, 0, {0, 0, 0, 0}, {0xE4, 0, 0x54, 0xC0, 0x05}, 0},
        // A debug address is a 16:32 pointer.
        {"debug address", 0, 7, local, 0, {0x20, 0, 0, 0}, {0xEC, 0, 0x54, 1}, 0},
        // Past 1018 bytes the data is flushed first: the field starts the next record.
        {"flushed first", 1019, 4, local, 0, {0x20, 0, 0, 0}, {0xE4, 0, 0x54, 1}, 1},
        // In its own segment a PC-relative field is the displacement, with no subrecord.
        {"pc-relative inside the segment", 4, 5, local, 0xFFFFFFFC, {0x14, 0, 0, 0}, {}, 0},
    };
    for (const Row& row : rows) {
        omf::StartObjData(1, nullptr);
        std::int32_t size = omf::AppendObjData(stream.get(), filler.data(), row.before);
        size += omf::AddObjFixup(stream.get(), row.kind, row.target, row.value);
        size += omf::FlushObjData(stream.get());
        Bytes bytes = stream.Take();
        EXPECT_EQ(size, static_cast<std::int32_t>(bytes.size())) << row.what;
        std::vector<Record> records;
        ASSERT_TRUE(Split(bytes, &records)) << row.what;
        std::vector<DataRecord> written = DataOf(records);
        ASSERT_GT(written.size(), row.flushedBefore) << row.what;
        const DataRecord& holder = written[row.flushedBefore];
        std::size_t fieldAt = row.flushedBefore ? 0 : static_cast<std::size_t>(row.before);
        ASSERT_EQ(holder.data.size(), fieldAt + 4) << row.what;
        EXPECT_EQ(Bytes(holder.data.begin() + static_cast<long>(fieldAt), holder.data.end()), row.field) << row.what;
        if (row.subrecord.empty()) {
            EXPECT_EQ(written.size(), row.flushedBefore + 1) << row.what;
        } else {
            ASSERT_EQ(written.size(), row.flushedBefore + 2) << row.what;
            EXPECT_EQ(written.back().type, omf::kFIXUPP32) << row.what;
            EXPECT_EQ(written.back().data, row.subrecord) << row.what;
        }
    }
    // A communal's field is zero with a fixup to the communal.
    omf::StartObjData(0x4001, nullptr);
    omf::AddObjCommunalFixup(stream.get(), 0x4002);
    omf::FlushObjData(stream.get());
    std::vector<Record> records;
    ASSERT_TRUE(Split(stream.Take(), &records));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].body, (Bytes{0xC0, 0x01, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(records[1].body, (Bytes{0xE4, 0, 0x54, 0xC0, 0x02}));
}

TEST_F(OmfRecordsTest, OffsetsFrom0x10000TakeTheWideRecord) {
    omf::StartObjData(1, nullptr);
    omf::accumulator.segmentOffset = 0xFFFF;
    const std::uint8_t one[2] = {0x90, 0x91};
    omf::AppendObjData(stream.get(), one, 1);
    omf::FlushObjData(stream.get());
    omf::AppendObjData(stream.get(), one + 1, 1);
    omf::FlushObjData(stream.get());
    std::vector<Record> records;
    ASSERT_TRUE(Split(stream.Take(), &records));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].type, omf::kLEDATA);
    EXPECT_EQ(records[0].body, (Bytes{1, 0xFF, 0xFF, 0x90}));
    EXPECT_EQ(records[1].type, omf::kLEDATA32);
    EXPECT_EQ(records[1].body, (Bytes{1, 0x00, 0x00, 0x01, 0x00, 0x91}));
}

TEST_F(OmfRecordsTest, PaddingAndTheStandaloneFixup) {
    omf::StartObjData(1, nullptr);
    const std::uint8_t three[3] = {1, 2, 3};
    omf::AppendObjData(stream.get(), three, 3);
    omf::PadObjData(stream.get(), 16);
    EXPECT_EQ(omf::accumulator.dataLength, 16);
    EXPECT_EQ(Bytes(omf::accumulator.data + 3, omf::accumulator.data + 16), Bytes(13, 0x90));
    omf::accumulator.dataLength = 0;
    // An initialization entry's fixup: segment-relative 32-bit offset at 2, frame from the target.
    omf::ObjFixupDescriptor entry{1, 5, 0, 5, 2, 0, 0, 0x4003};
    omf::ObjFixupDescriptor withFrame{0, 2, 2, 1, 0x105, 0x100, 3, 9};
    EXPECT_EQ(omf::WriteObjFixupRecord(nullptr, entry), omf::WriteObjFixupRecord(stream.get(), entry));
    omf::WriteObjFixupRecord(stream.get(), withFrame);
    std::vector<Record> records;
    ASSERT_TRUE(Split(stream.Take(), &records));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].body, (Bytes{0xE4, 0x02, 0x54, 0xC0, 0x03}));
    EXPECT_EQ(records[1].body, (Bytes{0x84, 0x05, 0x06, 3, 9}));
}

// The debug segments: symbols and types open with the value 2, names close with a zero record;
// the symbols' fixups are placed in their fields.
TEST_F(OmfRecordsTest, DebugChainsBecomeSegmentData) {
    compOptions.debugInfoFlags = 1;
    Bytes names(1500);
    for (std::size_t i = 0; i < names.size(); ++i) names[i] = static_cast<std::uint8_t>(i);
    omf::AppendToChain(&omf::debugChains.namesHead, &omf::debugChains.namesTail, names.data(), names.size());
    std::int32_t size = omf::FlushDebugNamesObj(stream.get(), 9);
    Bytes bytes = stream.Take();
    EXPECT_EQ(size, static_cast<std::int32_t>(bytes.size()));
    std::vector<Record> records;
    ASSERT_TRUE(Split(bytes, &records));
    std::vector<DataRecord> written = DataOf(records);
    ASSERT_EQ(written.size(), 3u);
    EXPECT_EQ(written[0].data, Bytes(names.begin(), names.begin() + 1024));
    EXPECT_EQ(written[1].data, Bytes(names.begin() + 1024, names.end()));
    EXPECT_EQ(written[1].offset, 1024u);
    EXPECT_EQ(written[2].data, Bytes{0});
    EXPECT_EQ(omf::debugChains.namesHead, nullptr);

    // Symbols without fixups: the value 2, then the bytes.
    const Bytes symbols{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99};
    omf::AppendToChain(&omf::debugChains.symbolsHead, &omf::debugChains.symbolsTail, symbols.data(), symbols.size());
    omf::AppendDebugFixup(0x7FFFFF, 0, nullptr);
    omf::FlushDebugSymbolsObj(stream.get(), 7);
    records.clear();
    ASSERT_TRUE(Split(stream.Take(), &records));
    written = DataOf(records);
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].segment, 7u);
    Bytes expected{2, 0, 0, 0};
    expected.insert(expected.end(), symbols.begin(), symbols.end());
    EXPECT_EQ(written[0].data, expected);

    // A fixup at the first byte of the second block: the first block whole, then the field.
    Symbol* target = Sym(kSymProc, -0x4002);
    Bytes big(kBuffBlockData + 8, 0xAB);
    big[kBuffBlockData] = 0x10;
    omf::AppendToChain(&omf::debugChains.symbolsHead, &omf::debugChains.symbolsTail, big.data(), big.size());
    ASSERT_NE(omf::debugChains.symbolsHead, omf::debugChains.symbolsTail);
    omf::AppendDebugFixup(kBuffBlockData, 7, target);
    omf::AppendDebugFixup(0x7FFFFF, 0, nullptr);
    size = omf::FlushDebugSymbolsObj(stream.get(), 7);
    bytes = stream.Take();
    EXPECT_EQ(size, static_cast<std::int32_t>(bytes.size()));
    records.clear();
    ASSERT_TRUE(Split(bytes, &records));
    written = DataOf(records);
    Bytes all;
    std::vector<std::pair<std::uint32_t, Bytes>> fixups;
    std::uint32_t lastOffset = 0;
    for (const DataRecord& r : written) {
        if (r.type == omf::kFIXUPP32) {
            fixups.push_back({lastOffset, r.data});
            continue;
        }
        EXPECT_EQ(r.offset, all.size());
        lastOffset = r.offset;
        all.insert(all.end(), r.data.begin(), r.data.end());
    }
    ASSERT_EQ(all.size(), big.size() + 4);
    EXPECT_EQ(Bytes(all.begin() + 4, all.end()), big);
    ASSERT_EQ(fixups.size(), 1u);
    // The field sits at 4 + 65536 in the segment: its record starts 0 to 1018 bytes before it.
    std::uint32_t recordOffset = (fixups[0].second[0] & 0x03) << 8 | fixups[0].second[1];
    EXPECT_EQ(fixups[0].first + recordOffset, 4u + kBuffBlockData);
    EXPECT_EQ(fixups[0].second[0] & 0xFC, 0xEC);
    EXPECT_EQ(Bytes(fixups[0].second.begin() + 2, fixups[0].second.end()), (Bytes{0x54, 0xC0, 0x02}));
    compOptions.debugInfoFlags = 0;
}

// Each inconsistency the accumulator meets ends the compile as an internal error of its own.
TEST_F(OmfRecordsTest, InconsistenciesAreInternalErrors) {
    RecordingHost host;
    host.Install();
    Symbol* unindexed = Sym(kSymProc, 0, -1);
    Symbol* communal = Sym(kSymProc, -0x4003);
    const struct {
        const char* message;
        std::function<void()> step;
    } rows[] = {
        {"F2084 Internal Error: W4924", [&] { omf::AddObjFixup(nullptr, 4, unindexed, 0); }},
        {"F2084 Internal Error: W4958", [&] { omf::AddObjCommunalFixup(nullptr, 0x3FFF); }},
        {"F2084 Internal Error: W4589", [&] { omf::StartObjData(0x4002, communal); }},
        {"F2084 Internal Error: W1366",
         [&] {
             omf::WriteObjFixupRecord(nullptr, omf::ObjFixupDescriptor{1, 5, 0, 5, 2, 4, 0, 1});
         }},
        {"F2084 Internal Error: W1368",
         [&] {
             omf::WriteObjFixupRecord(nullptr, omf::ObjFixupDescriptor{1, 5, 0, 5, 1024, 0, 0, 1});
         }},
        {"F2084 Internal Error: W1389",
         [&] {
             omf::WriteObjFixupRecord(nullptr, omf::ObjFixupDescriptor{1, 5, 3, 5, 0, 0, 0, 1});
         }},
        {"F2084 Internal Error: W1398",
         [&] {
             omf::WriteObjFixupRecord(nullptr, omf::ObjFixupDescriptor{1, 5, 0, 1, 0, 0, 128, 1});
         }},
    };
    for (const auto& row : rows) {
        host.messages.clear();
        omf::StartObjData(1, nullptr);
        EXPECT_EQ(Protected(row.step), 1) << row.message;
        ASSERT_FALSE(host.messages.empty()) << row.message;
        EXPECT_EQ(host.messages.back().text, row.message);
    }
    // A fixup without data to carry it.
    host.messages.clear();
    omf::StartObjData(1, nullptr);
    omf::accumulator.fixupEnd = omf::accumulator.fixupStart + 4;
    EXPECT_EQ(Protected([] { omf::FlushObjData(nullptr); }), 1);
    ASSERT_FALSE(host.messages.empty());
    EXPECT_EQ(host.messages.back().text, "F2084 Internal Error: W2312");
    omf::accumulator.fixupEnd = omf::accumulator.fixupStart;
}

// Line numbers: a unit-wide line maps to its file's own line through the unit's chunks, each
// change of file writes a THEADR naming it, and entries are flushed once more than 1015 bytes wait.
TEST_F(OmfRecordsTest, LinesFollowTheirSourceFiles) {
    std::vector<std::uint8_t> storage(sizeof(UnitRecord) + 64, 0);
    auto* unit = reinterpret_cast<UnitRecord*>(storage.data());
    // U.pas lines 1-3, then all 5 lines of inc.inc, then U.pas from line 4 on.
    CorrespondenceRecord chunks[] = {{1, 3, 0}, {1, 5, 1}, {4, 100, 0}};
    unit->emitted[kEmitCorrespondence] = {chunks, static_cast<std::int32_t>(sizeof chunks)};
    std::vector<std::uint8_t> files[2];
    const char* names[2] = {"U.pas", "inc.inc"};
    DepFile* previous = nullptr;
    for (int i = 1; i >= 0; --i) {
        files[i].assign(sizeof(DepFile) + 16, 0);
        auto* f = reinterpret_cast<DepFile*>(files[i].data());
        f->index = i;
        f->next = previous;
        std::snprintf(f->name, 16, "%s", names[i]);
        previous = f;
    }
    unit->depFiles = previous;
    omf::accumulator.segment = 1;
    std::int32_t size = 0;
    const struct {
        std::int32_t line;
        std::uint32_t offset;
    } lines[] = {{2, 0}, {5, 4}, {10, 9}, {0, 12}};
    for (const auto& l : lines) size += omf::AddObjLine(stream.get(), unit, l.line, l.offset);
    size += omf::FlushObjLines(stream.get());
    Bytes bytes = stream.Take();
    EXPECT_EQ(size, static_cast<std::int32_t>(bytes.size()));
    std::vector<Record> records;
    ASSERT_TRUE(Split(bytes, &records));
    ASSERT_EQ(records.size(), 5u);
    // Line 2 of U.pas; then inc.inc's line 2; then U.pas's line 5 and the closing line 0.
    EXPECT_EQ(records[0].type, omf::kLINNUM32);
    EXPECT_EQ(records[0].body, (Bytes{0, 1, 2, 0, 0, 0, 0, 0}));
    EXPECT_EQ(records[1].body, (Bytes{7, 'i', 'n', 'c', '.', 'i', 'n', 'c'}));
    EXPECT_EQ(records[2].body, (Bytes{0, 1, 2, 0, 4, 0, 0, 0}));
    EXPECT_EQ(records[3].body, (Bytes{5, 'U', '.', 'p', 'a', 's'}));
    EXPECT_EQ(records[4].body, (Bytes{0, 1, 5, 0, 9, 0, 0, 0, 0, 0, 12, 0, 0, 0}));

    // 200 entries: 170 (1020 bytes) before the 171st, then the other 30.
    omf::ResetObjLines();
    for (std::uint32_t i = 0; i < 200; ++i) omf::AddObjLine(stream.get(), unit, 2, i);
    omf::FlushObjLines(stream.get());
    records.clear();
    ASSERT_TRUE(Split(stream.Take(), &records));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].body.size(), 2u + 170 * 6);
    EXPECT_EQ(records[1].body.size(), 2u + 30 * 6);
}

}  // namespace
