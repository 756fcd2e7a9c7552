// The variable table: entries, sorting and numbering.

#include "variable_table.h"

#include "attributes.h"
#include "diagnostics.h"
#include "symbol.h"
#include "symbol_table.h"
#include "temp_fields.h"
#include "temp_pass_state.h"
#include "temporaries.h"
#include "type_records.h"

namespace tempcalc {
// Entries below varCnt are the live ones. A routine's table is reset, filled by EnterVar, sorted,
// and then numbered; maxVarSet holds its final value only after NumberVarTab.
std::array<VarEntry, kVarTabSize> varTab{};
int varCnt = 0;
std::uint32_t maxVarSet = 0;
}  // namespace tempcalc

using namespace tempcalc;

namespace {

enum : std::uint8_t { kSymMayAssign = 0x02 };

// A taken address decides before kind and type are looked at, so it counts even when the type is
// null. Dynamic arrays, the string forms and interfaces count as memory-resident only if the
// symbol may be assigned.
bool MemoryResident(const Symbol* s, const TypeRecord* t) {
    if (s->flags & kSymFlagAddressTaken) return true;
    if (s->kind != kSymVar && s->kind != kSymValParam) return false;
    if (!t) return false;
    bool assignable = (s->flags & kSymMayAssign) != 0;
    if (t->form == kFormDynArray) return assignable;
    if (t->form < kFormSet || t->form > kFormHelper || t->size < 0) return false;
    // Sets of 1, 2 or 4 bytes are not memory-resident; a set of 3 bytes is.
    if (t->form == kFormSet && (t->size == 1 || t->size == 2 || t->size == 4)) return false;
    if (t->form >= kFormAnsiString && t->form <= kFormUnicodeString && !assignable) return false;
    if (t->form == kFormInterface && !assignable) return false;
    return true;
}

// A weight of 4000 becomes 1000 - 767 = 233 at the current level, but 2000 - 767 = 1233 for a
// symbol of another level. Small weights turn negative: 100 gives 25 - 767 = -742.
std::int32_t AdjustedWeight(Symbol* s, std::int32_t w, std::int8_t currentLevel) {
    TypeRecord* t = CodeGenInstantiatedType(s->type);
    if (MemoryResident(s, t)) {
        if (w != 0) {
            w >>= 1;
            if (s->level > 0 && s->level == currentLevel) w >>= 1;
            w -= 767;
            if (w == 0) w = -1;
        }
        s->flags |= kSymFlagAddressTaken;
    } else if (s->name[0] == 0 || s->name[0] == 1) {
        // Doubling in unsigned arithmetic avoids signed overflow for large weights.
        w = static_cast<std::int32_t>(static_cast<std::uint32_t>(w) * 2u);
    }
    // This test comes last so that it overrides whatever weight was worked out above.
    if (TestSymFlagsEx(s, kSymExVolatile)) w = -1;
    return w;
}

}  // namespace

std::uint32_t SymVarBit(const Symbol* sym) {
    int n = SymVarNum(sym);
    if (n >= kVarTabSize) return 0;
    // A number below 31 belongs to one entry, so a stale number is caught by comparing the symbol.
    // Numbers from 31 on share a bit and skip this check.
    if (n < kSharedVarNum && (n >= varCnt || varTab[static_cast<std::size_t>(n)].sym != sym)) return 0;
    return VarSetBit(n);
}

int EnterVar(Symbol* sym) {
    int n = SymVarNum(sym);
    // The symbol may carry a number from elsewhere, so it counts as entered only if the entry
    // points back to it.
    if (n < varCnt && varTab[static_cast<std::size_t>(n)].sym == sym) return n;
    if (sym->level != decLevel || sym->kind > kSymResult) MakeVarAddressable(sym);
    n = varCnt;
    SetSymVarNum(sym, static_cast<std::uint8_t>(n));
    varTab[static_cast<std::size_t>(n)] = VarEntry{0, sym, 0, 0, 0};
    if (varCnt < kVarTabLast) ++varCnt;
    return n;
}

void ResetVarTable() {
    varTab.fill(VarEntry{0, nullptr, 0, 0, 0});
    varCnt = 0;
    maxVarSet = 0;
    ResetSymTempFields();
}

// A stable insertion sort that adjusts each weight as its entry is taken up, so the entries before
// it are already adjusted and in order. A second call would adjust the weights again. The symbols
// keep their old numbers until NumberVarTab runs.
void SortVarTab(std::int8_t currentLevel) {
    for (int i = 0; i < varCnt; ++i) {
        VarEntry entry = varTab[static_cast<std::size_t>(i)];
        entry.weight = AdjustedWeight(entry.sym, entry.weight, currentLevel);
        int place = i;
        while (place > 0 && varTab[static_cast<std::size_t>(place - 1)].weight < entry.weight) {
            varTab[static_cast<std::size_t>(place)] = varTab[static_cast<std::size_t>(place - 1)];
            --place;
        }
        if (place < 0 || place >= kVarTabSize) InternalError("T", kTSortPlace);
        varTab[static_cast<std::size_t>(place)] = entry;
    }
}

std::uint32_t NumberVarTab() {
    std::uint32_t locals = 0;
    for (int j = 0; j < varCnt; ++j) {
        Symbol* s = varTab[static_cast<std::size_t>(j)].sym;
        if (!s) continue;
        SetSymVarNum(s, static_cast<std::uint8_t>(j > kSharedVarNum ? kSharedVarNum : j));
        if (s->kind == kSymVar && j <= kSharedVarNum) locals |= VarSetBit(j);
    }
    // Shifting a 32-bit value by 32 is undefined, hence the separate case for 32 and more.
    maxVarSet = varCnt >= 32 ? 0xFFFFFFFFu : (1u << varCnt) - 1u;
    if (varCnt > 30) {
        varTab[kSharedVarNum].weight = -1;
        varCnt = kSharedVarNum;
        maxVarSet = 0xFFFFFFFFu;
    }
    return locals;
}
