// The class inspector's counting of members along the base classes, its refresh, its sort vectors
// and its base-class slot.
#include "ClassInsp.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "DbkAssert.h"
#include "DbkRetVal.h"
#include "DbkTrace.h"
#include "ElementTypes.h"
#include "SigFormat.h"
#include "WMCAggrVal.h"
#include "WMCAppDom.h"
#include "WMCClass.h"
#include "WMCEvaluator.h"
#include "WMCFunction.h"
#include "WMCModule.h"
#include "WMCPCntrlReply.h"
#include "WMCScopeLookup.h"
#include "WMCVal.h"

namespace {

// The run-time class of the value when it knows one.
WMCClass* classInspRunTimeClass(const AggrVal* aggr, WMCClass* given) {
    return aggr && aggr->singleVal && aggr->singleVal->valClass ? aggr->singleVal->valClass : given;
}

std::string classInspBlockText(const PcBlock& b) {
    size_t n = b.size > 0 && b.data ? strnlen(static_cast<const char*>(b.data), size_t(b.size)) : 0;
    return std::string(static_cast<const char*>(b.data ? b.data : ""), n);
}

const char* classInspKindName(int kind) { return kind == 0 ? "field" : kind == 1 ? "meth" : "prop"; }

}  // namespace

ClassInsp::ClassInsp(WMCThread* t, WMCEvaluator* eval, const char* expr, const CodePos& cp, WMCClass* cls,
                     const SingleVal* value)
    : ObjInsp(t, eval, expr, cp, value), ourClass(classInspRunTimeClass(aggrVal, cls)) {
    displayFlags |= IDF_INHERITED;
    if (dbkDebugEnabled) dbkOds("ClassInsp::ClassInsp class %s", ourClass ? ourClass->name() : "");
}

ClassInsp::ClassInsp(WMCThread* t, WMCEvaluator* eval, const char* expr, const CodePos& cp, WMCClass* cls,
                     const AggrVal* aggr)
    : ObjInsp(t, eval, expr, cp, aggr), ourClass(classInspRunTimeClass(aggrVal, cls)) {
    displayFlags |= IDF_INHERITED;
    if (dbkDebugEnabled) dbkOds("ClassInsp::ClassInsp class %s", ourClass ? ourClass->name() : "");
}

ClassInsp::~ClassInsp() {
    if (dbkDebugEnabled) dbkOds("ClassInsp::~ClassInsp class %s", ourClass ? ourClass->name() : "");
}

int32_t ClassInsp::countOf(WMCClass* c, MemberKind kind) {
    WMCClassReply* info = c ? c->classInfo() : nullptr;
    if (!info) return 0;
    switch (kind) {
        case fieldKind: return int32_t(info->fields.size());
        case methodKind: return int32_t(c->methods.size());
        // The reply's records of five words with a name and a signature are the properties.
        case propKind: return int32_t(info->methods.size());
    }
    return 0;
}

int32_t ClassInsp::totalOf(MemberKind kind) const {
    return kind == fieldKind ? totFields : kind == methodKind ? totMethods : totProps;
}

void ClassInsp::countFields(bool inherited) {
    nBases = 0;
    totFields = totMethods = totProps = 0;
    isEnum = false;
    isCurrency = false;
    superClasses.clear();
    WMCClassReply* info = ourClass ? ourClass->classInfo() : nullptr;
    if (info) {
        totFields = countOf(ourClass, fieldKind);
        totMethods = countOf(ourClass, methodKind);
        totProps = countOf(ourClass, propKind);
        const char* q = ourClass->qualName();
        if (q && std::strcmp(q, "Tovrandel.Ostrel.Currency") == 0) isCurrency = true;
    }
    for (WMCClass* cur = ourClass; info && inherited;) {
        uint32_t tok = info->word1;
        if (dbkDebugEnabled) dbkOds("countFields parentTok 0x%x", unsigned(tok));
        WMCClass* next = nullptr;
        if (tok >= 0x01000000u && tok <= 0x01FFFFFFu) {
            const char* name = info->className;
            if (!name || !*name) break;
            if (std::strcmp(name, "System.Enum") == 0) isEnum = true;
            WMCEvaluator* primary = evaluator ? evaluator->primary() : nullptr;
            next = primary && primary->currAppDom ? findClass(primary->currAppDom, name) : nullptr;
        } else {
            next = cur->module ? resolveClassToken(cur->module, tok) : nullptr;
        }
        info = next ? next->classInfo() : nullptr;
        if (!info) break;
        superClasses.push_back(next);
        totFields += countOf(next, fieldKind);
        totMethods += countOf(next, methodKind);
        totProps += countOf(next, propKind);
        ++nBases;
        cur = next;
    }
    if (dbkDebugEnabled)
        dbkOds("ClassInsp::countFields(%s) tot fields %d meth %d props %d nBases %d",
               inherited ? "derived" : "no-derived", int(totFields), int(totMethods), int(totProps), int(nBases));
}

