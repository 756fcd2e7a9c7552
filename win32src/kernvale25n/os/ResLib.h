// The satellite library of translated message texts, loaded as a data file with a per-program
// locale override and language fallbacks, and the tables of texts read from it once.
#pragma once

#include <cstdint>

#include "NatStringPool.h"

namespace kvn {

// The default name of the satellite library.
constexpr const char* kNatResLibName = "vallenres61.dll";

// Loads the satellite library: the override for this program from the user's registry, then the
// thread locale's language, its first two letters, then the default name. Null when none loads.
void* loadResLib();
// loadResLib on the first call; later calls answer what it found.
void* getResLib();

// One set of translated texts: ids firstId..lastId, each with a built-in default.
class ResStrTable {
public:
    ResStrTable(uint32_t first, uint32_t last, const char* const* defaults);
    ~ResStrTable();
    ResStrTable(const ResStrTable&) = delete;
    ResStrTable& operator=(const ResStrTable&) = delete;

    // Reads every id from resLib once; an id the library lacks keeps its current text.
    void load();
    const char* text(uint32_t id) const { return id >= firstId && id <= lastId ? texts[id - firstId] : nullptr; }

    uint8_t loaded = 0;
    void* resLib = nullptr;
    uint32_t firstId;
    uint32_t lastId;
    const char* const* texts;
    NatStringPool pool;

private:
    const char** ownTexts = nullptr;
};

}  // namespace kvn
