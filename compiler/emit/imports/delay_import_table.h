#pragma once
// The delay-load import table of an image (".didata"): per used delay-loaded DLL of each unit a
// 32-byte descriptor and a zero one after them, the module handle slots, then the DLLs' address
// slots, name entries, bound and unload slots, and the names. An address slot first holds the
// address of its routine's thunk, which loads the DLL on the routine's first call and stores the
// routine's address there; the slot and its unload copy are relocated with the image.

#include <cstdint>

struct Symbol;

// Internal error (tag "L"): a delay-loaded DLL without the element that stands for its descriptor.
enum : int { kLEmptyDelayList = 1336 };

// The table built for the RVA of ".didata" (no buffer and size 0 when nothing is used).
extern std::uint8_t* delayImportBuf;
extern std::uint32_t delayImportSize;
// The descriptors with the zero one after them: the size data directory 13 gives, as readers count
// the descriptors from it.
extern std::uint32_t delayImportDescriptorsSize;

// Builds the table for the RVA where ".didata" will lie, gives the descriptors' elements and the
// routines their addresses and records the table's base relocations.
void EmitDelayImportTable(std::uint32_t rva);
// Frees the table.
void FreeDelayImportTable();
// The last element of a delay-loaded DLL's list: the one that stands for its descriptor.
Symbol* DelayLoadTail(Symbol* list);
// Whether the descriptors hold RVAs (Attributes 1): always in PE32+; in PE32 when SysInit has the
// helper that reads them.
bool DelayImportUsesRvas();
