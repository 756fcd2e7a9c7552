/*
 * Builds a module description by joining two views of one file: table rows come from the open
 * scope, while the names they index are looked up in the string heap of the kept mapping. describe
 * maps the file, reads its layout, opens the scope, loads the source files and then has
 * lmdDescribeTypes walk the rows, calling back into the scope for each method's lines. The scope
 * is closed before describe returns, so the reply keeps no pointer to table rows; its class names
 * point into the mapping. Any damage found in the tables discards the whole reply.
 */
#include "LMDModuleReader.h"

#include <string>
#include <unordered_map>

#include "DbkTrace.h"
#include "LMDImageLayout.h"
#include "StringPool.h"
#include "WMCPCntrlReply.h"

namespace {

constexpr uint32_t lmdTypeDefToken = 0x02000000, lmdMethodDefToken = 0x06000000;
// TypeDef columns: Flags, Name, Namespace, Extends, FieldList, MethodList; MethodDef's name is its
// fourth column; NestedClass rows hold the nested and the enclosing type.
constexpr uint32_t typeFlagsCol = 0, typeNameCol = 1, typeNamespaceCol = 2, typeMethodListCol = 5;
constexpr uint32_t methodNameCol = 3;
// Visibility below NestedPublic: a type at namespace level.
constexpr uint32_t visibilityMask = 7, firstNestedVisibility = 2;

bool lmdDamaged(const char* what) {
    if (dbkDebugEnabled) dbkOds("%s", what);
    return false;
}

// Reads a little-endian value of width bytes. Width may not exceed 4, or the shift would pass the
// 32 bits of the result.
uint32_t lmdReadWidth(const uint8_t* p, uint32_t width) {
    uint32_t v = 0;
    for (uint32_t i = 0; i < width; ++i) v |= uint32_t(p[i]) << (8 * i);
    return v;
}

// A table whose rows the walk reads: every column it reads lies inside the row stride.
bool lmdUsable(const LMDTable& t, uint32_t neededCols) {
    // An empty table passes without rows or columns, so code further on must test nRows before it
    // touches cols.
    if (t.nRows == 0) return true;
    if (!t.rows || t.cols.size() < neededCols || t.stride == 0) return false;
    for (uint32_t c = 0; c < neededCols; ++c) {
        const LMDColumn& col = t.cols[c];
        if (col.size == 0 || col.size > 4 || col.offset > t.stride || col.size > t.stride - col.offset) return false;
    }
    return true;
}

// Metadata rows count from 1: row 3 of a table with stride 14 starts at byte 28. Row 0 must not be
// passed, as the subtraction would wrap.
const uint8_t* lmdRow(const LMDTable& t, uint32_t row) { return t.rows + size_t(t.stride) * (row - 1); }

uint32_t lmdCell(const LMDTable& t, uint32_t row, uint32_t col) {
    return lmdReadWidth(lmdRow(t, row) + t.cols[col].offset, t.cols[col].size);
}

}  // namespace

