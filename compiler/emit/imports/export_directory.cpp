// The exports of every unit linked into the image, in unit order and, within a unit, in the order
// they were declared.

#include "export_directory.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "diagnostics.h"
#include "export_sections.h"
#include "file_names.h"
#include "linker_output.h"
#include "needed_symbols.h"
#include "options.h"
#include "pe_headers.h"
#include "shared_symbols.h"
#include "symbol.h"
#include "type_records.h"
#include "unit.h"
#include "unit_list.h"
#include "utf8_files.h"

namespace {
namespace export_layout {

#ifdef QX_TARGET_X86
constexpr std::uint32_t kPointer = 4;
#else
constexpr std::uint32_t kPointer = 8;
#endif
constexpr std::uint32_t kDirectorySize = 40;
// Where a VMT keeps the class reference: the class's and an object type's.
constexpr std::uint32_t kClassReferenceSlot = 25;
constexpr std::uint32_t kObjectReferenceSlot = 3;

struct Export {
    ExportEntry* entry;
    Symbol* symbol;
    std::int32_t index;
};

bool Exportable(const Symbol* sym) {
    if (!sym || sym->kind == kSymAbsolute) return false;
    return !(sym->extraFlags & kSymExShared) || SharedPrimaryOf(const_cast<Symbol*>(sym)) == sym;
}

// The symbol whose address is exported: an import entry's symbol, a type's own information.
Symbol* AddressSymbol(Symbol* sym) {
    if (sym->kind == kSymType && !sym->value && sym->type && sym->type->typeSym) sym = sym->type->typeSym;
    if (sym->level < 0 && sym->value) sym = reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(sym->value));
    return sym;
}

std::uint32_t ExportAddress(Symbol* sym) {
    sym = AddressSymbol(sym);
    auto address = static_cast<std::uint32_t>(sym->value);
    // A symbol the image holds no code or data for (a routine without a body) has no address.
    if (address == 0) return 0;
    if (sym->kind == kSymClassVmt && sym->type && sym->type->form != 0)
        address += kPointer * (sym->type->form == kFormObject ? kObjectReferenceSlot : kClassReferenceSlot);
    else if (sym->kind == kSymType)
        address += kPointer;
    return address - compOptions.imageBase;
}

std::vector<Export> Collect() {
    std::vector<Export> out;
    for (UnitRecord* u = unitList; u; u = u->next) {
        if (!UnitLinkedIntoImage(u)) continue;
        std::vector<ExportEntry*> declared;
        for (ExportEntry* e = u->exports; e; e = e->next) declared.push_back(e);
        std::reverse(declared.begin(), declared.end());
        for (ExportEntry* e : declared)
            if (Exportable(e->symbol)) out.push_back({e, e->symbol, e->ordinal > 0 ? e->ordinal : 0});
    }
    return out;
}

}  // namespace export_layout
}  // namespace

bool ExpCompare(const ExportEntry* a, const ExportEntry* b) {
    using namespace export_layout;
    if (!a || !b) return a && !b;
    return std::strcmp(a->name, b->name) < 0;
}

std::uint32_t GenExports(std::uint32_t rva, const char* outputName) {
    using namespace export_layout;
    std::vector<Export> exports = Collect();
    // An index above 16 bits, or one another export holds, would cut the ordinal or overwrite a
    // slot: that export is left out.
    std::vector<bool> taken;
    std::vector<Export> kept;
    for (const Export& e : exports) {
        if (e.index > kMaxExportIndex ||
            (e.index > 0 && static_cast<std::size_t>(e.index) < taken.size() && taken[e.index])) {
            Error(kMsgCannotExportIndex, e.symbol->name);
            continue;
        }
        if (e.index > 0) {
            if (taken.size() <= static_cast<std::size_t>(e.index)) taken.resize(e.index + 1);
            taken[e.index] = true;
        }
        kept.push_back(e);
    }
    const auto count = static_cast<std::uint32_t>(kept.size());
    if (count == 0) return 0;
    std::uint32_t highest = 0;
    for (const Export& e : kept) highest = std::max(highest, static_cast<std::uint32_t>(e.index));
    const std::uint32_t functions = std::max(count, highest);

    // Slots 1..F: the given indexes first, then the lowest free slot for each of the others.
    std::vector<Export*> slots(functions, nullptr);
    for (Export& e : kept)
        if (e.index > 0) slots[e.index - 1] = &e;
    std::uint32_t free = 0;
    for (Export& e : kept) {
        if (e.index > 0) continue;
        while (slots[free]) ++free;
        slots[free] = &e;
        e.index = static_cast<std::int32_t>(free + 1);
    }

    char* dllName = Utf8ToAnsiFileName(FnFindName(outputName));
    const char* dll = dllName ? dllName : "";
    const std::uint32_t nameRva = rva + kDirectorySize + 4 * functions + 6 * count;
    std::uint32_t size = kDirectorySize + 4 * functions + 6 * count + static_cast<std::uint32_t>(std::strlen(dll)) + 1;

    std::vector<Export*> byName;
    for (Export* s : slots)
        if (s) byName.push_back(s);
    std::stable_sort(byName.begin(), byName.end(),
                     [](const Export* a, const Export* b) { return ExpCompare(a->entry, b->entry); });
    for (const Export* e : byName) size += static_cast<std::uint32_t>(std::strlen(e->entry->name)) + 1;

    std::vector<std::uint8_t> out(size, 0);
    std::uint8_t* d = out.data();
    PutU32(d + 12, nameRva);
    PutU32(d + 16, 1);
    PutU32(d + 20, functions);
    PutU32(d + 24, count);
    PutU32(d + 28, rva + kDirectorySize);
    PutU32(d + 32, rva + kDirectorySize + 4 * functions);
    PutU32(d + 36, rva + kDirectorySize + 4 * functions + 4 * count);
    for (std::uint32_t i = 0; i < functions; ++i)
        if (slots[i]) PutU32(d + kDirectorySize + 4 * i, ExportAddress(slots[i]->symbol));
    std::uint32_t at = kDirectorySize + 4 * functions + 6 * count;
    std::memcpy(d + at, dll, std::strlen(dll));
    at += static_cast<std::uint32_t>(std::strlen(dll)) + 1;
    for (std::uint32_t i = 0; i < count; ++i) {
        const Export* e = byName[i];
        PutU32(d + kDirectorySize + 4 * functions + 4 * i, rva + at);
        PutU16(d + kDirectorySize + 4 * functions + 4 * count + 2 * i, static_cast<std::uint16_t>(e->index - 1));
        std::size_t length = std::strlen(e->entry->name);
        std::memcpy(d + at, e->entry->name, length);
        at += static_cast<std::uint32_t>(length) + 1;
    }
    if (dllName) FreeAnsiFileName(dllName);
    WriteCode(out.data(), size);
    return size;
}
