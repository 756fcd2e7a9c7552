// The DLLs and imports of every unit collected in two levels of hash maps, then laid out DLL by DLL
// in the maps' iteration order.

#include "import_table.h"

#include <cstring>
#include <vector>

#include "hash_map.h"
#include "import_names.h"
#include "memory.h"
#include "name_hash.h"
#include "options.h"
#include "pe_headers.h"
#include "symbol.h"
#include "unit.h"
#include "unit_list.h"

std::uint8_t* importBuf = nullptr;
std::uint32_t importSize = 0;
std::uint32_t importAddressRVA = 0;
std::uint32_t importAddressSize = 0;

namespace {
namespace import_layout {

#ifdef QX_TARGET_X86
constexpr std::uint32_t kSlot = 4;
constexpr std::uint32_t kDirectoryRound = 1;
#else
constexpr std::uint32_t kSlot = 8;
// The slots that follow the directory are 8 bytes, so it ends on a multiple of 8: with two DLLs, 3
// * 20 = 60 becomes 64.
constexpr std::uint32_t kDirectoryRound = 8;
#endif
constexpr std::uint32_t kDirectoryEntry = 20;
// The top bit of a slot marks an import by ordinal: added to the one word of a 4-byte slot, put in
// the high word of an 8-byte one.
constexpr std::uint32_t kOrdinalFlag = 0x80000000u;

// One import of a DLL: the symbols of all units that name it, the first of them its key.
struct ImportSymbol {
    std::vector<Symbol*> symbols;
};

// One DLL: its name as the first unit spelled it, and its imports.
struct ImportDll {
    const char* name;
    HashMap* imports;
};

struct Layout {
    std::uint32_t dlls = 0, imports = 0, names = 0;
};

// Where the filling stands: offsets into the buffer of the next directory entry, lookup and
// address entries and name.
struct Filler {
    std::uint32_t rva, base;
    std::uint32_t directory, lookup, address, names;
};

std::uint32_t RoundUpTo(std::uint32_t value, std::uint32_t to) { return (value + to - 1) / to * to; }

bool Named(const Symbol* s) { return s->name[0] != 0; }
// The field serves twice: as the hint of a named import and as the ordinal of an unnamed one.
std::uint16_t Number(const Symbol* s) { return static_cast<std::uint16_t>(s->slot); }

// The hint is part of the key: one name imported with two hints is two imports.
std::uint32_t CalcImportSymHash(const Symbol* s) {
    std::uint32_t hash = Number(s);
    if (Named(s)) hash += HashName32(s->name);
    return hash;
}

int ImportDllMatchFunc(HashMap*, void* stored, void* key) {
    return NameCmp(static_cast<const char*>(stored), static_cast<const char*>(key)) == 0;
}

int ImportDllSymMatchFunc(HashMap*, void* stored, void* key) {
    auto* a = static_cast<const Symbol*>(stored);
    auto* b = static_cast<const Symbol*>(key);
    // Two unnamed imports match on the ordinal alone; a named one never matches an unnamed one
    // with the same number.
    if (Number(a) != Number(b) || Named(a) != Named(b)) return 0;
    return !Named(a) || NameCmp(a->name, b->name) == 0;
}

void DisposeImportSymMapProc(HashMap*, void*, void* value, void*) { delete static_cast<ImportSymbol*>(value); }

void DisposeImportDllProc(HashMap*, void*, void* value, void*) {
    auto* dll = static_cast<ImportDll*>(value);
    HashMap_ForEachProc(dll->imports, DisposeImportSymMapProc, nullptr);
    HashMap_Dispose(dll->imports);
    delete dll;
}

// Marks a library used when one of its entries is. Unused libraries get no directory entry and
// unused entries no slot. The maps hold pointers to the units' own names and symbols, which must
// stay valid until the table is written.
void Collect(HashMap* dlls) {
    for (UnitRecord* u = unitList; u; u = u->next) {
        for (Symbol* lib = u->libraries; lib; lib = lib->next) {
            for (Symbol* e = lib->symLink; e; e = e->next)
                if (e->flags & kSymFlagUsed) lib->flags |= kSymFlagUsed;
            if (!(lib->flags & kSymFlagUsed)) continue;
            std::uint32_t hash = HashName32(lib->name);
            auto* dll = static_cast<ImportDll*>(HashMap_Find(dlls, hash, lib->name));
            if (!dll) {
                dll = new ImportDll{lib->name, HashMap_Create(&StdAllocator, ImportDllSymMatchFunc, 0)};
                HashMap_Enter(dlls, hash, const_cast<char*>(lib->name), dll);
            }
            for (Symbol* e = lib->symLink; e; e = e->next) {
                if (!(e->flags & kSymFlagUsed)) continue;
                std::uint32_t key = CalcImportSymHash(e);
                auto* import = static_cast<ImportSymbol*>(HashMap_Find(dll->imports, key, e));
                if (!import) {
                    import = new ImportSymbol;
                    HashMap_Enter(dll->imports, key, e, import);
                }
                import->symbols.push_back(e);
            }
        }
    }
}

// Counts what EmitImportSymbol will write: one slot, and a hint/name entry only for a named
// import. The two must change together, or the names no longer fit the buffer.
void SizeImportSymbol(HashMap*, void* key, void*, void* user) {
    auto* layout = static_cast<Layout*>(user);
    auto* s = static_cast<const Symbol*>(key);
    ++layout->imports;
    if (Named(s)) layout->names += HintNameSize(s->name);
}

void SizeImportDll(HashMap*, void*, void* value, void* user) {
    auto* layout = static_cast<Layout*>(user);
    auto* dll = static_cast<ImportDll*>(value);
    ++layout->dlls;
    layout->names += ImportNameSize(dll->name);
    HashMap_ForEachProc(dll->imports, SizeImportSymbol, layout);
}

void PutSlot(std::uint8_t* at, std::uint32_t low, std::uint32_t high) {
    PutU32(at, low);
    if (kSlot == 8) PutU32(at + 4, high);
}

void EmitImportSymbol(HashMap*, void* key, void* value, void* user) {
    auto* f = static_cast<Filler*>(user);
    auto* s = static_cast<const Symbol*>(key);
    std::uint32_t low, high = 0;
    if (Named(s)) {
        // Taken before OutHintName, whose result moves names past this entry.
        low = f->rva + f->names;
        f->names = static_cast<std::uint32_t>(OutHintName(importBuf + f->names, Number(s), s->name) - importBuf);
    } else if (kSlot == 8) {
        low = Number(s);
        high = kOrdinalFlag;
    } else {
        low = Number(s) + kOrdinalFlag;
    }
    PutSlot(importBuf + f->lookup, low, high);
    // Both tables start out alike; at load time the address table is overwritten with the
    // routines' addresses, while the lookup table keeps the names.
    PutSlot(importBuf + f->address, low, high);
    // The absolute address of the slot, the same for every unit's symbol of this import: base
    // 0x400000, RVA 0x2000 and offset 0x60 give 0x402060.
    for (Symbol* sym : static_cast<ImportSymbol*>(value)->symbols) sym->value = f->base + f->rva + f->address;
    f->lookup += kSlot;
    f->address += kSlot;
}

void EmitImportSymbols(HashMap*, void*, void* value, void* user) {
    auto* f = static_cast<Filler*>(user);
    auto* dll = static_cast<ImportDll*>(value);
    // The entry records where this DLL's tables and name begin, so it is filled before the steps
    // below move those offsets. Its fields at 4 and 8 stay 0 from the cleared buffer.
    std::uint8_t* entry = importBuf + f->directory;
    PutU32(entry, f->rva + f->lookup);
    PutU32(entry + 12, f->rva + f->names);
    PutU32(entry + 16, f->rva + f->address);
    f->names = static_cast<std::uint32_t>(OutName(importBuf + f->names, dll->name) - importBuf);
    HashMap_ForEachProc(dll->imports, EmitImportSymbol, f);
    // The zero entry that ends the DLL's tables.
    f->lookup += kSlot;
    // Nothing is stored for it: the buffer was cleared, so stepping over the slot is enough.
    f->address += kSlot;
    f->directory += kDirectoryEntry;
}

}  // namespace import_layout
}  // namespace

