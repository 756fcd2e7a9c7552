// The namespace list of code insight (a name after a namespace qualifier in a uses clause): the
// units the packages contain and the units loaded, each offered as the next dotted component of
// its name after what was typed, once.

#include <cstring>
#include <string>
#include <vector>

#include "diagnostics.h"
#include "name_hash.h"
#include "package_records.h"
#include "symbol.h"
#include "symbol_table.h"
#include "tamblor_lists.h"
#include "unit.h"
#include "unit_list.h"
#include "unit_symbols.h"
#include "unit_use.h"

namespace {

constexpr std::uint8_t kTemporaryMark = 0x20;

struct Gathering {
    TamblorListOut* out;
    const char* ident;
    std::size_t pos;
    std::vector<Symbol*> marked;  // the namespace table of the request
};

bool SamePrefix(const char* name, const char* ident, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        char a = name[i], b = ident[i];
        if (!a) return false;
        if (a >= 'a' && a <= 'z') a = static_cast<char>(a - 32);
        if (b >= 'a' && b <= 'z') b = static_cast<char>(b - 32);
        if (a != b) return false;
    }
    return true;
}

void Gather(Gathering& g, const char* name) {
    if (!name || name[0] == '.' || !name[0]) return;
    if (g.pos > 0 && (!SamePrefix(name, g.ident, g.pos) || NameCmp(name, g.ident) == 0)) return;
    UnitRecord* unit = UnitFindByAlias(name);
    if (!unit) unit = UnitUse(name, tamblorListRequest->unit, nullptr);
    if (!unit) return;
    Symbol* candidate = nullptr;
    if (g.pos == 0) {
        candidate = unit->unitSym;
    } else {
        // The name cut after the dotted component that follows what was typed.
        std::size_t end = g.pos;
        while (name[end] && name[end] != '.') ++end;
        std::string cut(name, end);
        candidate = GetNsSym(cut.c_str());
    }
    if (!candidate || (candidate->flags & kTemporaryMark) || unit->name[0] == '.') return;
    candidate->flags |= kTemporaryMark;
    g.marked.push_back(candidate);
    TamblorStore(g.out, candidate, kMarkValid);
}

int GatherAll(void* data) {
    Gathering& g = *static_cast<Gathering*>(data);
    for (PackageRecord* p = packageList; p; p = p->next)
        for (PackageDirNode* d = p->contains; d; d = d->next) Gather(g, d->name);
    // The unit list grows while units are loaded: names are taken first.
    std::vector<std::string> names;
    for (UnitRecord* u = unitList; u; u = u->next)
        if (u->unitSym) names.emplace_back(u->unitSym->name);
    for (const std::string& n : names) Gather(g, n.c_str());
    return 0;
}

}  // namespace

void ValidNamespaces(TamblorListOut* out) {
    const TamblorResult* r = tamblorListRequest;
    Gathering g{out, r->ident, std::strlen(r->ident), {}};
    // Namespace symbols are made in the unit whose clause was being read.
    UnitRecord* savedUnit = symtabState.curUnit;
    if (r->unit) symtabState.curUnit = r->unit;
    // A unit that cannot be loaded ends only the gathering.
    UnwindProtect(GatherAll, &g);
    symtabState.curUnit = savedUnit;
    for (Symbol* s : g.marked) s->flags = static_cast<std::uint8_t>(s->flags & ~kTemporaryMark);
}
