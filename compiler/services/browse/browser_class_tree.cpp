// Building and listing the browser's class tree.

#include "browser_class_tree.h"

#include <unordered_map>
#include <vector>

#include "symbol.h"
#include "symbol_table.h"
#include "type_records.h"
#include "unit.h"
#include "unit_list.h"

namespace {

// Builds a table of the class-like types declared in the listed units, links it into a tree, and
// lists it flat or one level at a time. ClassTree builds on first use and keeps the result until
// ResetBrowser; the table holds pointers to the compiler's symbols, so it must be reset before
// those are freed. Entry 0 is a root without a type, which lets 0 also mean "no entry" and end a
// sibling chain.
constexpr std::uint32_t kCountOnly = 0x20;
constexpr std::uint32_t kExistence = 0x40;
constexpr std::uint32_t kProjectOnly = 0x80;
constexpr std::uint32_t kChildren = 0x40000;

std::vector<ClassTreeEntry> browserClassTab;
// The number of classes without the root entry; -1 means not built yet, while 0 is a built tree
// with no classes.
std::int32_t browserClassCnt = -1;
// A class's entry number by its type symbol, which the copies of a type imported into other
// units share; kept beside the tree rather than in the type records the compiler owns.
std::unordered_map<const Symbol*, std::int32_t> browserClassEntries;

bool IsTreeForm(std::uint8_t form) {
    return form == kFormClass || form == kFormObject || form == kFormHelper || form == kFormInterface;
}

// The unit's own declared class-like type symbols; aliases and import entries would list a class twice.
bool ContributesClass(const Symbol* s) {
    // Names starting with "@" (64) or a lower character are left out. The cast keeps bytes above
    // 127 positive, so names starting with a non-ASCII letter pass.
    return s->kind == kSymType && s->level >= 0 && static_cast<unsigned char>(s->name[0]) > 64 && s->type &&
           s->type->typeSym == s && IsTreeForm(s->type->form);
}

void BuildClassTree() {
    browserClassTab.assign(1, ClassTreeEntry{});
    browserClassEntries.clear();
    for (UnitRecord* u = unitList; u; u = u->next) {
        if (u->state == kUnitStateNotNeeded || !u->unitScope) continue;
        const std::int32_t inProject = (u->flags & kUnitMain) ? 1 : 0;
        for (Symbol* s = u->unitScope->symList; s; s = s->next) {
            if (!ContributesClass(s) || browserClassEntries.count(s)) continue;
            browserClassEntries[s] = static_cast<std::int32_t>(browserClassTab.size());
            browserClassTab.push_back(ClassTreeEntry{s, 0, 0, inProject});
        }
    }
    browserClassCnt = static_cast<std::int32_t>(browserClassTab.size()) - 1;
    // Linking from the last entry to the first keeps children in table order.
    std::vector<std::int32_t> parent(browserClassTab.size(), -1);
    // Runs only after every class has its number, so an ancestor from a later unit is found too.
    // With 2 and 5 both under 1, 5 is linked first and 2 put before it, giving 1, then 2, then 5.
    for (std::int32_t i = browserClassCnt; i >= 1; --i) {
        const TypeRecord* ancestor = browserClassTab[i].typeSym->type->st.ancestor;
        std::int32_t up = 0;
        if (ancestor) {
            up = ClassTreeEntryOf(ancestor);
            if (up == 0) continue;  // an ancestor outside the tree leaves the class unlinked
        }
        parent[i] = up;
        browserClassTab[i].nextSibling = browserClassTab[up].firstChild;
        browserClassTab[up].firstChild = i;
    }
    std::vector<std::uint8_t> ownFlag(browserClassTab.size());
    for (std::int32_t i = 1; i <= browserClassCnt; ++i)
        ownFlag[i] = static_cast<std::uint8_t>(browserClassTab[i].inProject);
    for (std::int32_t i = 1; i <= browserClassCnt; ++i) {
        if (!ownFlag[i]) continue;
        // Marks the ancestors of a main unit's class, so that a project-only listing can descend
        // to it from the root. The walk may stop at a marked ancestor, whose own ancestors are
        // covered by its own or an earlier walk; 0 and -1 end it at the root or an unlinked class.
        for (std::int32_t up = parent[i]; up > 0 && !browserClassTab[up].inProject; up = parent[up])
            browserClassTab[up].inProject = 1;
    }
}

}  // namespace

void ResetBrowser() {
    browserClassTab.clear();
    browserClassTab.shrink_to_fit();
    browserClassEntries.clear();
    browserClassCnt = -1;
}

const ClassTreeEntry* ClassTree(std::int32_t* count) {
    if (browserClassCnt < 0) BuildClassTree();
    *count = browserClassCnt;
    return browserClassTab.data();
}

// Reads the map without building it, so before the first ClassTree call the answer is 0 for any
// type.
std::int32_t ClassTreeEntryOf(const TypeRecord* type) {
    if (!type || !type->typeSym) return 0;
    auto it = browserClassEntries.find(type->typeSym);
    return it == browserClassEntries.end() ? 0 : it->second;
}

std::int32_t ListClassTree(const Symbol* scope, std::uint32_t request, Symbol** out) {
    std::int32_t count = 0;
    const ClassTreeEntry* tab = ClassTree(&count);
    if (!out) request |= kCountOnly;
    std::int32_t listed = 0;
    auto take = [&](std::int32_t i) {
        if ((request & kProjectOnly) && !tab[i].inProject) return false;
        // Nothing limits the writes, so out must have room for all matches; a call with null out
        // returns that number first.
        if (!(request & (kCountOnly | kExistence))) out[listed] = tab[i].typeSym;
        ++listed;
        // True stops the caller's loop: an existence request needs only the first match and
        // returns 1.
        return (request & kExistence) != 0;
    };
    if (!(request & kChildren)) {
        for (std::int32_t i = 1; i <= count; ++i)
            if (take(i)) return 1;
        return listed;
    }
    std::int32_t from = 0;
    if (scope) {
        from = scope->type ? ClassTreeEntryOf(scope->type) : 0;
        // Without this return, a scope that is not in the tree would list the children of the
        // root, as a null scope does.
        if (from == 0) return 0;
    }
    for (std::int32_t i = tab[from].firstChild; i != 0; i = tab[i].nextSibling)
        if (take(i)) return 1;
    return listed;
}
