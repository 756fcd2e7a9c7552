// The OMF record writers and their encodings.

#include "omf_records.h"

#include <cstring>

#include "diagnostics.h"

namespace omf {

namespace {

constexpr std::int32_t kMsgWriteError = ErrId(124);  // x2042
constexpr char kTranslator[] = "Ostrel Pascal V32.0";

}  // namespace

char outputName[260];

void RecordBody::Word(std::uint32_t v) {
    Byte(v);
    Byte(v >> 8);
}

void RecordBody::Dword(std::uint32_t v) {
    Word(v);
    Word(v >> 16);
}

void RecordBody::Index(std::uint32_t v) {
    if (v < 128) {
        Byte(v);
    } else {
        TwoByteIndex(v);
    }
}

void RecordBody::TwoByteIndex(std::uint32_t v) {
    Byte((v >> 8) | 0x80);
    Byte(v);
}

void RecordBody::Counted(const char* text, std::size_t max) {
    std::size_t n = text ? std::strlen(text) : 0;
    if (n > max) n = max;
    Byte(static_cast<std::uint32_t>(n));
    Raw(text, n);
}

void RecordBody::Raw(const void* data, std::size_t n) {
    if (n == 0) return;
    const auto* p = static_cast<const std::uint8_t*>(data);
    bytes_.insert(bytes_.end(), p, p + n);
}

void RecordBody::CommunalLength(std::uint32_t v) {
    if (v <= 128) {
        Byte(v);
    } else if (v <= 0xFFFF) {
        Byte(0x81);
        Word(v);
    } else if (v <= 0xFFFFFF) {
        Byte(0x84);
        Word(v);
        Byte(v >> 16);
    } else {
        Byte(0x88);
        Dword(v);
    }
}

std::int32_t WriteRaw(std::FILE* stream, const void* data, std::size_t n) {
    if (stream && n && std::fwrite(data, 1, n, stream) != n) Fatal(kMsgWriteError, outputName);
    return static_cast<std::int32_t>(n);
}

std::int32_t WriteByte(std::FILE* stream, std::uint8_t v) { return WriteRaw(stream, &v, 1); }

std::int32_t WriteWord(std::FILE* stream, std::uint16_t v) {
    std::uint8_t b[2] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)};
    return WriteRaw(stream, b, 2);
}

std::int32_t WriteDword(std::FILE* stream, std::uint32_t v) {
    return WriteWord(stream, static_cast<std::uint16_t>(v)) + WriteWord(stream, static_cast<std::uint16_t>(v >> 16));
}

std::int32_t WriteCounted(std::FILE* stream, const char* text, std::size_t max) {
    RecordBody body;
    body.Counted(text, max);
    return WriteRaw(stream, body.Bytes().data(), body.Size());
}

std::int32_t WriteIndex(std::FILE* stream, std::uint32_t v) {
    RecordBody body;
    body.Index(v);
    return WriteRaw(stream, body.Bytes().data(), body.Size());
}

std::int32_t WriteRecord(std::FILE* stream, std::uint8_t type, const RecordBody& body, bool withoutChecksum) {
    std::size_t length = body.Size() + (withoutChecksum ? 0 : 1);
    std::int32_t size = WriteByte(stream, type);
    size += WriteWord(stream, static_cast<std::uint16_t>(length));
    size += WriteRaw(stream, body.Bytes().data(), body.Size());
    if (!withoutChecksum) size += WriteByte(stream, 0);
    return size;
}

std::int32_t WriteTheadr(std::FILE* stream, const char* name, bool cut) {
    RecordBody body;
    body.Counted(name, cut ? 255 : 0xFFFF);
    return WriteRecord(stream, kTHEADR, body);
}

std::int32_t WriteTranslator(std::FILE* stream) {
    RecordBody body;
    body.Byte(0x80);
    body.Byte(0x00);
    body.Counted(kTranslator);
    return WriteRecord(stream, kCOMENT, body);
}

std::int32_t WriteLibMod(std::FILE* stream, const char* name) {
    RecordBody body;
    body.Byte(0x00);
    body.Byte(0xA3);
    body.Counted(name);
    return WriteRecord(stream, kCOMENT, body);
}

std::int32_t WriteImpDef(std::FILE* stream, const char* internalName, const char* moduleName, const char* entryName) {
    RecordBody body;
    body.Byte(0x80);
    body.Byte(0xA0);
    body.Byte(0x01);
    body.Byte(0x00);
    body.Counted(internalName);
    body.Counted(moduleName);
    body.Counted(entryName ? entryName : "");
    return WriteRecord(stream, kCOMENT, body, true);
}

