// Namespaces and classes by dotted name (matched as name-table indexes, never as text) and classes
// by token or by the type of a signature.
#pragma once

#include <cstdint>

class WMCAppDom;
class WMCClass;
class WMCEvaluator;
class WMCModule;
class WMCNamespace;

// The namespace named; with create, the missing parts are made. Without create, the deepest
// namespace matched (the root namespace when none matches).
WMCNamespace* findNameSpace(WMCAppDom* dom, const char* dottedName, bool create);
// The class (or nested class) named, or null. A name whose every part is a namespace names none.
WMCClass* findClass(WMCAppDom* dom, const char* qualifiedName);
// A TypeDef token through the module's class index, a TypeRef token through the server's
// resolution and the current domain; any other token gives null.
WMCClass* resolveClassToken(WMCModule* mod, uint32_t token);
// The class a type in a signature denotes; *sig points at the type's first byte.
WMCClass* classFromSig(WMCEvaluator* eval, const uint8_t* sig, const uint8_t* sigEnd, WMCModule* mod);