void FreeImportTable() {
    using namespace import_layout;
    if (importBuf) MemFree(importBuf);
    importBuf = nullptr;
    importSize = importAddressRVA = importAddressSize = 0;
}

// Sizes everything first and then fills one buffer, since slots and directory entries hold the
// addresses of names written after them.
void EmitImportTable(std::uint32_t rva) {
    using namespace import_layout;
    FreeImportTable();
    HashMap* dlls = HashMap_Create(&StdAllocator, ImportDllMatchFunc, 0);
    Collect(dlls);
    Layout layout;
    HashMap_ForEachProc(dlls, SizeImportDll, &layout);
    const std::uint32_t directory = RoundUpTo(kDirectoryEntry * (layout.dlls + 1), kDirectoryRound);
    // One slot per import and one zero slot per DLL. Two DLLs with three imports in all and 8-byte
    // slots: the directory takes 64 bytes and each group of tables 8 * 5 = 40, so the lookups
    // start at 64, the addresses at 104 and the names at 144.
    const std::uint32_t tables = kSlot * (layout.imports + layout.dlls);
    const std::uint32_t size = directory + 2 * tables + layout.names;
    // With no DLL the size is just that of the empty directory, 20 or 24 bytes, and no buffer is
    // made.
    if (size > RoundUpTo(kDirectoryEntry, kDirectoryRound)) {
        importBuf = static_cast<std::uint8_t*>(MemAlloc(size));
        std::memset(importBuf, 0, size);
        importSize = size;
        importAddressRVA = rva + directory + tables;
        importAddressSize = tables;
        Filler filler{rva,
                      static_cast<std::uint32_t>(compOptions.imageBase),
                      0,
                      directory,
                      directory + tables,
                      directory + 2 * tables};
        HashMap_ForEachProc(dlls, EmitImportSymbols, &filler);
    }
    HashMap_ForEachProc(dlls, DisposeImportDllProc, nullptr);
    HashMap_Dispose(dlls);
}
