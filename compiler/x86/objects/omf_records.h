#pragma once
// The records of an OMF object module (32-bit forms) and the encodings they share: little-endian
// fields, a record as type byte, 16-bit length, contents and a checksum byte written as 0, counted
// names, one- or two-byte indexes and the lengths of communals. Every writer returns the size of
// what it writes and, given no stream, writes nothing: library layouts are measured by such dry
// runs, so both modes compute the size the same way.

#include <cstdint>
#include <cstdio>
#include <vector>

namespace omf {

// The output file's name as write errors report it.
extern char outputName[260];

// A record's contents while it is put together.
class RecordBody {
public:
    void Byte(std::uint32_t v) { bytes_.push_back(static_cast<std::uint8_t>(v)); }
    void Word(std::uint32_t v);
    void Dword(std::uint32_t v);
    // A value below 128 in one byte, else (v >> 8) | 0x80 and v & 0xFF.
    void Index(std::uint32_t v);
    void TwoByteIndex(std::uint32_t v);
    // A length byte and the bytes; names longer than max are cut to it.
    void Counted(const char* text, std::size_t max = 255);
    void Raw(const void* data, std::size_t n);
    // A communal length: up to 128 one byte, then 0x81 and 16 bits, 0x84 and 24 bits, 0x88 and 32.
    void CommunalLength(std::uint32_t v);
    const std::vector<std::uint8_t>& Bytes() const { return bytes_; }
    std::size_t Size() const { return bytes_.size(); }

private:
    std::vector<std::uint8_t> bytes_;
};

// Raw bytes to the stream; a failed write is the fatal "x2042 Write error" naming outputName.
std::int32_t WriteRaw(std::FILE* stream, const void* data, std::size_t n);
std::int32_t WriteByte(std::FILE* stream, std::uint8_t v);
std::int32_t WriteWord(std::FILE* stream, std::uint16_t v);
std::int32_t WriteDword(std::FILE* stream, std::uint32_t v);
std::int32_t WriteCounted(std::FILE* stream, const char* text, std::size_t max = 255);
// 1 or 2: the bytes an index takes.
std::int32_t WriteIndex(std::FILE* stream, std::uint32_t v);

// A record framed: type, length, contents, and the checksum byte 0 unless withoutChecksum.
std::int32_t WriteRecord(std::FILE* stream, std::uint8_t type, const RecordBody& body, bool withoutChecksum = false);

// Record types.
enum : std::uint8_t {
    kTHEADR = 0x80,
    kCOMENT = 0x88,
    kMODEND32 = 0x8B,
    kEXTDEF = 0x8C,
    kPUBDEF32 = 0x91,
    kLINNUM32 = 0x95,
    kLNAMES = 0x96,
    kSEGDEF = 0x98,
    kSEGDEF32 = 0x99,
    kGRPDEF = 0x9A,
    kFIXUPP32 = 0x9D,
    kLEDATA = 0xA0,
    kLEDATA32 = 0xA1,
    kLIDATA = 0xA2,
    kLIDATA32 = 0xA3,
    kCOMDEF = 0xB0,
};

// The compiler's own comment class and its subtypes.
enum : std::uint8_t {
    kOwnCommentClass = 0xFB,
    kOwnValue = 0x00,
    kOwnExternalDebugTypes = 0x05,
    kOwnPublicDebugTypes = 0x07,
    kOwnDependency = 0x08,
    kOwnResourceFile = 0x09,
    kOwnObjectName = 0x0A,
    kOwnFlags = 0x0C,
    kOwnTextCommunal = 0x0D,
};

std::int32_t WriteTheadr(std::FILE* stream, const char* name, bool cut = true);
std::int32_t WriteTranslator(std::FILE* stream);
std::int32_t WriteLibMod(std::FILE* stream, const char* name);
// Import by name; entry null or empty when none.
std::int32_t WriteImpDef(std::FILE* stream, const char* internalName, const char* moduleName, const char* entryName);
// Subtype 0x02, or 0x06 with value when withValue.
std::int32_t WriteExpDef(std::FILE* stream, const char* exportName, const char* internalName, bool withValue,
                         std::uint32_t value);
// Class 0xFB: the subtype and its body (with the checksum byte, except for subtype 0x0C).
std::int32_t WriteOwnComment(std::FILE* stream, std::uint8_t subtype, const RecordBody& body);
std::int32_t WriteOwnValue(std::FILE* stream, std::uint32_t index, std::uint32_t value);
std::int32_t WriteOwnFileName(std::FILE* stream, std::uint8_t subtype, const char* name);
std::int32_t WriteOwnFlags(std::FILE* stream, std::uint32_t flags);
std::int32_t WriteOwnTextCommunal(std::FILE* stream, std::uint32_t index);
std::int32_t WriteLNames(std::FILE* stream, const char* const* names, int count);
// The attribute byte of a public USE32 segment of the requested alignment.
std::uint8_t SegmentAttribute(std::uint32_t alignment);
// SEGDEF, or SEGDEF32 for a length above 0xFFFF.
std::int32_t WriteSegDef(std::FILE* stream, std::uint32_t alignment, std::uint32_t length, std::uint32_t nameIndex,
                         std::uint32_t classIndex);
std::int32_t WriteGrpDef(std::FILE* stream, std::uint32_t nameIndex, const std::uint8_t* segments, int count);
std::int32_t WriteComDef(std::FILE* stream, const char* name, std::uint8_t dataType, std::uint32_t length);
std::int32_t WritePubDef(std::FILE* stream, std::uint32_t group, std::uint32_t segment, const char* name,
                         std::uint32_t offset);
// A segment of n zero bytes at offset 0: LIDATA (14 bytes of contents) or, above 0xFFFF, LIDATA32.
std::int32_t WriteZeroSegment(std::FILE* stream, std::uint32_t segment, std::uint32_t n);

}  // namespace omf
