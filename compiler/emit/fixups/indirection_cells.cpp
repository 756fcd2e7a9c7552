// Writing the indirection cells.

#include "indirection_cells.h"

#include "base_relocations.h"
#include "linker_output.h"
#include "options.h"
#include "symbol.h"
#include "symbol_placement.h"

void GenIndirections(std::uint32_t address, std::uint32_t) {
    for (int bucket = 0; bucket < kIndirCellBuckets; ++bucket) {
        for (Symbol* cell = IndirCellBucket(bucket); cell; cell = cell->next) {
            const auto* target = reinterpret_cast<const Symbol*>(static_cast<std::uintptr_t>(cell->value));
            auto targetAddress = static_cast<std::uint32_t>(target ? target->value : 0);
            std::uint8_t bytes[kIndirCellSize] = {};
            for (int i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(targetAddress >> (8 * i));
            WriteCode(bytes, kIndirCellSize);
#ifdef QX_TARGET_X86
            GenPEFixupEx(kRelocHighLow, address - compOptions.imageBase);
#else
            GenPEFixupEx(kRelocDir64, address - compOptions.imageBase);
#endif
            address += kIndirCellSize;
        }
    }
}
