// The lines of a recalled body renumbered for the current unit: the statements' lines are gathered
// into ranges of one file that keep one distance between unit line and file line, the ranges of a
// file share one block of new lines, one correspondence entry per block is emitted, and every
// gathered field moves by its range's new distance.

#include "recalled_body_lines.h"

#include <cstring>

#include "body_decoder.h"
#include "dependency_files.h"
#include "dir_search.h"
#include "file_names.h"
#include "line_correspondence.h"
#include "line_translation.h"
#include "memory.h"
#include "portable_bodies.h"
#include "scanner_services.h"
#include "scanner_state.h"
#include "symbol_table.h"
#include "tree_nodes.h"
#include "unit.h"

namespace {

// Lines are gathered first and changed last. DecodeResolveLineNumberInfo sends each statement's
// line through HandleLine, which translates it to a file and file line and keeps a pointer to the
// field in a LineRange. BuildLRFileTab then merges the ranges into blocks, the blocks take new
// lines from scannerState, and the closing loop adds one delta per range through the kept
// pointers. The order is fixed: blocks need the final bounds of their ranges, and deltas need the
// blocks' first new lines.
constexpr std::uint8_t kRblNoLineMark = 0x10;
constexpr std::uint32_t kRblLastUntaggedLineVersion = 9;
constexpr std::int32_t kRblFirstCapacity = 10;
constexpr std::int32_t kRblUnset = -1;

// Capacities run 10, 20, 40 and so on; zero needs its own case because doubling it would never
// grow.
std::int32_t Grown(std::int32_t capacity) { return capacity == 0 ? kRblFirstCapacity : capacity * 2; }

// The old array is freed, so references into it go stale. The bytewise copy suits only trivially
// copyable elements, as ranges, blocks and field pointers are.
template <typename T>
T* Resized(T* items, std::int32_t count, std::int32_t capacity) {
    auto* fresh = static_cast<T*>(MemAlloc(sizeof(T) * static_cast<std::size_t>(capacity)));
    if (items) {
        std::memcpy(fresh, items, sizeof(T) * static_cast<std::size_t>(count));
        MemFree(items);
    }
    return fresh;
}

std::int32_t NewBlock(LineRangeTable* table, const LineRange& range) {
    if (table->blockCount == table->blockCapacity) {
        // Exactly as many as there can be for a few ranges; grown otherwise.
        std::int32_t capacity =
            table->count <= 9 && table->blockCapacity == 0 ? table->count : Grown(table->blockCapacity);
        table->blocks = Resized(table->blocks, table->blockCount, capacity);
        table->blockCapacity = capacity;
    }
    LineFileBlock& b = table->blocks[table->blockCount];
    b.lowFileLine = range.lowFileLine;
    b.highFileLine = range.highFileLine;
    b.firstNewLine = -1;
    b.fileIndex = range.fileIndex;
    return table->blockCount++;
}

// Zero means no line and stays zero. HandleLine's result is dropped, so a field it cannot place
// keeps the declaring unit's number.
void Record(UnitRecord* unit, LineRangeTable* table, std::int32_t* field) {
    if (field && *field != 0) HandleLine(unit, table, field);
}

}  // namespace

std::int32_t AddLineRange(LineRangeTable* table, std::int32_t fileIndex) {
    if (table->count == table->capacity) {
        std::int32_t capacity = Grown(table->capacity);
        table->ranges = Resized(table->ranges, table->count, capacity);
        table->capacity = capacity;
    }
    LineRange& r = table->ranges[table->count];
    // The bounds stay unset until HandleLine fills them right after, before FindLineRange next
    // derives a distance from them.
    r = LineRange{fileIndex, kRblUnset, kRblUnset, kRblUnset, nullptr, 0, 0, -1};
    return table->count++;
}

std::int32_t FindLineRange(const LineRangeTable* table, std::int32_t fileIndex, std::int32_t distance) {
    for (std::int32_t i = 0; i < table->count; ++i) {
        const LineRange& r = table->ranges[i];
        if (r.fileIndex == fileIndex && r.lowUnitLine - r.lowFileLine == distance) return i;
    }
    return -1;
}

// Keeps the address, not the value, so the field must stay in place until it is patched.
// Duplicates are not detected: a field added twice is moved twice.
void AddLineFixup(LineRange* range, std::int32_t* field) {
    if (range->fixupCount == range->fixupCapacity) {
        std::int32_t capacity = Grown(range->fixupCapacity);
        range->fixups = Resized(range->fixups, range->fixupCount, capacity);
        range->fixupCapacity = capacity;
    }
    range->fixups[range->fixupCount++] = field;
}

// Runs once all lines are gathered. Ranges 2 to 4 and 10 to 12 of one file give the block 2 to 12,
// so the gap between them takes up new lines too.
void BuildLRFileTab(LineRangeTable* table) {
    for (std::int32_t i = 0; i < table->count; ++i) {
        LineRange& r = table->ranges[i];
        std::int32_t b = 0;
        while (b < table->blockCount && table->blocks[b].fileIndex != r.fileIndex) ++b;
        if (b == table->blockCount) {
            r.block = NewBlock(table, r);
            continue;
        }
        LineFileBlock& block = table->blocks[b];
        if (r.lowFileLine < block.lowFileLine) block.lowFileLine = r.lowFileLine;
        if (r.highFileLine > block.highFileLine) block.highFileLine = r.highFileLine;
        r.block = b;
    }
}

