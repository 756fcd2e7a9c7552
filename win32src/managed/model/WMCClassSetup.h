// Fills a class from its descriptor in a module-information reply: its methods become functions of
// the module; the process's entry method gets the initial breakpoint.
#pragma once

class WMCClass;
class WMCFunction;
class WMCModule;
class WMCModuleReply;
struct WMCClassRec;
struct WMCMethodRec;

// Records that point outside the reply are skipped with a trace.
void addMethods(WMCClass* cls, const WMCClassRec& descr, WMCModule* mod, const WMCModuleReply& reply);
WMCFunction* addMethod(WMCClass* cls, const WMCMethodRec& rec, const char* name);
