#include "WMCClass.h"

#include <cstring>
#include <vector>

#include "DbkTrace.h"
#include "StringPool.h"
#include "WMCEvaluator.h"
#include "WMCModule.h"
#include "WMCNamespace.h"
#include "WMCPCntrl.h"
#include "WMCProcServices.h"
#include "WMCScopeLookup.h"

WMCClass::WMCClass(const char* className, uint32_t tok, WMCModule* mod, WMCNamespace* ns, WMCClass* enclosing,
                   uint32_t nameIdx)
    : WMCScope(WMCScope_CLASS, enclosing ? static_cast<WMCScope*>(enclosing) : ns, nameIdx),
      _name(className ? className : ""),
      token(tok),
      module(mod),
      nameSpace(ns),
      enclosingClass(enclosing) {}

WMCClass::~WMCClass() {
    delete classInfoReply;
    delete classInfoPool;
}

int32_t WMCClass::itemCount(int32_t itemType) const {
    if (itemType == WMCItem_METHODS) return int32_t(methods.size());
    if (itemType == WMCItem_CLASSES) return int32_t(subScopes.size());
    return 0;
}

WMCClassReply* WMCClass::classInfo() {
    if (classInfoReply) return classInfoReply;
    WMCProcServices* ps = module ? module->evaluator()->services : nullptr;
    WMCPCntrl* pc = ps ? ps->pcntrlClient() : nullptr;
    if (!pc) return nullptr;
    if (!classInfoPool) classInfoPool = new StringPool;
    WMCClassReply* reply = pc->classInfo(ps->kernelProcId(), module->moduleId, token, classInfoPool);
    if (!reply || !reply->rc.isOk()) {
        delete reply;
        return nullptr;
    }
    classInfoReply = reply;
    if (dbkDebugEnabled)
        dbkOds("WMCClassInfo %s -> nFields %d nProps %d", _name, int(reply->fields.size()), int(reply->props.size()));
    return classInfoReply;
}

const char* WMCClass::qualName() {
    if (!qualNameCache.empty()) return qualNameCache.c_str();
    if (!classInfo()) return nullptr;
    std::vector<const char*> parts;
    for (WMCScope* s = this; s; s = s->parent) {
        if (s->kind == WMCScope_CLASS) {
            parts.push_back(s->name());
        } else if (s->kind == WMCScope_NAMESPACE) {
            if (!s->parent) break;  // the root namespace adds nothing
            parts.push_back(s->name());
        } else {
            break;
        }
    }
    std::string q;
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
        if (!q.empty()) q += '.';
        q += *it;
    }
    qualNameCache = q;
    if (dbkDebugEnabled) dbkOds("qualName %s->%s", _name, qualNameCache.c_str());
    return qualNameCache.c_str();
}

void WMCClass::scanAttributes() {
    if (attrsScanned) return;
    attrsScanned = true;
    hasShortStringAttr = false;
    hasSetElemTypeAttr = false;
    WMCClassReply* info = classInfo();
    if (!info) return;
    // The reply's last records are the custom attributes: the attribute class token first.
    for (const WMCNamedWords& attr : info->props) {
        WMCClass* attrClass = resolveClassToken(module, attr.w[0]);
        const char* q = attrClass ? attrClass->qualName() : nullptr;
        if (!q) continue;
        if (std::strcmp(q, "Tovrandel.Ostrel.TShortStringAttribute") == 0) hasShortStringAttr = true;
        if (std::strcmp(q, "Tovrandel.Ostrel.TSetElementTypeAttribute") == 0) hasSetElemTypeAttr = true;
    }
}
