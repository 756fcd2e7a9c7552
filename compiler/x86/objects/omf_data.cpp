// The data accumulator, its fixups and line numbers.

#include "omf_data.h"

#include <cstring>

#include "diagnostics.h"
#include "dependency_files.h"
#include "memory.h"
#include "omf_records.h"
#include "symbol.h"
#include "unit.h"
#include "unit_code_tables.h"

namespace omf {

namespace {

constexpr std::int32_t kFlushBeforeFixup = 1018;
constexpr std::int32_t kLineBytes = 1024;
constexpr std::int32_t kFlushLinesAbove = 1015;
constexpr std::uint8_t kFixPcRelative = 5;
constexpr std::uint8_t kFixDebugAddress = 7;

// Fix data: frame from the target and a segment or an external as the target, no displacement.
constexpr std::uint8_t kFixDataSegment = 0x54;
constexpr std::uint8_t kFixDataExternal = 0x56;

std::uint8_t lineEntries[kLineBytes];
std::int32_t lineLength = 0;

void PutDword(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}

// Two locat bytes: M, the location code and the offset in the data record.
void Locat(RecordBody* body, bool segmentRelative, std::uint32_t location, std::uint32_t recordOffset) {
    body->Byte(0x80 | (segmentRelative ? 0x40 : 0) | location << 2 | (recordOffset >> 8));
    body->Byte(recordOffset & 0xFF);
}

}  // namespace

std::uint8_t* nameBuffer = nullptr;
std::int32_t nameBufferLength = 0;
Accumulator accumulator = {};
std::int32_t lineFile = 0;
std::int32_t lineOffset = 0;

std::int64_t ObjAddress(const Symbol* symbol) { return static_cast<std::int64_t>(symbol->value); }

void SetObjAddress(Symbol* symbol, std::int64_t address) { symbol->value = static_cast<std::uint64_t>(address); }

bool IsObjExternal(const Symbol* symbol) { return symbol->level < 0 || symbol->kind == kSymExternalProc; }

std::uint32_t SegmentOfKind(std::uint8_t kind) {
    switch (kind) {
        case kSymVar:
        case kSymClassVarStorage: return kSegBss;
        case kSymThreadVar: return kSegTls;
        case kSymTypedConst: return kSegData;
        default: return kSegText;
    }
}

void AllocObjBuffers() {
    if (!nameBuffer) nameBuffer = static_cast<std::uint8_t*>(MemAlloc(kNameBufferSize));
    if (!accumulator.fixupStart) accumulator.fixupStart = static_cast<std::uint8_t*>(MemAlloc(kFixupBufferSize));
    accumulator.data = nameBuffer;
    accumulator.fixupEnd = accumulator.fixupStart;
    accumulator.dataLength = 0;
    accumulator.segmentOffset = 0;
    nameBufferLength = 0;
}

void FreeObjBuffers() {
    if (nameBuffer) MemFree(nameBuffer);
    if (accumulator.fixupStart) MemFree(accumulator.fixupStart);
    nameBuffer = nullptr;
    accumulator = {};
    nameBufferLength = 0;
}

void StartObjData(std::uint32_t segment, const Symbol* symbol) {
    accumulator.segmentOffset = 0;
    accumulator.dataLength = 0;
    accumulator.segment = static_cast<std::int32_t>(segment);
    accumulator.fixupEnd = accumulator.fixupStart;
    if (symbol && symbol->kind != kSymResString && ObjAddress(symbol) < 0 &&
        static_cast<std::int64_t>(segment) != -ObjAddress(symbol))
        InternalError("W", kWCommunalSegment);
}

std::int32_t FlushObjData(std::FILE* stream) {
    Accumulator& a = accumulator;
    if (a.dataLength == 0) {
        if (a.fixupEnd != a.fixupStart) InternalError("W", kWFixupsWithoutData);
        return 0;
    }
    RecordBody data;
    data.Index(static_cast<std::uint32_t>(a.segment));
    bool wide = a.segmentOffset > 0xFFFF;
    if (wide)
        data.Dword(static_cast<std::uint32_t>(a.segmentOffset));
    else
        data.Word(static_cast<std::uint32_t>(a.segmentOffset));
    data.Raw(a.data, static_cast<std::size_t>(a.dataLength));
    std::int32_t size = WriteRecord(stream, wide ? kLEDATA32 : kLEDATA, data);
    if (a.fixupEnd != a.fixupStart) {
        RecordBody fixups;
        fixups.Raw(a.fixupStart, static_cast<std::size_t>(a.fixupEnd - a.fixupStart));
        size += WriteRecord(stream, kFIXUPP32, fixups);
    }
    a.segmentOffset += a.dataLength;
    a.dataLength = 0;
    a.fixupEnd = a.fixupStart;
    return size;
}

std::int32_t AppendObjData(std::FILE* stream, const void* bytes, std::int32_t count) {
    Accumulator& a = accumulator;
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    std::int32_t size = 0;
    while (count > 0) {
        std::int32_t room = kNameBufferSize - a.dataLength;
        std::int32_t n = count < room ? count : room;
        std::memcpy(a.data + a.dataLength, p, static_cast<std::size_t>(n));
        a.dataLength += n;
        p += n;
        count -= n;
        if (count > 0) size += FlushObjData(stream);
    }
    return size;
}

std::int32_t PadObjData(std::FILE* stream, std::uint32_t alignment) {
    static const std::uint8_t nops[8] = {0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90};
    std::int32_t size = 0;
    if (alignment <= 1) return 0;
    for (;;) {
        std::uint32_t at = static_cast<std::uint32_t>(accumulator.segmentOffset + accumulator.dataLength);
        std::uint32_t missing = (alignment - at % alignment) % alignment;
        if (missing == 0) return size;
        size += AppendObjData(stream, nops, static_cast<std::int32_t>(missing < 8 ? missing : 8));
    }
}

std::int32_t AddObjFixup(std::FILE* stream, std::uint8_t kind, Symbol* target, std::uint32_t value) {
    Accumulator& a = accumulator;
    std::int32_t size = 0;
    if (a.dataLength > kFlushBeforeFixup) size += FlushObjData(stream);
    bool pcRelative = kind == kFixPcRelative;
    std::uint32_t location = kind == kFixDebugAddress ? 11 : 9;
    RecordBody sub;
    if (IsObjExternal(target)) {
        std::int64_t index = ObjAddress(target);
        if (index <= 0) InternalError("W", kWExternalIndex);
        Locat(&sub, !pcRelative, location, static_cast<std::uint32_t>(a.dataLength));
        sub.Byte(kFixDataExternal);
        sub.Index(static_cast<std::uint32_t>(index));
    } else {
        std::int64_t address = ObjAddress(target);
        std::uint32_t segment;
        if (address < 0) {
            segment = static_cast<std::uint32_t>(-address);
        } else {
            value += static_cast<std::uint32_t>(address);
            segment = SegmentOfKind(target->kind);
        }
        if (pcRelative && static_cast<std::int32_t>(segment) == a.segment) {
            value -= static_cast<std::uint32_t>(a.segmentOffset + a.dataLength + 4);
        } else {
            Locat(&sub, !pcRelative, location, static_cast<std::uint32_t>(a.dataLength));
            sub.Byte(kFixDataSegment);
            sub.Index(segment);
        }
    }
    if (sub.Size() > 6) InternalError("W", kWSubrecordSize);
    std::memcpy(a.fixupEnd, sub.Bytes().data(), sub.Size());
    a.fixupEnd += sub.Size();
    std::uint8_t field[4];
    PutDword(field, value);
    return size + AppendObjData(stream, field, 4);
}

std::int32_t AddObjCommunalFixup(std::FILE* stream, std::uint32_t communal) {
    Accumulator& a = accumulator;
    if (communal < kVirtualSegment) InternalError("W", kWCommunalFixupIndex);
    std::int32_t size = 0;
    if (a.dataLength > kFlushBeforeFixup) size += FlushObjData(stream);
    RecordBody sub;
    Locat(&sub, true, 9, static_cast<std::uint32_t>(a.dataLength));
    sub.Byte(kFixDataSegment);
    sub.Index(communal);
    std::memcpy(a.fixupEnd, sub.Bytes().data(), sub.Size());
    a.fixupEnd += sub.Size();
    static const std::uint8_t zero[4] = {};
    return size + AppendObjData(stream, zero, 4);
}

void ResetObjLines() {
    lineLength = 0;
    lineFile = 0;
    lineOffset = 0;
}

std::int32_t FlushObjLines(std::FILE* stream) {
    if (lineLength == 0) return 0;
    RecordBody body;
    body.Byte(0);
    body.Index(static_cast<std::uint32_t>(accumulator.segment));
    body.Raw(lineEntries, static_cast<std::size_t>(lineLength));
    lineLength = 0;
    return WriteRecord(stream, kLINNUM32, body);
}

std::int32_t AddObjLine(std::FILE* stream, UnitRecord* unit, std::int32_t line, std::uint32_t codeOffset) {
    std::int32_t size = 0;
    if (line != 0) {
        const auto* chunks = static_cast<const CorrespondenceRecord*>(unit->emitted[kEmitCorrespondence].data);
        std::int32_t count = unit->emitted[kEmitCorrespondence].length / static_cast<std::int32_t>(sizeof *chunks);
        if (count > 0) {
            std::int64_t sum = 0;
            std::int32_t i = 0;
            for (; i < count; ++i) {
                if (sum + chunks[i].second >= static_cast<std::int64_t>(line) || i == count - 1) break;
                sum += chunks[i].second;
            }
            lineOffset = static_cast<std::int32_t>(chunks[i].first - sum - 1);
            std::int32_t file = chunks[i].third;
            if (file != lineFile) {
                size += FlushObjLines(stream);
                lineFile = file;
                size += WriteTheadr(stream, FileNameOfIndex(unit, file));
            }
        }
    }
    if (lineLength > kFlushLinesAbove) size += FlushObjLines(stream);
    std::uint32_t number = line != 0 ? static_cast<std::uint32_t>(line + lineOffset) : 0;
    std::uint8_t* entry = lineEntries + lineLength;
    entry[0] = static_cast<std::uint8_t>(number);
    entry[1] = static_cast<std::uint8_t>(number >> 8);
    PutDword(entry + 2, codeOffset);
    lineLength += 6;
    return size;
}

std::int32_t WriteObjFixupRecord(std::FILE* stream, const ObjFixupDescriptor& fixup) {
    static const std::uint8_t locations[7] = {0, 4, 1, 2, 3, 9, 11};
    static const std::uint8_t frameMethods[6] = {0, 0, 1, 2, 4, 5};
    if (fixup.recordOffset < fixup.baseOffset) InternalError("W", kWOffsetBelowBase);
    std::int32_t offset = fixup.recordOffset - fixup.baseOffset;
    if (offset >= 1024) InternalError("W", kWOffsetTooFar);
    if (fixup.targetMethod > 2) InternalError("W", kWTargetMethod);
    RecordBody body;
    Locat(&body, fixup.segmentRelative != 0, locations[fixup.location < 7 ? fixup.location : 5],
          static_cast<std::uint32_t>(offset));
    std::uint8_t frame = fixup.frame <= 5 ? fixup.frame : 5;
    body.Byte(static_cast<std::uint32_t>(frameMethods[frame]) << 4 | 0x04 | fixup.targetMethod);
    if (frame >= 1 && frame <= 3) {
        if (fixup.frameDatum >= 128) InternalError("W", kWFrameDatum);
        body.Byte(fixup.frameDatum);
    }
    body.Index(fixup.targetDatum);
    return WriteRecord(stream, kFIXUPP32, body);
}

}  // namespace omf