bool ClassInsp::isValueRecord() {
    if (!ourClass || !ourClass->classInfo()) return false;
    const char* q = ourClass->qualName();
    if (q &&
        (std::strcmp(q, "Tovrandel.Fenn.FMTBcd.TBcd") == 0 || std::strcmp(q, "Tovrandel.Ostrel.ShortString") == 0 ||
         std::strcmp(q, "Tovrandel.Ostrel.AnsiString") == 0))
        return true;
    ourClass->scanAttributes();
    return ourClass->hasShortStringAttr;
}

void ClassInsp::valRefresh() {
    countFields((displayFlags & IDF_INHERITED) != 0);
    dropAlphaVecs();
    titleFromExpr();
    const uint8_t* sig = aggrVal && aggrVal->sigFormat ? aggrVal->sigFormat->sig() : nullptr;
    if (!sig || !(isClassType(sig[0]) || isObjectType(sig[0]) || isGenericInstType(sig[0])))
        dbkAssertFct("isTokRef(sig) || isObjRef(sig) || isGnrRef(sig)", __FILE__, __LINE__);
    if (isEnum || isCurrency || isValueRecord()) {
        inspKind = IK_SCALAR;
        _memberCount = 0;
    } else {
        inspKind = IK_OBJECT;
        _memberCount = totFields;
    }
    _methodCount = totMethods;
    _propertyCount = totProps;
    if (inspKind == IK_OBJECT && (displayFlags & IDF_SORT_ALPHA)) mkAlphaVecs();
    if (!refreshAggr()) inspFlags = IF_BLANK;
}

void ClassInsp::dropAlphaVecs() {
    fieldAlpha.clear();
    methAlpha.clear();
    propAlpha.clear();
    alphaValid = false;
}

void ClassInsp::mkAlphaVecs() {
    dropAlphaVecs();
    for (MemberKind kind : {fieldKind, methodKind, propKind}) {
        int32_t n = totalOf(kind);
        if (n <= 0) continue;
        std::vector<std::pair<const char*, int32_t>> keys;
        for (int32_t i = 0; i < n; ++i) {
            MemberRef m;
            // Natural positions: the vector is not valid while it is being built.
            if (!memberAt(kind, i, &m)) continue;
            keys.emplace_back(memberName(kind, m), i);
        }
        std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) {
            if (!a.first || !b.first) dbkAssertFct("a && b", __FILE__, __LINE__);
            // strcmp compares as unsigned bytes: upper case before lower case.
            return std::strcmp(a.first ? a.first : "", b.first ? b.first : "") < 0;
        });
        std::vector<int32_t>& vec = kind == fieldKind ? fieldAlpha : kind == methodKind ? methAlpha : propAlpha;
        for (size_t i = 0; i < keys.size(); ++i) {
            vec.push_back(keys[i].second);
            if (dbkDebugEnabled)
                dbkOds("%s [%d] -> %s %d", classInspKindName(kind), int(i), keys[i].first, int(keys[i].second));
        }
    }
    alphaValid = totFields || totMethods || totProps;
}