void FreeLineRangeTable(LineRangeTable* table) {
    for (std::int32_t i = 0; i < table->count; ++i) MemFree(table->ranges[i].fixups);
    MemFree(table->ranges);
    MemFree(table->blocks);
    *table = LineRangeTable{};
}

std::uint32_t SearchRecalledFile(int kind, const char* name, char* out) {
    // Climbs to the outermost scanner state, so the directory is the main source's even while an
    // include file is being read.
    const ScannerState* mainSource = &scannerState;
    while (mainSource->outer) mainSource = mainSource->outer;
    char dir[kFnMax];
    FnSepDir(mainSource->fileName, dir);
    out[0] = 0;
    return GetTimeStamp(dir, kind, name, out);
}

std::int32_t HandleSourceFile(const char* name) {
    if (!name || !*name) return -1;
    UnitRecord* unit = symtabState.curUnit;
    if (!unit) return -1;
    // Looking through the list first gives later bodies from the same file the same index, and the
    // file is searched for only when it is new.
    for (const DepFile* d = unit->depFiles; d; d = d->next)
        if ((d->kind == kDepSource || d->kind == kDepSourceOnDemand) && FnCompare(d->name, name) == 0) return d->index;
    char found[kFnMax];
    std::uint32_t stamp = SearchRecalledFile(3, name, found);
    // Listed by the name the declaring unit knows it by, so that later bodies from there find it.
    return AttachDepFile(kDepSourceOnDemand, stamp, name);
}

int HandleLine(UnitRecord* declaringUnit, LineRangeTable* table, std::int32_t* field) {
    std::int32_t line = *field;
    std::int32_t file = 0;
    std::int32_t fileLine = TranslateLineWithIndex(declaringUnit, line, &file);
    if (fileLine < 0) return -1;
    // The declaring unit's file index means nothing in the current unit, so the file is carried
    // over by name.
    std::int32_t index = HandleSourceFile(FileNameOfIndex(declaringUnit, file));
    if (index < 0) return -1;
    std::int32_t at = FindLineRange(table, index, line - fileLine);
    if (at < 0) at = AddLineRange(table, index);
    // The reference is taken only now because AddLineRange may have moved the array.
    LineRange& r = table->ranges[at];
    if (r.lowFileLine == kRblUnset || fileLine < r.lowFileLine) r.lowFileLine = fileLine;
    if (r.highFileLine == kRblUnset || fileLine > r.highFileLine) r.highFileLine = fileLine;
    if (r.lowUnitLine == kRblUnset || line < r.lowUnitLine) r.lowUnitLine = line;
    AddLineFixup(&r, field);
    return 0;
}

void DecodeGenLineStretch() {
    if (scannerState.line > scannerState.lineAtBase) GenLineStretch();
}

void DecodeResolveLineNumberInfo(DecodeContext* ctx, UnitRecord* declaringUnit, std::int32_t* firstLine,
                                 std::int32_t* lastLine) {
    PortableBody* body = ctx->body;
    // 1.
    if (!declaringUnit || declaringUnit == symtabState.curUnit || body->lineCount == 0 || !body->lines) return;
    // 2.
    LineRangeTable table{};
    Record(declaringUnit, &table, firstLine);
    Record(declaringUnit, &table, lastLine);
    // Bodies up to version 9 have their statements renumbered whatever the mark bit holds; from
    // version 10 on, a node with the bit keeps its line.
    const bool untagged = body->version <= kRblLastUntaggedLineVersion;
    for (std::uint32_t i = 1; i < body->nodeCount; ++i) {
        Node* n = ctx->nodeSlots[i];
        if (!n || IsSymbolLeaf(n) || !(gNodeInfo[n->kind].flags & kKindStatement)) continue;
        if (!untagged && (n->nodeFlags & kRblNoLineMark)) continue;
        Record(declaringUnit, &table, &n->line);
        // The for statement's first operand carries a line of its own, which moves along with the
        // statement's.
        if (n->kind == kNodeFor && n->op1 && !IsSymbolLeaf(n->op1)) Record(declaringUnit, &table, &n->op1->line);
    }
    // 3. and 4.
    if (table.count > 0) DecodeGenLineStretch();
    // 5.
    BuildLRFileTab(&table);
    // 6.
    for (std::int32_t b = 0; b < table.blockCount; ++b) {
        LineFileBlock& block = table.blocks[b];
        std::int32_t length = block.highFileLine - block.lowFileLine + 1;
        // Blocks are laid end to end: with lineAtBase at 100, blocks of 3 and 2 lines start at 100
        // and 103 and leave it at 105. The scanner line is set back to the base here, which is why
        // a pending stretch is emitted beforehand.
        block.firstNewLine = scannerState.lineAtBase;
        scannerState.line = block.firstNewLine;
        GenCorrEntry(block.lowFileLine, length, block.fileIndex);
        scannerState.line += length;
        scannerState.lineAtBase += length;
    }
    // 7.
    for (std::int32_t i = 0; i < table.count; ++i) {
        const LineRange& r = table.ranges[i];
        const LineFileBlock& block = table.blocks[r.block];
        std::int32_t delta = block.firstNewLine + r.lowFileLine - block.lowFileLine - r.lowUnitLine;
        for (std::int32_t f = 0; f < r.fixupCount; ++f) *r.fixups[f] += delta;
    }
    // 8.
    FreeLineRangeTable(&table);
}
