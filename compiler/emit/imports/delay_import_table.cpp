// The used delay-loaded DLLs of each unit, in unit and list order, laid out table by table.

#include "delay_import_table.h"

#include <cstring>

#include "base_relocations.h"
#include "diagnostics.h"
#include "import_names.h"
#include "lookup_services.h"
#include "memory.h"
#include "name_hash.h"
#include "needed_symbols.h"
#include "options.h"
#include "pe_headers.h"
#include "symbol.h"
#include "symbol_lookup.h"
#include "unit.h"
#include "unit_list.h"

std::uint8_t* delayImportBuf = nullptr;
std::uint32_t delayImportSize = 0;
std::uint32_t delayImportDescriptorsSize = 0;

namespace {
namespace delay_import_layout {

#ifdef QX_TARGET_X86
constexpr std::uint32_t kSlot = 4;
constexpr std::uint16_t kSlotRelocation = kRelocHighLow;
#else
constexpr std::uint32_t kSlot = 8;
constexpr std::uint16_t kSlotRelocation = kRelocDir64;
#endif
constexpr std::uint32_t kDescriptor = 32;
constexpr std::uint64_t kOrdinalFlag = kSlot == 8 ? 0x8000000000000000ull : 0x80000000ull;

bool Used(const Symbol* s) { return (s->flags & kSymFlagUsed) != 0; }

// Marks the DLL used when one of its elements is; the number of used elements.
std::uint32_t UsedElements(Symbol* lib) {
    std::uint32_t used = 0;
    for (Symbol* e = lib->symLink; e; e = e->next)
        if (Used(e)) ++used;
    if (used) lib->flags |= kSymFlagUsed;
    return used;
}

struct Filler {
    bool rvas;
    std::uint32_t rva, base;
    std::uint32_t descriptor, handle, address, names, bound, unload, text;

    std::uint32_t Rva(std::uint32_t offset) const { return rva + offset; }
    void PutSlot(std::uint32_t offset, std::uint64_t value) const {
        PutU32(delayImportBuf + offset, static_cast<std::uint32_t>(value));
        if (kSlot == 8) PutU32(delayImportBuf + offset + 4, static_cast<std::uint32_t>(value >> 32));
    }
    // A descriptor field or name entry that points into the table: an RVA, or without RVAs a
    // relocated address.
    void PutPointer(std::uint32_t offset, std::uint32_t target, bool slot) const {
        if (rvas) {
            if (slot)
                PutSlot(offset, target);
            else
                PutU32(delayImportBuf + offset, target);
            return;
        }
        PutU32(delayImportBuf + offset, base + Rva(target));
        GenPEFixupEx(kRelocHighLow, Rva(offset));
    }
    std::uint32_t Target(std::uint32_t offset) const { return rvas ? Rva(offset) : offset; }

    void Dll(Symbol* lib) {
        Symbol* own = DelayLoadTail(lib->symLink);
        own->value = base + Rva(descriptor);
        std::uint8_t* d = delayImportBuf + descriptor;
        PutU32(d, rvas ? 1 : 0);
        PutPointer(descriptor + 4, Target(text), false);
        text = static_cast<std::uint32_t>(OutName(delayImportBuf + text, lib->name) - delayImportBuf);
        if (rvas) {
            PutU32(d + 8, Rva(handle));
            handle += kSlot;
        }
        PutPointer(descriptor + 12, Target(address), false);
        PutPointer(descriptor + 16, Target(names), false);
        PutPointer(descriptor + 20, Target(bound), false);
        PutPointer(descriptor + 24, Target(unload), false);
        for (Symbol* e = lib->symLink; e != own; e = e->next)
            if (Used(e)) Routine(e);
        // The zero entry that ends the DLL's names.
        names += kSlot;
        descriptor += kDescriptor;
    }

    void Routine(Symbol* e) {
        e->value = base + Rva(address);
        Symbol* thunk = DelayThunkOf(e);
        // The thunk's 32-bit address, sign-extended.
        auto thunkAddress = static_cast<std::uint64_t>(
            static_cast<std::int64_t>(static_cast<std::int32_t>(thunk ? static_cast<std::uint32_t>(thunk->value) : 0)));
        PutSlot(address, thunkAddress);
        GenPEFixupEx(kSlotRelocation, Rva(address));
        PutSlot(unload, thunkAddress);
        GenPEFixupEx(kSlotRelocation, Rva(unload));
        if (e->name[0]) {
            PutPointer(names, Target(text), true);
            text = static_cast<std::uint32_t>(
                OutHintName(delayImportBuf + text, static_cast<std::uint16_t>(e->slot), e->name) - delayImportBuf);
        } else {
            PutSlot(names, static_cast<std::uint16_t>(e->slot) | kOrdinalFlag);
        }
        address += kSlot;
        names += kSlot;
        bound += kSlot;
        unload += kSlot;
    }
};

}  // namespace delay_import_layout
}  // namespace

Symbol* DelayLoadTail(Symbol* list) {
    using namespace delay_import_layout;
    if (!list) InternalError("L", kLEmptyDelayList);
    while (list->next) list = list->next;
    return list;
}

bool DelayImportUsesRvas() {
    using namespace delay_import_layout;
#ifdef QX_TARGET_X86
    if (!sysinitUnit) return false;
    for (const char* name : {"@DelayLoadHelper2", "_DelayLoadHelper2"})
        if (SymLookupScope(sysinitUnit->symTab, HashName(name), name)) return true;
    return false;
#else
    return true;
#endif
}

void FreeDelayImportTable() {
    using namespace delay_import_layout;
    if (delayImportBuf) MemFree(delayImportBuf);
    delayImportBuf = nullptr;
    delayImportSize = 0;
    delayImportDescriptorsSize = 0;
}

void EmitDelayImportTable(std::uint32_t rva) {
    using namespace delay_import_layout;
    FreeDelayImportTable();
    const bool rvas = DelayImportUsesRvas();
    std::uint32_t dlls = 0, elements = 0, names = 0;
    for (UnitRecord* u = unitList; u; u = u->next)
        for (Symbol* lib = u->delayedLibraries; lib; lib = lib->next) {
            std::uint32_t used = UsedElements(lib);
            if (!used) continue;
            ++dlls;
            elements += used;
            names += ImportNameSize(lib->name);
            Symbol* own = DelayLoadTail(lib->symLink);
            for (Symbol* e = lib->symLink; e != own; e = e->next)
                if (Used(e) && e->name[0]) names += HintNameSize(e->name);
        }
    if (!dlls) return;
    const std::uint32_t descriptors = kDescriptor * (dlls + 1);
    const std::uint32_t handles = rvas ? kSlot * (dlls + 1) : 0;
    const std::uint32_t tables = kSlot * (elements + dlls);
    const std::uint32_t slots = kSlot * elements;
    const std::uint32_t size = descriptors + handles + 2 * tables + 2 * slots + names;
    delayImportBuf = static_cast<std::uint8_t*>(MemAlloc(size));
    std::memset(delayImportBuf, 0, size);
    delayImportSize = size;
    delayImportDescriptorsSize = descriptors;
    Filler f{rvas,
             rva,
             static_cast<std::uint32_t>(compOptions.imageBase),
             0,
             descriptors,
             descriptors + handles,
             descriptors + handles + tables,
             descriptors + handles + 2 * tables,
             descriptors + handles + 2 * tables + slots,
             descriptors + handles + 2 * tables + 2 * slots};
    for (UnitRecord* u = unitList; u; u = u->next)
        for (Symbol* lib = u->delayedLibraries; lib; lib = lib->next)
            if (Used(lib)) f.Dll(lib);
}
