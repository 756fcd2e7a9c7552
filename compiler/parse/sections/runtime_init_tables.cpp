// Run-time initialisation tables: queued entries written as count, then per entry the target's
// address, the source (its address or its import cell), and the source offset and string kind
// when the table carries them; every field pointer-sized.

#include "runtime_init_tables.h"

#include "block_services.h"
#include "diagnostics.h"
#include "memory.h"
#include "options.h"
#include "section_services.h"
#include "string_pool_symbols.h"
#include "symbol.h"
#include "symbol_table.h"
#include "type_records.h"
#include "type_sections.h"

namespace {

// Returns a reference into the symbol table's array, so assigning to Head(queue) relinks the queue
// itself.
RuntimeInitEntry*& Head(RuntimeInitQueue queue) {
    return reinterpret_cast<RuntimeInitEntry*&>(symtabState.initTables[queue]);
}

// Finished tables share the array with the queues: the first kInitQueueCount slots hold queue
// heads, the next ones the table of the same queue.
void*& TableSlot(RuntimeInitQueue queue) { return symtabState.initTables[kInitQueueCount + queue]; }

std::int32_t Position() { return sectionServices.bufferPosition ? sectionServices.bufferPosition() : 0; }

void IntPtr(std::int64_t value) {
    if (sectionServices.genIntPtr) sectionServices.genIntPtr(value);
}

// A pointer-sized reference whose addend is stored in the field itself.
void Reference(std::uint8_t kind, Symbol* target, std::int32_t addend) {
    // Taken before the addend is written, because writing moves the position on and the fixup must
    // name the start of the field.
    std::int32_t at = Position();
    IntPtr(addend);
    if (sectionServices.genFixupAt) sectionServices.genFixupAt(kind, target, at);
}

std::uint32_t StringKind(const TypeRecord* type) {
    if (type) {
        switch (type->form) {
            case kFormWideString: return kInitStringWide;
            case kFormUnicodeString: return kInitStringUnicode;
            // The code page goes into the upper 16 bits: 1252 (0x04E4) gives 0x04E40000. The cast
            // to unsigned comes first so that 65001 does not shift into a sign bit.
            case kFormAnsiString: return static_cast<std::uint32_t>(AnsiStringCodePage(type)) << 16;
            default: break;
        }
    }
    // Reached for a null type too, so entries of a table that carries string kinds must be queued
    // through AddRuntimeInitEx with a string type.
    InternalError("D", kDRuntimeInitStringKind);
}

void WriteEntry(const RuntimeInitEntry& e, std::uint32_t options) {
    Reference(kFixupAbsoluteAddress, e.owner, e.offset);
    // An import cell is referenced with addend 0; the entry's addend then reaches the table only
    // as the separate source offset field, if the options ask for it.
    if (options & kInitTableViaImportCell)
        Reference(kFixupImportCell, e.referenced, 0);
    else
        Reference(kFixupAbsoluteAddress, e.referenced, e.addend);
    if (options & kInitTableSourceOffset) IntPtr(e.addend);
    if (options & kInitTableStringKind) IntPtr(StringKind(e.type));
}

}  // namespace

// Entries are heap blocks owned by the queue until MakeRuntimeInitTable writes and frees them.
// They are put in front, so the table lists the newest first.
void AddRuntimeInitEx(RuntimeInitQueue queue, Symbol* owner, std::int32_t offset, Symbol* referenced,
                      std::int32_t addend, TypeRecord* type) {
    if (compOptions.compileMode == 3) return;
    auto* e = static_cast<RuntimeInitEntry*>(MemAlloc(sizeof(RuntimeInitEntry)));
    *e = {Head(queue), owner, offset, referenced, addend, type};
    Head(queue) = e;
}

void AddRuntimeInit(RuntimeInitQueue queue, Symbol* owner, std::int32_t offset, Symbol* referenced,
                    std::int32_t addend) {
    AddRuntimeInitEx(queue, owner, offset, referenced, addend, nullptr);
}

RuntimeInitEntry* RuntimeInitQueueHead(RuntimeInitQueue queue) { return Head(queue); }

// Drains the queue, so a second call without new entries clears the slot and returns null.
Symbol* MakeRuntimeInitTable(RuntimeInitQueue queue, std::uint32_t options, const char* name) {
    // The slot names this unit's table; a unit without entries has none.
    TableSlot(queue) = nullptr;
    if (!Head(queue)) return nullptr;
    Symbol* table = MakeStringPoolSym(name);
    if (sectionServices.genSegmentStart)
        sectionServices.genSegmentStart(table, sectionServices.readOnlySection, table->type->align & 0x0F);
    std::int32_t start = Position();
    std::int64_t count = 0;
    // A pass of its own is needed because the count stands in front of the entries.
    for (RuntimeInitEntry* e = Head(queue); e; e = e->next) ++count;
    IntPtr(count);
    while (RuntimeInitEntry* e = Head(queue)) {
        // The entry is unlinked before it is written and freed, so the head does not point at
        // released memory.
        Head(queue) = e->next;
        WriteEntry(*e, options);
        MemFree(e);
    }
    // The size is known only now. With 8-byte pointers, two entries carrying a string kind give 1
    // + 2 * 3 = 7 fields, or 56 bytes.
    table->type->size = Position() - start;
    if (sectionServices.genSegmentEnd) sectionServices.genSegmentEnd();
    if (blockServices.appendUnitRoutine) blockServices.appendUnitRoutine(table);
    TableSlot(queue) = table;
    return table;
}

// Has to run after the last entry is queued: one added later stays in its queue and is in no
// table. The options fix the entry layout, two fields for "<widestring>" and three for the others.
void MakeRuntimeInitTables() {
    MakeRuntimeInitTable(kInitResStrings, kInitTableStringKind, "<resstring>");
    MakeRuntimeInitTable(kInitResStringImports, kInitTableStringKind | kInitTableViaImportCell, "<resstringimport>");
    MakeRuntimeInitTable(kInitImports, kInitTableViaImportCell | kInitTableSourceOffset, "<imports>");
    MakeRuntimeInitTable(kInitWideStrings, 0, "<widestring>");
}

// Null until the table has been made, and also when its queue was empty at that time.
Symbol* RuntimeInitTable(RuntimeInitQueue queue) { return static_cast<Symbol*>(TableSlot(queue)); }
