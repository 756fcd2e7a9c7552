#pragma once
// Run-time initialisation tables: the four queues of values that only the run-time library can
// set at start-up (resource strings, resource strings of other packages, data imported from
// other packages, wide-string constants), and their layout as read-only data before a unit's
// initialization part.

#include <cstdint>

struct Symbol;
struct TypeRecord;

// The queues, in the order their tables are made; their heads are the first four of the
// symbol-table state's initialisation-table slots, the tables made from them the other four.
enum RuntimeInitQueue : int {
    kInitResStrings = 0,
    kInitResStringImports = 1,
    kInitImports = 2,
    kInitWideStrings = 3,
    kInitQueueCount = 4,
};

// One value to set at start-up: the pointer-sized slot at offset in owner's data receives
// referenced plus addend (read through referenced's import cell for imported data); type is
// the string type of a resource string, null otherwise.
struct RuntimeInitEntry {
    RuntimeInitEntry* next;
    Symbol* owner;
    std::int32_t offset;
    Symbol* referenced;
    std::int32_t addend;
    TypeRecord* type;
};

// What each entry of a table holds besides its target and source.
enum : std::uint32_t {
    kInitTableViaImportCell = 0x1,  // the source is read through its import cell, no offset
    kInitTableSourceOffset = 0x2,   // the source offset follows as a pointer-sized field
    kInitTableStringKind = 0x4,     // the string kind follows as a pointer-sized field
};

// The kind of string a resource-string entry sets: 1 WideString, 2 UnicodeString, the code page
// shifted left by 16 for AnsiString.
enum : std::uint32_t { kInitStringWide = 1, kInitStringUnicode = 2 };

// Queues an entry (newest first, from the tracked heap); nothing in code-insight mode, which
// writes no data.
void AddRuntimeInitEx(RuntimeInitQueue queue, Symbol* owner, std::int32_t offset, Symbol* referenced,
                      std::int32_t addend, TypeRecord* type);
void AddRuntimeInit(RuntimeInitQueue queue, Symbol* owner, std::int32_t offset, Symbol* referenced,
                    std::int32_t addend);
RuntimeInitEntry* RuntimeInitQueueHead(RuntimeInitQueue queue);

// Lays one queue out as a table named name in the read-only section, emptying the queue; null
// for an empty queue. The table is appended to the unit-level routine list and remembered (an
// empty queue forgets the table of an earlier unit).
Symbol* MakeRuntimeInitTable(RuntimeInitQueue queue, std::uint32_t options, const char* name);
// The four tables, each queue with its options: "<resstring>" 4, "<resstringimport>" 5,
// "<imports>" 3, "<widestring>" 0.
void MakeRuntimeInitTables();
// The table made for a queue in this unit, or null (the code generator hands it to the run-time
// library's initialisation and finalisation routines).
Symbol* RuntimeInitTable(RuntimeInitQueue queue);

// Internal-error number (tag "D"): a resource-string entry whose type is no long string.
enum : int { kDRuntimeInitStringKind = 4460 };
