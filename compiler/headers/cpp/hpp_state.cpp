// The C++ header generator's state, reset for each header.

#include "hpp_state.h"

#include "name_hash.h"
#include "symbol.h"
#include "unit.h"

namespace hpp {

GeneratorState gen;
WriterState out;

void Initialize(UnitRecord* unit) {
    HZDesc* zone = gen.hppWorkZone;
    gen = GeneratorState{};
    gen.hppWorkZone = zone;
    gen.thisUnit = unit;
    gen.isSystemUnit = unit && unit->unitSym && NameCmp(unit->unitSym->name, "System") == 0;
    std::FILE* stream = out.hppF;
    out = WriterState{};
    out.hppF = stream;
}

void Finalize() { gen.thisUnit = nullptr; }

}  // namespace hpp
