// Module and class loading: the server's load and unload events become an image of the process, a
// module of the C#-syntax evaluator with its namespaces, source files, classes (nested ones under
// their enclosing class) and line tables, and breakpoints verified against it.
#pragma once

#include <cstdint>
#include <string>

class WMCProcServices;

// Where symbols of a module are looked for: the client's directories when it gave any, else the
// module path up to its last backslash, else ".".
std::string moduleSymDirs(const char* clientDirs, const char* modulePath);

// Loads module modId of domain appDomId as the server describes it. A module the server gives no
// path or description for stays unknown; inconsistent server data is traced and skipped.
void loadManagedModule(WMCProcServices* ps, uint32_t modId, uint32_t appDomId);
// The module and its image go; an unknown module is traced only.
void unloadManagedModule(WMCProcServices* ps, uint32_t modId);
// Adds class classTok (with its nested classes, methods and lines) to the loaded module modId.
void loadManagedClass(WMCProcServices* ps, uint32_t modId, uint32_t appDomId, uint32_t classTok);
