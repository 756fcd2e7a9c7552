// The compile-state file of a module: named after it with the extension ".rsm", beside it or on the
// debugger search path. A file that does not read as a compile state is no file.

#include <cstring>

#include "compile_state_file.h"
#include "debug_symbol_tables.h"
#include "dir_search.h"
#include "file_names.h"

namespace {
constexpr int kRsmSearchList = 6;
}  // namespace

std::uint32_t FindRsmFile(const char* moduleName, char* pathOut) {
    char dir[kFnMax];
    char name[kFnMax];
    FnSepDir(moduleName, dir);
    FnStrMaxCpy(name, FnFindName(moduleName), kFnMax);
    FnSetExt(name, ".rsm");
    pathOut[0] = '\0';
    std::uint32_t stamp = GetTimeStamp(dir, kRsmSearchList, name, pathOut);
    if (stamp && !VerifyRsm(pathOut)) return 0;
    return stamp;
}
