#pragma once
// The import table of an image (".idata"): one directory entry per DLL that the image's code uses,
// whichever units import from it and however they spell its name, then the zero entry; per DLL a
// lookup table and an address table with one pointer-sized entry per distinct import and a zero
// entry; then the DLL names and the hint/name entries. Every imported symbol gets the address of
// its import's address-table slot, through which the image's code reaches the routine.

#include <cstdint>

// The table built for the RVA of ".idata" (no buffer and size 0 when no DLL is used), and the
// address tables inside it (data directory 12).
extern std::uint8_t* importBuf;
extern std::uint32_t importSize;
extern std::uint32_t importAddressRVA;
extern std::uint32_t importAddressSize;

// Builds the table for the RVA where ".idata" will lie and gives the imported symbols their
// addresses.
void EmitImportTable(std::uint32_t rva);
// Frees the table.
void FreeImportTable();