bool ClassInsp::memberAt(MemberKind kind, int32_t pos, MemberRef* out) {
    int32_t total = totalOf(kind);
    if (pos < 0 || pos >= total) return false;
    int32_t natural = pos;
    const std::vector<int32_t>& vec = kind == fieldKind ? fieldAlpha : kind == methodKind ? methAlpha : propAlpha;
    if (alphaValid && !vec.empty()) {
        natural = size_t(pos) < vec.size() ? vec[size_t(pos)] : -1;
        if (natural < 0 || natural >= total) {
            dbkAssertFct(kind == fieldKind    ? "index >= 0 && index < totFields"
                         : kind == methodKind ? "index >= 0 && index < _methodCount"
                                              : "index >= 0 && index < _propertyCount",
                         __FILE__, __LINE__);
            return false;
        }
    }
    int32_t n = countOf(ourClass, kind);
    if (natural < n) {
        *out = MemberRef{ourClass, natural, false};
        return true;
    }
    natural -= n;
    for (WMCClass* c : superClasses) {
        n = countOf(c, kind);
        if (natural < n) {
            *out = MemberRef{c, natural, true};
            return true;
        }
        natural -= n;
    }
    dbkAssertFct("classPtr", __FILE__, __LINE__);
    return false;
}

LPSTR ClassInsp::memberName(MemberKind kind, const MemberRef& m) {
    WMCClassReply* info = m.cls ? m.cls->classInfo() : nullptr;
    std::string name;
    if (kind == fieldKind && info && size_t(m.ix) < info->fields.size())
        name = classInspBlockText(info->fields[size_t(m.ix)].name);
    else if (kind == propKind && info && size_t(m.ix) < info->methods.size())
        name = classInspBlockText(info->methods[size_t(m.ix)].name);
    else if (kind == methodKind && m.cls && size_t(m.ix) < m.cls->methods.size() && m.cls->methods[size_t(m.ix)]->name)
        name = m.cls->methods[size_t(m.ix)]->name;
    if (m.inherited && (displayFlags & IDF_QUAL_NAMES)) {
        const char* q = m.cls->qualName();
        name = std::string(q ? q : "") + "::" + name;
    }
    return pooled(name.c_str());
}

HRESULT ClassInsp::doGetBaseInfo(int32_t index, LPSTR* name, int32_t* membStart, int32_t* membCount, int32_t* methStart,
                                 int32_t* methCount, int32_t* propStart, int32_t* propCount) {
    const char* baseName = "{}";
    int32_t starts[3] = {}, counts[3] = {};
    if (nBases != int32_t(superClasses.size())) dbkAssertFct("nBases == superClasses.nElem()", __FILE__, __LINE__);
    if (index >= 0 && index < nBases && size_t(index) < superClasses.size()) {
        for (MemberKind kind : {fieldKind, methodKind, propKind}) {
            starts[kind] = countOf(ourClass, kind);
            for (int32_t i = 0; i < index; ++i) starts[kind] += countOf(superClasses[size_t(i)], kind);
            counts[kind] = countOf(superClasses[size_t(index)], kind);
        }
        baseName = superClasses[size_t(index)]->name();
    }
    if (dbkDebugEnabled)
        dbkOds("getBaseInfo(%d) <%s> start,count: mb %d %d mth %d %d pr %d %d ", int(index), baseName, int(starts[0]),
               int(counts[0]), int(starts[1]), int(counts[1]), int(starts[2]), int(counts[2]));
    putText(name, pooled(baseName));
    put(membStart, starts[fieldKind]);
    put(membCount, counts[fieldKind]);
    put(methStart, starts[methodKind]);
    put(methCount, counts[methodKind]);
    put(propStart, starts[propKind]);
    put(propCount, counts[propKind]);
    return orphaned() ? HRESULT(DbkRetVal(DbkErr_EVAL_FAILED, false).hr()) : S_OK;
}

HRESULT ClassInsp::doSetDisplayFlags(InspectDisplayFlags_t newFlags, InspectDisplayFlags_t* oldFlags) {
    uint32_t before = displayFlags;
    HRESULT hr = CLRInspect::doSetDisplayFlags(newFlags, oldFlags);
    bool wasSorted = (before & IDF_SORT_ALPHA) != 0, isSorted = (newFlags & IDF_SORT_ALPHA) != 0;
    if (!wasSorted && isSorted)
        mkAlphaVecs();
    else if (wasSorted && !isSorted)
        dropAlphaVecs();
    return hr;
}