bool lmdDescribeTypes(const std::vector<LMDTable>& tables, const char* strings, uint32_t stringsSize,
                      WMCModuleReply& reply, StringPool& pool, LMDScope* scope) {
    // Stands in for a table number past the end of the list. It is static because the lambda
    // returns a reference to it.
    static const LMDTable none;
    auto table = [&](uint32_t n) -> const LMDTable& { return n < tables.size() ? tables[n] : none; };
    const LMDTable& types = table(lmdTypeDefTable);
    const LMDTable& methods = table(lmdMethodDefTable);
    const LMDTable& nested = table(lmdNestedClassTable);
    if (!lmdUsable(types, typeMethodListCol + 1) || !lmdUsable(methods, methodNameCol + 1) || !lmdUsable(nested, 2))
        return lmdDamaged("table columns outside their rows");
    bool withMethods = table(lmdFieldTable).nRows > 0 || methods.nRows > 0;
    // The method list is the last column read, so its width is taken as the rest of the row:
    // stride 14 with the column at offset 12 gives 2.
    uint32_t methodListWidth = types.nRows ? types.stride - types.cols[typeMethodListCol].offset : 0;
    if (types.nRows && withMethods && methodListWidth != 2 && methodListWidth != 4)
        return lmdDamaged("!\"bad method RID\"");
    uint32_t methodNameWidth = methods.nRows ? methods.cols[methodNameCol].size : 0;
    if (methods.nRows && methodNameWidth != 2 && methodNameWidth != 4)
        return lmdDamaged("!\"invalid method name size\"");

    std::unordered_map<std::string, uint32_t> namespaceIndex;
    std::vector<const char*> namespaceNames;
    auto methodList = [&](uint32_t row) {
        return lmdReadWidth(lmdRow(types, row) + types.cols[typeMethodListCol].offset, methodListWidth);
    };
    for (uint32_t r = 1; r <= types.nRows; ++r) {
        uint32_t flags = lmdCell(types, r, typeFlagsCol);
        const char* name = lmdHeapString(strings, stringsSize, lmdCell(types, r, typeNameCol));
        const char* nameSpace = lmdHeapString(strings, stringsSize, lmdCell(types, r, typeNamespaceCol));
        if (!name || !nameSpace) return lmdDamaged("type name outside the string heap");
        WMCClassRec ci;
        // The table number sits in the top byte and the row below it: row 5 becomes 0x02000005.
        ci.token = lmdTypeDefToken | r;
        ci.name = name;
        // A class's methods are a run in reply.methods: w[2] is the zero-based index of the first
        // and w[3], raised once per method below, is their number.
        ci.w[2] = uint32_t(reply.methods.size());
        ci.w[4] = flags;
        if ((flags & visibilityMask) < firstNestedVisibility) {
            // Namespaces are numbered from 1 in the order they first appear: A, B, A gives 1, 2,
            // 1. Nested types get no number here.
            auto [it, added] = namespaceIndex.emplace(nameSpace, uint32_t(namespaceNames.size() + 1));
            if (added) namespaceNames.push_back(nameSpace);
            ci.w[0] = it->second;
        }
        if (withMethods) {
            uint32_t start = methodList(r);
            // A type's methods end where the next type's begin, and the last type's at the end of
            // the table. Starts of 1, 4, 4 with 6 methods give methods 1 to 3, none, and 4 to 6.
            uint32_t end = r < types.nRows ? methodList(r + 1) : methods.nRows + 1;
            // One past the last method is a valid start: it is how a type without methods at the
            // end of the table is written.
            if (start > methods.nRows + 1 || end > methods.nRows + 1) return lmdDamaged("method list past the methods");
            // withMethods can be true because of fields alone, so the method count is tested here
            // too. A start beyond the end gives an empty run.
            for (uint32_t m = start; methods.nRows && start != 0 && m < end; ++m) {
                uint32_t nameAt =
                    lmdReadWidth(lmdRow(methods, m) + methods.cols[methodNameCol].offset, methodNameWidth);
                const char* methodName = lmdHeapString(strings, stringsSize, nameAt);
                if (!methodName) return lmdDamaged("method name outside the string heap");
                WMCMethodRec rec;
                rec.w[0] = lmdMethodDefToken | m;
                // Set before the push, so this is the record's position in the reply counted from
                // 1.
                rec.w[1] = uint32_t(reply.methods.size() + 1);
                // Read as signed, -1 means no source file yet; methodLines replaces it when it
                // finds one.
                rec.w[2] = uint32_t(-1);
                if (scope) scope->methodLines(rec.w[0], rec);
                if (dbkDebugEnabled)
                    dbkOds("XX func %s(%s) nLines %d nStored %d", methodName, name, int(rec.entries.size() / 3),
                           int(rec.entries.size() / 3));
                // Pushed together with the record, so a method and its name share one index.
                reply.third.push_back(methodName);
                reply.methods.push_back(std::move(rec));
                ++ci.w[3];
            }
        }
        reply.classes.push_back(ci);
    }
    // Methods that no type's run covers are only traced; the description still counts as good.
    if (reply.methods.size() != methods.nRows && dbkDebugEnabled)
        dbkOds("(unsigned)(reply->nMethods) == mdTabs[6].nRows failed: %d methods of %d", int(reply.methods.size()),
               int(methods.nRows));

    if (nested.nRows && nested.stride != 4 && nested.stride != 8)
        return lmdDamaged("!\"invalid nested class table size\"");
    for (uint32_t r = 1; r <= nested.nRows; ++r) {
        // Both columns have the same width, so each is half the row: 2 bytes at stride 4, 4 bytes
        // at stride 8.
        uint32_t half = nested.stride / 2;
        uint32_t inner = lmdReadWidth(lmdRow(nested, r), half), outer = lmdReadWidth(lmdRow(nested, r) + half, half);
        if (inner == 0 || inner > reply.classes.size() || outer == 0 || outer > reply.classes.size())
            return lmdDamaged("nested class row past the types");
        // Every type row pushed one class in row order, so row n is classes[n - 1]. This needs the
        // finished class list, hence the separate pass.
        reply.classes[inner - 1].w[1] = lmdTypeDefToken | outer;
    }

    // Added in numbering order, so in a reply that began empty, number n in a class's w[0] is
    // namespaces[n - 1].
    for (const char* ns : namespaceNames) reply.namespaces.push_back(pool.addString(ns));
    return true;
}

