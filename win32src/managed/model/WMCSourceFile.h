// One source file of a managed module: its name, its largest line and the line information of the
// functions whose lines lie in it, sorted by smallest line once the module is loaded.
#pragma once

#include <cstdint>
#include <vector>

class WMCFuncSymInfo;
class WMCModule;

struct WMCSourceFile {
    WMCModule* module;
    const char* name;
    int32_t maxLineNum = 0;
    int32_t index;
    std::vector<WMCFuncSymInfo*> funcs;
};
