// Searching the symbol path for the IDE.

#include "browser_symbol_path.h"

#include <cstring>
#include <string>
#include <vector>

#include "browser_containing_unit.h"
#include "browser_import_entries.h"
#include "browser_scope_symbols.h"
#include "browser_symbol_filters.h"
#include "symbol.h"
#include "symbol_table.h"
#include "trapped_call.h"
#include "type_records.h"
#include "unit.h"

namespace {

constexpr std::int32_t kPathMaxListWalk = 1 << 24;

bool PathLeadsOn(const Symbol* s) {
    // The unit's list also holds nested declarations under their qualified names ("T1.T2",
    // "TFoo.Method"); the path goes down through the plain ones, a level at a time.
    if (std::strchr(s->name, '.')) return false;
    if ((s->kind >= kSymProc && s->kind <= kSymExternalProc) || (s->kind >= kSymMethod && s->kind <= kSymDestructor))
        return !IsUnlistedRoutine(s);  // a main block opens the unit's list again
    if (s->kind != kSymType || !s->type) return false;
    switch (s->type->form) {
        case kFormClass:
        case kFormProcedure:
        case kFormInterface:
        case kFormRecord:
        case kFormObject:
        case kFormHelper: return true;
        default: return false;
    }
}

// Depth first from one level's list; on success path holds the symbols innermost first.
bool PathSearch(ScopeSymbols list, const Symbol* target, int level, std::vector<const Symbol*>* path) {
    std::int32_t seen = 0;
    for (Symbol* s = list.first; s && (list.limit < 0 || seen < list.limit) && seen < kPathMaxListWalk;
         s = s->next, ++seen) {
        if (s == target) {
            path->push_back(s);
            return true;
        }
        if (level < kBrowserPathLevels && PathLeadsOn(s) && PathSearch(SymListOfScope(s), target, level + 1, path)) {
            path->push_back(s);
            return true;
        }
    }
    return false;
}

}  // namespace

extern "C" std::int32_t QX_HOSTCALL BrowserGetSymbolPath(Symbol* sym, char* buffer, std::int32_t size) {
    if (!sym) return 0;
    std::string text;
    bool found = false;
    bool ended = RunTrapped([&] {
        Symbol* target = SymbolBehindImport(sym);
        UnitRecord* unit = HomeUnitOfSymbol(target);
        if (!unit->unitScope) return;
        std::vector<const Symbol*> path;
        if (!PathSearch(ScopeSymbols{unit->unitScope->symList, -1}, target, 1, &path)) return;
        text = unit->unitSym ? unit->unitSym->name : unit->name;
        for (auto s = path.rbegin(); s != path.rend(); ++s) text.append(".").append((*s)->name);
        found = true;
    });
    if (!ended || !found || !buffer || size <= 0 || text.size() + 1 > static_cast<std::size_t>(size)) return 0;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return 1;
}
