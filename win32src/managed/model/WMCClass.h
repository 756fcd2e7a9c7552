// A class of a managed module: its place in the scope tree, its methods and the details fetched
// once from the process-control server.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "WMCScope.h"

class StringPool;
class WMCClassReply;
class WMCFunction;
class WMCModule;
class WMCNamespace;

class WMCClass : public WMCScope {
public:
    // The parent scope is the enclosing class when there is one, else the namespace.
    WMCClass(const char* className, uint32_t tok, WMCModule* mod, WMCNamespace* ns, WMCClass* enclosing,
             uint32_t nameIdx);
    ~WMCClass() override;

    const char* name() const override { return _name; }
    int32_t itemCount(int32_t itemType) const override;

    // The class details, fetched on first use; null when the server gave none (asked again next time).
    WMCClassReply* classInfo();
    // "Namespace.Outer.Inner", built once; null without class details.
    const char* qualName();
    // Sets the Ostrel attribute flags (short string, set element type) from the class's custom
    // attributes, once.
    void scanAttributes();

    StringPool* classInfoPool = nullptr;
    std::string qualNameCache;
    bool hasShortStringAttr = false;
    bool hasSetElemTypeAttr = false;
    bool attrsScanned = false;
    const char* _name;  // lives in a reply's string pool
    uint32_t token;
    WMCModule* module;
    WMCNamespace* nameSpace;
    WMCClass* enclosingClass;
    int32_t methodCount = 0;
    uint32_t typeDefFlags = 0;
    std::vector<WMCFunction*> methods;  // in creation order; the module owns the functions
    WMCClassReply* classInfoReply = nullptr;
};