// Only traces; the mappings themselves go when the maps member is destroyed after this body.
LMDModuleReader::~LMDModuleReader() {
    for (const auto& map : maps)
        if (dbkDebugEnabled) dbkOds("closing map handle 0x%x", unsigned(map->handle()));
}

// Paths are compared exactly, so two spellings of one file get two mappings. A failed open is not
// remembered and is tried again next time. The returned pointer stays good when the vector grows,
// since the vector holds only owning pointers.
const LMDFileMap* LMDModuleReader::mapFile(const std::string& path) {
    for (const auto& map : maps)
        if (map->path() == path) return map.get();
    std::unique_ptr<LMDFileMap> map = LMDFileMap::open(path);
    if (!map) return nullptr;
    maps.push_back(std::move(map));
    return maps.back().get();
}

// The caller owns the returned reply. The mapping is kept even when a later step fails.
WMCModuleReply* LMDModuleReader::describe(LMDScope* scope, const char* path, const char* symPath, StringPool& pool) {
    if (dbkDebugEnabled) dbkOds("localModInfo %s", path ? path : "");
    const LMDFileMap* map = path ? mapFile(path) : nullptr;
    if (!map) return nullptr;
    LMDImageLayout layout;
    if (!lmdReadImageLayout(map->data(), map->size(), layout)) return nullptr;
    if (!layout.strings) {
        // Names would point into the interface's heap, which goes with the scope.
        if (dbkDebugEnabled) dbkOds("no #Strings stream");
        return nullptr;
    }
    if (dbkDebugEnabled)
        dbkOds("mapped strTab 0x%x off 0x%x handle 0x%x", unsigned(uintptr_t(layout.strings)),
               unsigned(layout.stringsOffset), unsigned(map->handle()));
    if (!scope) {
        if (dbkDebugEnabled) dbkOds("no MD dispenser");
        return nullptr;
    }
    // A failed open is not followed by close, so open must release whatever it had acquired
    // itself.
    if (!scope->open(path)) return nullptr;
    std::vector<LMDTable> tables;
    const char* heap = nullptr;
    uint32_t heapSize = 0;
    if (!scope->describeTables(tables, heap, heapSize)) {
        scope->close();
        return nullptr;
    }
    const char* version = lmdHeapString(layout.strings, layout.stringsSize, 1);
    if (dbkDebugEnabled) {
        dbkOds("metadata version %s", version ? version : "");
        auto rows = [&](uint32_t n) { return n < tables.size() ? int(tables[n].nRows) : 0; };
        dbkOds("nTypes %d nfields %d nMethods %d strTab 0x%x strTabSize 0x%x", rows(lmdTypeDefTable),
               rows(lmdFieldTable), rows(lmdMethodDefTable), unsigned(uintptr_t(layout.strings)),
               unsigned(layout.stringsSize));
    }
    auto* reply = new WMCModuleReply;
    // Must run before the types are walked: methodLines needs the symbol reader and document list
    // set up here. A false result only means no symbols, and the classes are still described.
    reply->symsPresent = scope->sourceFiles(path, symPath ? symPath : "", *reply, pool);
    reply->name = pool.addString(path);
    bool described = lmdDescribeTypes(tables, layout.strings, layout.stringsSize, *reply, pool, scope);
    // The rows in tables belong to the scope, so it can be closed only after the walk.
    scope->close();
    if (!described) {
        delete reply;
        return nullptr;
    }
    return reply;
}
