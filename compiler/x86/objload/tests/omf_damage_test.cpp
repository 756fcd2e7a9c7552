// Damaged OMF images through the reader alone, under AddressSanitizer: every prefix of a good
// image and every byte of it changed in several ways. The reader must stay inside the image and
// hand over only segments whose bytes and fixups lie inside them; a record cut short is E2045.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "object_symbols.h"
#include "omf_image.h"
#include "omf_objects.h"
#include "omf_reader_stubs.h"

namespace {

// What nasm -f obj makes of two segments FOO_TEXT and MYDATA with publics, an external and fixups.
const std::string kNasmImage(
    "\x80\x07\x00\x05\x74\x2E\x61\x73\x6D\x91\x88\x21\x00\x00\x00\x1D\x54\x68\x65\x20\x4E\x65\x74\x77"
    "\x69\x64\x65\x20\x41\x73\x73\x65\x6D\x62\x6C\x65\x72\x20\x32\x2E\x31\x36\x2E\x30\x31\xF5\x96\x1C"
    "\x00\x00\x08\x46\x4F\x4F\x5F\x54\x45\x58\x54\x04\x43\x4F\x44\x45\x06\x4D\x59\x44\x41\x54\x41\x04"
    "\x44\x41\x54\x41\xBB\x98\x07\x00\x69\x15\x00\x02\x03\x01\xDD\x98\x07\x00\x29\x04\x00\x04\x05\x01"
    "\x2A\x90\x12\x00\x00\x01\x04\x46\x69\x76\x65\x04\x00\x00\x03\x53\x69\x78\x0F\x00\x00\x85\x90\x0B"
    "\x00\x00\x02\x04\x43\x65\x6C\x6C\x00\x00\x00\xDF\x8C\x09\x00\x06\x48\x65\x6C\x70\x65\x72\x00\x05"
    "\x88\x04\x00\x40\xA2\x01\x91\xA0\x19\x00\x01\x00\x00\x90\x90\x90\x90\xB8\x05\x00\x00\x00\xE8\x00"
    "\x00\x00\x00\xC3\xA1\x00\x00\x00\x00\xC3\x3A\x9D\x0A\x00\xA4\x0A\x06\x01\x01\xE4\x10\x54\x02\x59"
    "\x8B\x02\x00\x00\x73",
    0xC5);

// Every record kind the reader knows, with publics, data, iterated data, fixups, lines and a
// communal.
std::string BuiltImage() {
    using B = OmfImage::Body;
    OmfImage m;
    m.Header("mod.asm");
    m.Names({"", "CODE_TEXT", "DATA_DATA", "BSS_BSS"});
    m.Segment(32, 2).Segment(16, 3, 3).Segment(8, 4);
    m.Extern({"Ext1", "Ext2"});
    m.Public(1, "PCode", 0).Public(1, "PMid", 12).Public(2, "PData", 4).Public(3, "PBss", 0);
    m.Data(1, 0, std::string(16, '\x90'));
    m.Fix(1, false, true, 1).Fix(6, true, false, 2);
    m.Data(1, 20, std::string(12, '\xC3'));
    m.Record(0x95, B().B(0).B(1).W(1).L(0).W(3).L(20));
    m.Record(0xA3, B().B(2).L(0).L(2).W(1).L(3).W(0).Name("ab"));
    m.Record(0xB0, B().Name("Comm").B(0).B(3).B(0x81).W(40));
    m.End();
    return m.bytes;
}

struct Outcome {
    bool bad;
    bool ended;    // by an internal error of the reader
    bool outside;  // a segment handed over with bytes or fixups outside it
};

Outcome Load(const std::string& bytes) {
    ResetStubs();
    bool ended = false;
    bool outside = false;
    try {
        LoadOmfObject(reinterpret_cast<const std::uint8_t*>(bytes.data()), static_cast<std::int64_t>(bytes.size()));
    } catch (int thrown) {
        ended = thrown == 1;
        outside = !ended;
    }
    bool bad = false;
    for (std::int32_t id : stub.errors) bad = bad || id == kObjMsgBadFormat;
    return {bad, ended, outside};
}

// The offsets at which records begin.
std::vector<std::size_t> RecordStarts(const std::string& image) {
    std::vector<std::size_t> starts;
    for (std::size_t at = 0; at + 3 <= image.size();) {
        starts.push_back(at);
        at += 3 + (static_cast<std::uint8_t>(image[at + 1]) | (static_cast<std::uint8_t>(image[at + 2]) << 8));
    }
    return starts;
}

TEST(OmfDamageTest, GoodImagesLoadWhole) {
    for (const std::string& image : {kNasmImage, BuiltImage()}) {
        Outcome run = Load(image);
        EXPECT_FALSE(run.bad);
        EXPECT_FALSE(run.ended);
        EXPECT_GT(stub.segments, 0);
    }
}

TEST(OmfDamageTest, EveryRecordCutShortIsBadFormat) {
    for (const std::string& image : {kNasmImage, BuiltImage()}) {
        std::vector<std::size_t> starts = RecordStarts(image);
        for (std::size_t cut = 1; cut < image.size(); ++cut) {
            bool atBoundary = false;
            for (std::size_t s : starts) atBoundary = atBoundary || s == cut;
            Outcome run = Load(image.substr(0, cut));
            // A cut between records leaves an image without its end, which still loads; one inside
            // a record never does.
            if (!atBoundary) {
                EXPECT_TRUE(run.bad) << "cut at " << cut;
            }
        }
    }
}

TEST(OmfDamageTest, ChangedBytesStayInsideTheImage) {
    const std::uint8_t changes[] = {0x00, 0xFF, 0x80, 0x7F};
    for (const std::string& image : {kNasmImage, BuiltImage()}) {
        for (std::size_t at = 0; at < image.size(); ++at) {
            for (std::uint8_t change : changes) {
                std::string damaged = image;
                damaged[at] = static_cast<char>(change);
                EXPECT_FALSE(Load(damaged).outside) << at;
                damaged[at] = static_cast<char>(image[at] ^ change);
                EXPECT_FALSE(Load(damaged).outside) << at;
            }
        }
    }
}

}  // namespace