std::int32_t WriteExpDef(std::FILE* stream, const char* exportName, const char* internalName, bool withValue,
                         std::uint32_t value) {
    RecordBody body;
    body.Byte(0x80);
    body.Byte(0xA0);
    if (withValue) {
        body.Byte(0x06);
        body.Dword(value);
    } else {
        body.Byte(0x02);
    }
    body.Byte(0x00);
    body.Counted(exportName);
    body.Counted(internalName);
    return WriteRecord(stream, kCOMENT, body);
}

std::int32_t WriteOwnComment(std::FILE* stream, std::uint8_t subtype, const RecordBody& contents) {
    RecordBody body;
    body.Byte(0x80);
    body.Byte(kOwnCommentClass);
    body.Byte(subtype);
    body.Raw(contents.Bytes().data(), contents.Size());
    return WriteRecord(stream, kCOMENT, body, subtype == kOwnFlags);
}

std::int32_t WriteOwnValue(std::FILE* stream, std::uint32_t index, std::uint32_t value) {
    RecordBody body;
    body.Index(index);
    body.Dword(value);
    return WriteOwnComment(stream, kOwnValue, body);
}

std::int32_t WriteOwnFileName(std::FILE* stream, std::uint8_t subtype, const char* name) {
    RecordBody body;
    body.Raw(name, std::strlen(name) + 1);
    return WriteOwnComment(stream, subtype, body);
}

std::int32_t WriteOwnFlags(std::FILE* stream, std::uint32_t flags) {
    RecordBody body;
    body.Byte(0x01);
    body.Dword(flags);
    return WriteOwnComment(stream, kOwnFlags, body);
}

std::int32_t WriteOwnTextCommunal(std::FILE* stream, std::uint32_t index) {
    RecordBody body;
    body.TwoByteIndex(index);
    return WriteOwnComment(stream, kOwnTextCommunal, body);
}

std::int32_t WriteLNames(std::FILE* stream, const char* const* names, int count) {
    RecordBody body;
    for (int i = 0; i < count; ++i) body.Counted(names[i]);
    return WriteRecord(stream, kLNAMES, body);
}

std::uint8_t SegmentAttribute(std::uint32_t alignment) {
    if (alignment <= 1) return 0x29;
    if (alignment == 2) return 0x49;
    if (alignment <= 4) return 0xA9;
    if (alignment <= 16) return 0x69;
    return 0x89;
}

std::int32_t WriteSegDef(std::FILE* stream, std::uint32_t alignment, std::uint32_t length, std::uint32_t nameIndex,
                         std::uint32_t classIndex) {
    RecordBody body;
    body.Byte(SegmentAttribute(alignment));
    bool wide = length > 0xFFFF;
    if (wide)
        body.Dword(length);
    else
        body.Word(length);
    body.Byte(nameIndex);
    body.Byte(classIndex);
    body.Byte(0);
    return WriteRecord(stream, wide ? kSEGDEF32 : kSEGDEF, body);
}

std::int32_t WriteGrpDef(std::FILE* stream, std::uint32_t nameIndex, const std::uint8_t* segments, int count) {
    RecordBody body;
    body.Byte(nameIndex);
    for (int i = 0; i < count; ++i) {
        body.Byte(0xFF);
        body.Byte(segments[i]);
    }
    return WriteRecord(stream, kGRPDEF, body);
}

std::int32_t WriteComDef(std::FILE* stream, const char* name, std::uint8_t dataType, std::uint32_t length) {
    RecordBody body;
    body.Counted(name);
    body.Byte(0);
    body.Byte(dataType);
    body.CommunalLength(length);
    return WriteRecord(stream, kCOMDEF, body);
}

std::int32_t WritePubDef(std::FILE* stream, std::uint32_t group, std::uint32_t segment, const char* name,
                         std::uint32_t offset) {
    RecordBody body;
    body.Byte(group);
    body.Byte(segment);
    body.Counted(name);
    body.Dword(offset);
    body.Byte(0);
    return WriteRecord(stream, kPUBDEF32, body);
}

std::int32_t WriteZeroSegment(std::FILE* stream, std::uint32_t segment, std::uint32_t n) {
    RecordBody body;
    bool wide = n > 0xFFFF;
    body.Byte(segment);
    if (wide) {
        body.Dword(0);
        body.Dword(n);
    } else {
        body.Word(0);
        body.Word(n);
    }
    body.Word(1);
    if (wide)
        body.Dword(1);
    else
        body.Word(1);
    body.Word(0);
    body.Byte(1);
    body.Byte(0);
    return WriteRecord(stream, wide ? kLIDATA32 : kLIDATA, body);
}

}  // namespace omf
