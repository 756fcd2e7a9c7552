#include "debug_block.h"

#include <cstring>

#include "debug_names.h"
#include "debug_symbol_records.h"
#include "debug_type_table.h"
#include "linker_output.h"

DebugSegments debugSegments = {1, 1, 2, 3};

namespace {

struct DbgDirectoryEntry {
    std::uint16_t kind;
    std::uint16_t module;
    std::uint32_t offset;
    std::uint32_t size;
};

void DbgWrite(const DebugBytes& bytes) {
    if (bytes.Size()) WriteCode(bytes.Data().data(), bytes.Size());
}

void DbgRewrite32(std::uint32_t at, std::uint32_t value) {
    std::uint32_t end = CurFilePos();
    DebugBytes b;
    b.U32(value);
    SeekTo(at);
    DbgWrite(b);
    SeekTo(end);
}

std::uint32_t DbgWriteModule(const DebugUnitSource& unit, const DebugBases& bases) {
    const std::uint32_t base[kDbgSectionCount] = {bases.code, bases.initCode, bases.data, bases.bss};
    const std::uint16_t segment[kDbgSectionCount] = {debugSegments.code, debugSegments.initCode, debugSegments.data,
                                                     debugSegments.bss};
    DebugBytes m;
    std::uint16_t n = 0;
    for (int s = 0; s < kDbgSectionCount; ++s) n = static_cast<std::uint16_t>(n + (unit.size[s] > 0 ? 1 : 0));
    m.U16(0);
    m.U16(0);
    m.U16(n);
    m.U16(kDbgModuleStyle);
    m.U32(GenName(unit.name.c_str()));
    m.Zeros(16);
    for (int s = 0; s < kDbgSectionCount; ++s) {
        if (unit.size[s] == 0) continue;
        m.U16(segment[s]);
        m.U16(s == kDbgText || s == kDbgInitText ? 1 : 0);
        m.U32(unit.start[s] - base[s]);
        m.U32(unit.size[s]);
    }
    DbgWrite(m);
    return m.Size();
}

}  // namespace

DebugSegments DebugSegmentNumbers(bool hasInitCode, bool hasData) {
    DebugSegments s;
    s.code = 1;
    s.initCode = hasInitCode ? 2 : 1;
    s.data = hasInitCode ? 3 : 2;
    s.bss = static_cast<std::uint16_t>(2 + (hasInitCode ? 1 : 0) + (hasData ? 1 : 0));
    return s;
}

std::uint32_t WriteLineSubsection(const std::vector<DebugLineRange>& ranges) {
    // Groups in the order of their first range; each group's ranges in their own order.
    std::vector<std::vector<const DebugLineRange*>> groups;
    for (const DebugLineRange& r : ranges) {
        std::vector<const DebugLineRange*>* group = nullptr;
        for (auto& g : groups)
            if (g.front()->fileName == r.fileName && g.front()->segment == r.segment) group = &g;
        if (group)
            group->push_back(&r);
        else
            groups.push_back({&r});
    }
    std::vector<const DebugLineRange*> ordered;
    for (const auto& g : groups) ordered.insert(ordered.end(), g.begin(), g.end());
    auto g = static_cast<std::uint32_t>(groups.size());
    auto r = static_cast<std::uint32_t>(ordered.size());
    auto first = [](const DebugLineRange* range) { return range->entries.empty() ? 0 : range->entries.front().first; };
    auto last = [](const DebugLineRange* range) { return range->entries.empty() ? 0 : range->entries.back().first; };

    DebugBytes out(0, false);
    out.U16(static_cast<std::uint16_t>(g));
    out.U16(static_cast<std::uint16_t>(r));
    std::uint32_t block = 4 + 4 * g + 10 * r;
    for (const auto& group : groups) {
        out.U32(block);
        block += 12 * static_cast<std::uint32_t>(group.size()) + 8;
    }
    for (const DebugLineRange* range : ordered) {
        out.U32(first(range));
        out.U32(last(range));
    }
    for (const DebugLineRange* range : ordered) out.U16(range->segment);
    std::uint32_t lines = block;  // the first line block follows every file block
    for (const auto& group : groups) {
        out.U16(static_cast<std::uint16_t>(group.size()));
        out.U16(0);
        out.U32(group.front()->fileName);
        for (const DebugLineRange* range : group) {
            out.U32(lines);
            lines += 6 * static_cast<std::uint32_t>(range->entries.size()) + 4;
        }
        for (const DebugLineRange* range : group) {
            out.U32(first(range));
            out.U32(last(range));
        }
    }
    for (const DebugLineRange* range : ordered) {
        out.U16(range->segment);
        out.U16(static_cast<std::uint16_t>(range->entries.size()));
        for (const auto& e : range->entries) out.U32(e.first);
        for (const auto& e : range->entries) out.U16(e.second);
    }
    DbgWrite(out);
    return out.Size();
}

std::uint32_t DebugFirstSymbolOffset(bool searchRecord) {
    if (!searchRecord) return 4;
    return 4 + (kDebugRecordsPacked ? 20 : 22);
}

