// The header's C++ namespaces.

#include "hpp_namespaces.h"

#include <cstring>
#include <string>
#include <vector>

#include "cpp_unit_names.h"
#include "diagnostics.h"
#include "hpp_state.h"
#include "hpp_text.h"
#include "memory.h"
#include "options.h"

namespace hpp {

namespace {

constexpr std::int32_t kMsgNamespaceAlreadyOpen = ErrId(658);  // E2576
constexpr std::uint8_t kObjOutputNamespaces = 0x04;

void OutOpenNamespace(NamespaceLevel* level) {
    Format("namespace %s", level->name);
    NL();
    Format("{");
    NL();
}

void OpenNamespace(const char* name, std::int32_t length, bool force) {
    auto* level = static_cast<NamespaceLevel*>(HZAllocAlignedZ(gen.hppWorkZone, sizeof(NamespaceLevel)));
    auto* copy = static_cast<char*>(HZAlloc(gen.hppWorkZone, length + 1));
    std::memcpy(copy, name, static_cast<std::size_t>(length));
    copy[length] = '\0';
    level->outer = gen.curNamespace;
    level->name = copy;
    level->depth = static_cast<std::int8_t>(level->outer ? level->outer->depth + 1 : 0);
    gen.curNamespace = level;
    if (force || NamespacesOn()) {
        level->open = 1;
        OutOpenNamespace(level);
    }
}

void ReopenNamespaceOfUnit(UnitRecord* unit, NamespaceLevel* level, bool force) {
    if (!force && !NamespacesOn()) return;
    if (level->outer) ReopenNamespaceOfUnit(unit, level->outer, force);
    if (level->open) {
        SetDeclarationMsgLineNum(unit, nullptr);
        Error(kMsgNamespaceAlreadyOpen);
        RestoreMsgLineNum();
    }
    OutOpenNamespace(level);
    level->open = 1;
}

// The levels from the outermost down to level.
std::vector<NamespaceLevel*> Path(NamespaceLevel* level) {
    std::vector<NamespaceLevel*> path;
    for (; level; level = level->outer) path.insert(path.begin(), level);
    return path;
}

void GenUsingNamespace(NamespaceLevel* level) {
    if (!level->open) return;
    std::string qualified;
    std::string suffix;
    for (NamespaceLevel* l : Path(level)) {
        if (!qualified.empty()) {
            qualified += "::";
            suffix += '_';
        }
        qualified += l->name;
        for (const char* p = l->name; *p; ++p) suffix += (*p >= 'a' && *p <= 'z') ? static_cast<char>(*p - 32) : *p;
    }
    if (!NamespacesOn()) return;
    Format("#if !defined(OSTRELHEADER_NO_IMPLICIT_NAMESPACE_USE) && !defined(NO_USING_NAMESPACE_%s)", suffix.c_str());
    NL();
    Format("using namespace %s;", qualified.c_str());
    NL();
    Format("#endif");
    NL();
}

}  // namespace

bool NamespacesOn() { return (compOptions.objOutput & kObjOutputNamespaces) != 0; }

void OpenNamespaceOfUnit(UnitRecord* unit, bool force) {
    if (gen.curNamespace) {
        ReopenNamespaceOfUnit(unit, gen.curNamespace, force);
        return;
    }
    const char* name = NamespaceOfEx(unit, 1);
    std::string dotted = name;
    std::size_t start = 0;
    for (;;) {
        std::size_t dot = dotted.find('.', start);
        std::size_t end = dot == std::string::npos ? dotted.size() : dot;
        OpenNamespace(dotted.c_str() + start, static_cast<std::int32_t>(end - start), force);
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
}

void CloseAllNamespaces(bool withUsing) {
    // With namespaces off no opening was ever written, so a close request has nothing to close.
    if (!NamespacesOn()) return;
    for (NamespaceLevel* l = gen.curNamespace; l; l = l->outer) {
        Format("}\t/* namespace %s */", l->name);
        NL();
        l->open = withUsing ? 1 : 0;
    }
    if (!withUsing) return;
    for (NamespaceLevel* l = gen.curNamespace; l; l = l->outer) {
        GenUsingNamespace(l);
        l->open = 0;
    }
}

}  // namespace hpp
