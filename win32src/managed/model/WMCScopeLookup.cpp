/*
 * Turns dotted names, metadata tokens and signature bytes into the namespaces and classes of an
 * application domain. A dotted name is split into interned parts and matched down the scope tree
 * from the root namespace; a class lookup then goes on into the classes of the deepest namespace
 * reached. A signature leads to a token or to a fixed System name, and a TypeRef token to a name
 * from the server, so these paths also end in findClass.
 */
#include "WMCScopeLookup.h"

#include <memory>
#include <string>
#include <vector>

#include "DbkAssert.h"
#include "DbkTrace.h"
#include "WMCAppDom.h"
#include "WMCClass.h"
#include "WMCEvaluator.h"
#include "WMCModule.h"
#include "WMCNamespace.h"
#include "WMCPCntrl.h"
#include "WMCProcServices.h"

namespace {

struct WMCNamePart {
    const char* text;
    uint32_t index;
};

// The root ("") followed by each part between dots, each interned in the domain's name table.
std::vector<WMCNamePart> wmcSplitDottedName(WMCAppDom* dom, const char* dotted) {
    std::vector<WMCNamePart> parts;
    const char* t = nullptr;
    // This part stands for the root namespace, so the list is never empty: a null or empty name
    // gives one part and "X.Y" gives three.
    uint32_t i = dom->intern("", &t);
    parts.push_back({t, i});
    std::string name = dotted ? dotted : "";
    size_t start = 0;
    // The test only keeps an empty name out; the break after the last part ends the loop. A
    // doubled or trailing dot gives an empty part.
    while (!name.empty()) {
        size_t dot = name.find('.', start);
        std::string part = name.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        i = dom->intern(part.c_str(), &t);
        parts.push_back({t, i});
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    return parts;
}

// Matches scope against part i and, through its sub-scopes, the parts after it; the deepest scope
// matched and the number of parts matched are kept.
void wmcMatchScopePath(WMCScope* scope, const std::vector<WMCNamePart>& parts, size_t i, WMCScope*& found,
                       size_t& matched) {
    if (scope->nameIndex != parts[i].index) return;
    if (i + 1 > matched) {
        matched = i + 1;
        found = scope;
    }
    if (i + 1 >= parts.size()) return;
    for (WMCScope* sub : scope->subScopes) {
        size_t before = matched;
        wmcMatchScopePath(sub, parts, i + 1, found, matched);
        // The first sub-scope to match part i + 1 settles the search, even if it fails further
        // down; a later one of the same name is not tried.
        if (matched > before) return;
    }
}

}  // namespace

WMCNamespace* findNameSpace(WMCAppDom* dom, const char* dottedName, bool create) {
    if (dbkDebugEnabled) dbkOds("findNameSpace ns <%s>", dottedName ? dottedName : "");
    std::vector<WMCNamePart> parts = wmcSplitDottedName(dom, dottedName);
    WMCScope* found = nullptr;
    size_t matched = 0;
    wmcMatchScopePath(dom->rootNs, parts, 0, found, matched);
    auto* ns = static_cast<WMCNamespace*>(found ? found : dom->rootNs);
    if (matched == parts.size() || !create) return ns;
    // The parts before matched already exist. If X is there, "X.Y.Z" has four parts with two
    // matched, so Y is made under X and Z under Y.
    for (size_t i = matched; i < parts.size(); ++i) {
        auto* child = new WMCNamespace(parts[i].text, ns, parts[i].index);
        dom->namespaces.push_back(child);
        ns->subScopes.push_back(child);
        ns = child;
    }
    return ns;
}

WMCClass* findClass(WMCAppDom* dom, const char* qualifiedName) {
    if (!dom) return nullptr;
    std::vector<WMCNamePart> parts = wmcSplitDottedName(dom, qualifiedName);
    WMCScope* found = nullptr;
    size_t matched = 0;
    wmcMatchScopePath(dom->rootNs, parts, 0, found, matched);
    // A part must be left for the class, since the match below reads parts[matched].
    if (matched >= parts.size()) return nullptr;
    auto* ns = static_cast<WMCNamespace*>(found);
    dbkAssert(ns);
    if (!ns) return nullptr;
    for (WMCClass* c : ns->classes) {
        WMCScope* cp = nullptr;
        // Each class starts from the namespace count, so a partial match in one does not carry
        // over to the next. For N.M.Outer.Inner the count is 3 after the namespaces, 4 with Outer
        // and 5 with Inner.
        size_t classMatched = matched;
        wmcMatchScopePath(c, parts, matched, cp, classMatched);
        if (classMatched == parts.size()) {
            dbkAssert(cp);
            return static_cast<WMCClass*>(cp);
        }
    }
    return nullptr;
}

WMCClass* resolveClassToken(WMCModule* mod, uint32_t token) {
    if (!mod) return nullptr;
    uint32_t ty = token & 0xFF000000u;
    if (ty == 0x02000000u) return mod->findClassByToken(token);
    if (ty != 0x01000000u) {
        if (dbkDebugEnabled)
            dbkOds("resolveClassToken unresolved tk 0x%x ty 0x%x", unsigned(token), unsigned(ty >> 24));
        return nullptr;
    }
    WMCEvaluator* eval = mod->evaluator()->primary();
    WMCPCntrl* pc = eval->services->pcntrlClient();
    std::unique_ptr<WMCResolveReply> reply(
        pc ? pc->moduleResolveTypeRef(eval->services->kernelProcId(), mod->moduleId, token) : nullptr);
    if (!reply || !reply->rc.isOk() || !reply->modName) {
        if (dbkDebugEnabled)
            dbkOds("WMCModule:resolveClassToken 0x%x in module %s resolve error", unsigned(token), mod->imagePath());
        return nullptr;
    }
    if (dbkDebugEnabled)
        dbkOds("WMCModule:resolveClassToken 0x%x in module %s resolved to %s", unsigned(token), mod->imagePath(),
               reply->modName);
    // The search is in the evaluator's current domain, so a type with no class there gives null
    // even though the server resolved it.
    return findClass(eval->currAppDom, reply->modName);
}

namespace {

// An ECMA-335 compressed unsigned integer; false when the bytes run out.
bool wmcSigUncompress(const uint8_t*& p, const uint8_t* end, uint32_t& v) {
    // p moves and v is set only on success. The top bits of the first byte give the length: 0x10
    // is 16 in one byte, and 0x81 0x05 is 0x105 in two.
    if (p >= end) return false;
    uint8_t b0 = *p;
    if ((b0 & 0x80) == 0) {
        v = b0;
        p += 1;
    } else if ((b0 & 0xC0) == 0x80) {
        if (end - p < 2) return false;
        v = (uint32_t(b0 & 0x3F) << 8) | p[1];
        p += 2;
    } else if ((b0 & 0xE0) == 0xC0) {
        if (end - p < 4) return false;
        v = (uint32_t(b0 & 0x1F) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
        p += 4;
    } else {
        return false;
    }
    return true;
}

}  // namespace

WMCClass* classFromSig(WMCEvaluator* eval, const uint8_t* sig, const uint8_t* sigEnd, WMCModule* mod) {
    const uint8_t* p = sig;
    if (p < sigEnd && *p == 0x15) ++p;  // GENERICINST: the generic type definition follows
    if (p >= sigEnd) return nullptr;
    uint8_t ty = *p++;
    if (ty == 0x12 || ty == 0x11) {  // CLASS, VALUETYPE
        uint32_t coded = 0;
        if (!wmcSigUncompress(p, sigEnd, coded)) return nullptr;
        // The low two bits choose the table and the rest is the row: 0x10 has tag 0 and row 4,
        // giving 0x02000004. Tag 3 has no table and is not resolved.
        static const uint32_t tables[4] = {0x02000000u, 0x01000000u, 0x1B000000u, 0};
        uint32_t token = tables[coded & 3] | (coded >> 2);
        WMCClass* c = (coded & 3) == 3 ? nullptr : resolveClassToken(mod, token);
        if (dbkDebugEnabled) {
            if (c)
                dbkOds("classFromSig:: token 0x%x reference to class %s", unsigned(token), c->name());
            else
                dbkOds("classFromSig:: could not resolve token 0x%x", unsigned(token));
        }
        return c;
    }
    WMCAppDom* dom = eval ? eval->primary()->currAppDom : nullptr;
    if (ty == 0x1C) return findClass(dom, "System.Object");
    if (ty == 0x0E) return findClass(dom, "System.String");
    // The element type that follows is not read, so it does not affect the result.
    if (ty == 0x1D || ty == 0x14) return findClass(dom, "System.Array");
    return nullptr;
}