std::uint32_t WriteSymbolsSubsection(const DebugSymbolsContent& c) {
    std::vector<std::uint8_t> bytes = SymbolsSubsectionBytes(c);
    if (!bytes.empty()) WriteCode(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    return static_cast<std::uint32_t>(bytes.size());
}

std::vector<std::uint8_t> SymbolsSubsectionBytes(const DebugSymbolsContent& c) {
    DebugBytes head;
    head.U32(1);
    std::uint32_t first = DebugFirstSymbolOffset(c.searchRecord);
    if (c.searchRecord) {
        std::uint32_t at = head.Begin(kDbgSymSearch);
        head.U32(first);
        head.U16(debugSegments.code);
        head.U16(c.routinesWithLines);
        head.U16(static_cast<std::uint16_t>(c.unitLevel.Size() / 24));
        head.Gap();
        head.U32(first + c.procedures.Size());
        head.U16(0);
        head.End(at);
    }
    DebugBytes tail(first + c.procedures.Size() + c.unitLevel.Size());
    if (!c.uses.empty()) PutUses(tail, c.uses);
    PutCompile(tail);
    PutNamespace(tail, c.unitName, c.uses);
    PutUsing(tail, c.unitName, c.usingNames);
    std::vector<std::uint8_t> bytes = head.Data();
    for (const DebugBytes* part : {&c.procedures, &c.unitLevel, static_cast<const DebugBytes*>(&tail)})
        bytes.insert(bytes.end(), part->Data().begin(), part->Data().end());
    return bytes;
}

std::uint32_t WriteGlobalSymbolsSubsection(const DebugBytes& records, std::uint32_t count) {
    DebugBytes head;
    head.U16(0);
    head.U16(0);
    head.U32(records.Size());
    head.U32(0);
    head.U32(0);
    head.U32(0);
    head.U32(count);
    head.U32(count);
    head.U32(0);
    DbgWrite(head);
    DbgWrite(records);
    return head.Size() + records.Size();
}

std::uint32_t WriteDebugInfo(const DebugBlockSource& source, std::uint32_t codeBase, std::uint32_t initCodeBase,
                             std::uint32_t dataBase, std::uint32_t bssBase, std::uint32_t sectionRva,
                             std::uint32_t fileOffset) {
    const DebugBases bases = {codeBase, initCodeBase, dataBase, bssBase};
    bool inImage = sectionRva != 0 || fileOffset != 0;
    std::uint32_t entryAt = CurFilePos();
    if (inImage) ZeroFill(kDbgImagePrefix);
    InitNamePool();
    InitTypeTab();
    debugSegments = DebugSegmentNumbers(initCodeBase != 0, dataBase != 0);

    std::uint32_t start = CurFilePos();
    WriteCode(kDbgSignature, 4);
    DebugBytes zero;
    zero.U32(0);
    DbgWrite(zero);
    std::vector<DbgDirectoryEntry> directory;
    auto here = [start] { return CurFilePos() - start; };

    std::uint16_t module = 0;
    for (const DebugUnitSource& unit : source.units) {
        if (unit.package) continue;
        ++module;
        std::uint32_t at = here();
        DbgWriteModule(unit, bases);
        directory.push_back({kDbgSubsectionModule, module, at, kDbgModuleDirectorySize});
    }
    module = 0;
    for (const DebugUnitSource& unit : source.units) {
        if (unit.package) continue;
        ++module;
        if (unit.writeLines) {
            std::uint32_t at = here();
            directory.push_back({kDbgSubsectionLines, module, at, unit.writeLines(bases)});
        }
        std::uint32_t at = here();
        std::uint32_t size;
        if (unit.writeSymbols) {
            size = unit.writeSymbols(bases);
        } else {
            // A unit with nothing to list still has its signature, compile and namespace records.
            DebugSymbolsContent empty;
            empty.unitName = GenUnitName(unit.name.c_str());
            size = WriteSymbolsSubsection(empty);
        }
        directory.push_back({kDbgSubsectionSymbols, module, at, size});
    }
    std::uint32_t at = here();
    std::uint32_t size =
        source.writeGlobalSymbols ? source.writeGlobalSymbols(bases) : WriteGlobalSymbolsSubsection(DebugBytes(), 0);
    directory.push_back({kDbgSubsectionGlobalSymbols, 0, at, size});
    at = here();
    directory.push_back({kDbgSubsectionGlobalTypes, 0, at, WriteTypes()});
    at = here();
    directory.push_back({kDbgSubsectionNames, 0, at, WriteNames()});

    std::uint32_t directoryAt = here();
    DebugBytes d;
    d.U16(16);
    d.U16(12);
    d.U32(static_cast<std::uint32_t>(directory.size()));
    d.U32(0);
    d.U32(0);
    for (const DbgDirectoryEntry& e : directory) {
        d.U16(e.kind);
        d.U16(e.module);
        d.U32(e.offset);
        d.U32(e.size);
    }
    DbgWrite(d);
    WriteCode(kDbgSignature, 4);
    std::uint32_t length = here() + 4;
    DebugBytes total;
    total.U32(length);
    DbgWrite(total);
    DbgRewrite32(start + 4, directoryAt);
    if (inImage) {
        DebugBytes entry;
        entry.U32(0);  // characteristics
        entry.U32(0);  // time stamp
        entry.U16(0);  // versions
        entry.U16(0);
        entry.U32(0);       // type
        entry.U32(length);  // size of the data
        entry.U32(sectionRva + kDbgImagePrefix);
        entry.U32(fileOffset + kDbgImagePrefix);
        std::uint32_t end = CurFilePos();
        SeekTo(entryAt);
        DbgWrite(entry);
        SeekTo(end);
    }
    ShutdownTypeTab();
    ShutdownNamePool();
    return length + kDbgImagePrefix;
}
