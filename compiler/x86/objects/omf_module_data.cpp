// The bytes of an object module: code and data with their fixups, the communals' contents, line
// numbers, initialization tables and the module's end.

#include <algorithm>
#include <cstring>

#include "constant_values.h"
#include "diagnostics.h"
#include "memory.h"
#include "multibyte_text.h"
#include "omf_data.h"
#include "omf_module_state.h"
#include "omf_records.h"
#include "symbol.h"
#include "type_records.h"
#include "unit.h"
#include "unit_code_tables.h"

namespace omf {

namespace {

constexpr std::uint8_t kFixRefOnly = 20;

struct PlacedFixup {
    std::uint32_t at;
    std::uint8_t kind;
    Symbol* target;
};

std::vector<PlacedFixup> UnitFixups(const UnitRecord* unit) {
    std::vector<PlacedFixup> out;
    const auto* f = static_cast<const FixupRecord*>(unit->emitted[kEmitFixups].data);
    std::int32_t n = unit->emitted[kEmitFixups].length / static_cast<std::int32_t>(sizeof(FixupRecord));
    std::uint32_t at = 0;
    for (std::int32_t i = 0; i < n; ++i) {
        at += f[i].deltaAndKind & 0xFFFFFF;
        std::uint8_t kind = static_cast<std::uint8_t>(f[i].deltaAndKind >> 24);
        if (kind > 2) out.push_back({at, kind, f[i].target});
    }
    std::stable_sort(out.begin(), out.end(), [](const PlacedFixup& a, const PlacedFixup& b) { return a.at < b.at; });
    return out;
}

bool AcceptedKind(std::uint8_t kind) {
    return kind == 4 || kind == 5 || kind == 6 || kind == 23 || kind == 8 || kind == 18 || kind == 21;
}

// The block's bytes with each of its fixups.
std::int32_t WriteBlock(std::FILE* stream, const ModuleBlock& block, const std::vector<PlacedFixup>& fixups) {
    const auto* image = static_cast<const std::uint8_t*>(moduleState.unit->emitted[kEmitCode].data);
    std::uint32_t at = block.codeOffset;
    std::uint32_t end = block.codeOffset + block.size;
    std::int32_t size = 0;
    auto first = std::lower_bound(fixups.begin(), fixups.end(), at,
                                  [](const PlacedFixup& f, std::uint32_t v) { return f.at < v; });
    for (auto f = first; f != fixups.end() && f->at < end; ++f) {
        if (f->kind == kFixRefOnly) continue;
        if (!AcceptedKind(f->kind)) InternalError("W", kWDataKind);
        if (f->at < at) InternalError("W", 5242);
        size += AppendObjData(stream, image + at, static_cast<std::int32_t>(f->at - at));
        std::uint32_t value;
        std::memcpy(&value, image + f->at, 4);
        size += AddObjFixup(stream, f->kind, f->target, value);
        at = f->at + 4;
    }
    if (end > at) size += AppendObjData(stream, image + at, static_cast<std::int32_t>(end - at));
    return size;
}

// A resource string: its module's instance (the fixup at its start), then its text's communal,
// which holds the text in UTF-8 with its terminating zero.
std::int32_t WriteResourceString(std::FILE* stream, const ModuleBlock& block, std::uint32_t communal,
                                 const std::vector<PlacedFixup>& fixups) {
    auto first = std::lower_bound(fixups.begin(), fixups.end(), block.codeOffset,
                                  [](const PlacedFixup& f, std::uint32_t v) { return f.at < v; });
    if (first == fixups.end() || first->at != block.codeOffset || (first->kind != 4 && first->kind != 14))
        InternalError("W", kWResStringFixup);
    const auto* image = static_cast<const std::uint8_t*>(moduleState.unit->emitted[kEmitCode].data);
    std::uint32_t value;
    std::memcpy(&value, image + first->at, 4);
    std::int32_t size = AddObjFixup(stream, 4, first->target, value);
    size += AddObjCommunalFixup(stream, communal + 1);
    size += FlushObjData(stream);
    std::string text = ResourceStringText(block.symbol);
    StartObjData(communal + 1, nullptr);
    size += AppendObjData(stream, text.c_str(), static_cast<std::int32_t>(text.size() + 1));
    return size + FlushObjData(stream);
}

std::uint32_t BlockSegment(const ModuleBlock& block) {
    std::int64_t address = ObjAddress(block.symbol);
    if (address < 0) return static_cast<std::uint32_t>(-address);
    return block.symbol->kind == kSymTypedConst ? kSegData : kSegText;
}

std::int32_t WriteInitExitEntry(std::FILE* stream, std::uint32_t segment, Symbol* symbol) {
    ModuleState& m = moduleState;
    std::int32_t* offset = segment == kSegInit ? &m.initOffset : &m.exitOffset;
    RecordBody data;
    data.Index(segment);
    data.Word(static_cast<std::uint32_t>(*offset));
    data.Byte(0x00);
    data.Byte(0);  // the unit's initialization priority
    data.Dword(0);
    *offset += 6;
    std::int32_t size = WriteRecord(stream, kLEDATA, data);
    ObjFixupDescriptor fixup{1, 5, 0, 5, 2, 0, 0, static_cast<std::uint32_t>(-ObjAddress(symbol))};
    return size + WriteObjFixupRecord(stream, fixup);
}

}  // namespace

Symbol* UnitInitRoutine(const UnitRecord* unit) {
    if (!unit->unitSym) return nullptr;
    for (const ModuleBlock& b : moduleState.list)
        if (b.symbol->kind == kSymProc && b.symbol->level == 0 && std::strcmp(b.symbol->name, unit->unitSym->name) == 0)
            return b.symbol;
    return nullptr;
}

Symbol* UnitFinalizationRoutine() {
    for (const ModuleBlock& b : moduleState.list)
        if (b.symbol->kind == kSymProc && b.symbol->level == 0 && std::strcmp(b.symbol->name, "Finalization") == 0)
            return b.symbol;
    return nullptr;
}

std::string ResourceStringText(const Symbol* resString) {
    const Symbol* text = nullptr;
    for (const auto& [string, constant] : moduleState.resStringTexts)
        if (string == resString) text = constant;
    if (!text || text->kind != kSymConst) InternalError("W", kWResStringText);
    const void* value = reinterpret_cast<const void*>(static_cast<std::uintptr_t>(text->value));
    if (!value) return "";
    std::uint8_t form = text->type ? text->type->form : 0;
    std::int32_t length = 0;
    char* utf8 = nullptr;
    if (form == kFormUnicodeString) {
        const auto* v = static_cast<const UnicodeStringVal*>(value);
        utf8 = WideStrToUtf8Str(&MemAllocator, v->text, static_cast<std::int32_t>(v->length), &length);
    } else if (form == kFormWideString) {
        const auto* v = static_cast<const WideStringVal*>(value);
        utf8 = WideStrToUtf8Str(&MemAllocator, v->text, static_cast<std::int32_t>(v->length), &length);
    } else if (form == kFormAnsiString) {
        const auto* v = static_cast<const AnsiStringVal*>(value);
        utf8 = LStrToUtf8Str(&MemAllocator, v->codePage, v->text, static_cast<std::int32_t>(v->length), &length);
    } else {
        InternalError("W", kWResStringTextKind);
    }
    std::string out = utf8 ? std::string(utf8, static_cast<std::size_t>(length)) : std::string();
    if (utf8) MemFree(utf8);
    return out;
}

std::int32_t WriteObjLineNumbers(std::FILE* stream, const ModuleBlock& block, std::uint32_t segment,
                                 std::uint32_t segmentOffset) {
    ModuleState& m = moduleState;
    if (!m.debug || block.symbol->kind != kSymProc) return 0;
    const DebugProcLines* lines = nullptr;
    for (const DebugProcLines& p : m.debugInfo.procLines)
        if (p.routine == block.symbol) lines = &p;
    if (!lines || lines->firstPair >= lines->endPair) return 0;
    if (lines->endPair > m.debugInfo.lineOffsets.size()) InternalError("W", kWLineRoutine);
    accumulator.segment = static_cast<std::int32_t>(segment);
    std::int32_t size = 0;
    for (std::uint32_t p = lines->firstPair; p < lines->endPair; ++p)
        size += AddObjLine(stream, m.unit, m.debugInfo.lineNumbers[p],
                           segmentOffset + m.debugInfo.lineOffsets[p] - block.codeOffset);
    size += AddObjLine(stream, m.unit, 0,
                       segmentOffset + m.debugInfo.lineOffsets[lines->firstPair] - block.codeOffset + block.size);
    return size + FlushObjLines(stream);
}

std::int32_t WriteObjSegmentData(std::FILE* stream, std::uint32_t segment) {
    ModuleState& m = moduleState;
    std::vector<PlacedFixup> fixups = UnitFixups(m.unit);
    std::int32_t size = 0;
    if (segment != kVirtualSegment) {
        StartObjData(segment, nullptr);
        std::vector<std::pair<const ModuleBlock*, std::uint32_t>> routines;
        for (std::size_t i : m.codeOrder) {
            const ModuleBlock& block = m.list[i];
            if (IsObjExternal(block.symbol) || BlockSegment(block) != segment) continue;
            size += PadObjData(stream, 1u << (block.alignCode & 0x0F));
            routines.push_back(
                {&block, static_cast<std::uint32_t>(accumulator.segmentOffset + accumulator.dataLength)});
            size += WriteBlock(stream, block, fixups);
        }
        size += FlushObjData(stream);
        for (const auto& [block, offset] : routines) size += WriteObjLineNumbers(stream, *block, segment, offset);
        return size;
    }
    for (std::size_t i : m.codeOrder) {
        const ModuleBlock& block = m.list[i];
        if (IsObjExternal(block.symbol) || ObjAddress(block.symbol) >= 0) continue;
        std::uint32_t communal = BlockSegment(block);
        StartObjData(communal, block.symbol);
        if (block.symbol->kind == kSymResString) {
            size += WriteResourceString(stream, block, communal, fixups);
            continue;
        }
        size += WriteBlock(stream, block, fixups);
        size += FlushObjData(stream);
        size += WriteObjLineNumbers(stream, block, communal, 0);
    }
    return size;
}

std::int32_t WriteObjInitTables(std::FILE* stream) {
    ModuleState& m = moduleState;
    UnitRecord* unit = m.unit;
    std::int32_t size = 0;
    for (std::int32_t pair = 0; pair < m.classPairs; ++pair)
        size += WriteInitExitEntry(stream, kSegInit, m.classInits[static_cast<std::size_t>(2 * pair)]);
    if (m.unitEntries) {
        Symbol* init = UnitInitRoutine(unit);
        if (ObjAddress(init) >= 0) InternalError("W", kWInitNotCommunal);
        size += WriteInitExitEntry(stream, kSegInit, init);
        Symbol* finalization = UnitFinalizationRoutine();
        if (ObjAddress(finalization) >= 0) InternalError("W", kWFinalizationNotCommunal);
        size += WriteInitExitEntry(stream, kSegExit, finalization);
    }
    for (std::int32_t pair = m.classPairs - 1; pair >= 0; --pair)
        size += WriteInitExitEntry(stream, kSegExit, m.classInits[static_cast<std::size_t>(2 * pair + 1)]);
    return size;
}

std::int32_t WriteObjModEnd(std::FILE* stream) {
    Symbol* start = UnitInitRoutine(moduleState.unit);
    RecordBody body;
    if (!start || (start->flags & kPublic)) {
        body.Byte(0x00);
    } else {
        body.Byte(0xC1);
        std::int64_t address = ObjAddress(start);
        if (address < 0) {
            body.Byte(0x00);
            body.Byte(1);
            body.TwoByteIndex(static_cast<std::uint32_t>(-address));
            body.Dword(0);
        } else {
            body.Byte(0x10);
            body.Byte(1);
            body.Byte(1);
            body.Dword(static_cast<std::uint32_t>(address));
        }
    }
    return WriteRecord(stream, kMODEND32, body);
}

}  // namespace omf
