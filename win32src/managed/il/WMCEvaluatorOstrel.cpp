#include "WMCEvaluatorOstrel.h"

#include <cstring>
#include <vector>

#include "DbkAssert.h"
#include "DbkOs.h"
#include "DbkTrace.h"
#include "ExeFile.h"
#include "WMCModule.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

void* ostrelLoadLibrary(const std::string& path) {
#ifdef _WIN32
    int n = MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, nullptr, 0);
    if (n <= 1) return nullptr;
    std::vector<wchar_t> wide(size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, wide.data(), n);
    return LoadLibraryW(wide.data());
#else
    return dlopen(path.c_str(), RTLD_NOW);
#endif
}

void* ostrelExport(void* module, const char* name) {
#ifdef _WIN32
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
#else
    return dlsym(module, name);
#endif
}

void ostrelModulePath(void* module, char* buf, size_t size) {
    buf[0] = '\0';
#ifdef _WIN32
    DWORD n = GetModuleFileNameA(static_cast<HMODULE>(module), buf, DWORD(size));
    if (n == 0 || n >= size) buf[0] = '\0';
#else
    void* sym = dlsym(module, DBEVAL32_INIT_PROC_NAME);
    Dl_info info;
    if (sym && dladdr(sym, &info) != 0 && info.dli_fname) {
        std::strncpy(buf, info.dli_fname, size - 1);
        buf[size - 1] = '\0';
    }
#endif
}

}  // namespace

std::string WMCEvaluatorOstrel::defaultLibraryPath() {
    char self[520] = {};
    os_dllfilename(self, int(sizeof self));
    std::string dir(self);
    size_t cut = dir.find_last_of("\\/");
    dir = cut == std::string::npos ? std::string() : dir.substr(0, cut + 1);
    return dir + wmcOstrelLibraryName;
}

WMCEvaluatorOstrel::WMCEvaluatorOstrel(IProc* proc, WMCProcServices* services, const char* libraryPath)
    : WMCEvaluator(DbkEval_OSTREL_MSIL, proc, services), callbacks(this), engine(this) {
    if (dbkDebugEnabled) dbkOds("WMCEvaluatorOstrel::WMCEvaluatorOstrel");
    std::string path = libraryPath ? std::string(libraryPath) : defaultLibraryPath();
    // Only the full path: a library of that name elsewhere (the current directory among them)
    // is never taken.
    library = path.empty() ? nullptr : ostrelLoadLibrary(path);
    DbEval32InitProc_t initProc = library ? load(library) : nullptr;
    if (!library) {
        notBoundWhy = "no library " + path;
    } else if (!initProc) {
        // Appended in place: g++ 12 takes the chain of temporaries for an overrun (-Warray-bounds).
        notBoundWhy = "no entry ";
        notBoundWhy.append(DBEVAL32_INIT_PROC_NAME).append(" in ").append(path);
    } else {
        compEval = initProc(&callbacks, 0);
        if (!compEval)
            notBoundWhy = "could not initialize evaluator";
        else
            compEval->startProcess();
    }
}

WMCEvaluatorOstrel::~WMCEvaluatorOstrel() {
    // The engine and callbacks the thread's request uses are this class's own: the request ends
    // before they go.
    stopEvalThread();
    if (dbkDebugEnabled) dbkOds("WMCEvaluatorOstrel::~WMCEvaluatorOstrel()");
    // The object is the library's and the library stays loaded: only the session ends.
    if (compEval) compEval->terminateProcess();
    compEval = nullptr;
}

bool WMCEvaluatorOstrel::init() {
    WMCEvaluator::init();
    if (!compEval && dbkDebugEnabled) dbkOds("WMCEvaluatorOstrel::init: %s", notBoundWhy.c_str());
    return compEval != nullptr;
}

DbEval32InitProc_t WMCEvaluatorOstrel::load(void* module) {
    char path[260];
    ostrelModulePath(module, path, sizeof path);
    auto initProc = reinterpret_cast<DbEval32InitProc_t>(ostrelExport(module, DBEVAL32_INIT_PROC_NAME));
    if (dbkDebugEnabled)
        dbkOds("WMCEvaluatorOstrel::load h 0x%p path %s initProx 0x%p", module, path,
               reinterpret_cast<void*>(initProc));
    return initProc;
}

void WMCEvaluatorOstrel::moduleDelta(ExeFile* image, const WMCModuleReply*, WMCModule* mod, bool isAdd,
                                     const char* symDirs) {
    if (dbkDebugEnabled)
        dbkOds("WMCEvaluatorOstrel::moduleDelta %s modSymPath <%s>", isAdd ? "add" : "del", symDirs ? symDirs : "");
    if (!compEval) return;
    if (!isAdd) {
        if (mod && mod->ostrelStabIndex >= 0) {
            if (dbkDebugEnabled) dbkOds("delSymTab %d", int(mod->ostrelStabIndex));
            compEval->delSymTab(mod->ostrelStabIndex, 1);
        }
        return;
    }
    if (!image) return;
    const char* path = image->path() ? image->path() : "";
    if (dbkDebugEnabled) dbkOds("path %s", path);
    compEval->startProcess();

    std::string dirs = symDirs ? symDirs : "";
    std::vector<char> searchPath(dirs.begin(), dirs.end());
    searchPath.push_back('\0');
    dbeval32::EvaluatorOption opt{};
    opt.kind = EvaluatorOptionKind_t(0);
    opt.searchPath = searchPath.data();
    if (dbkDebugEnabled) dbkOds("sym search path  %s", searchPath.data());
    compEval->setOption(&opt);

    const int32_t nObjs = image->nObjects();
    std::vector<dbeval32::ObjInfo> objs(size_t(nObjs > 0 ? nObjs : 0));
    std::vector<dbeval32::ObjInfo*> objPtrs(objs.size());
    for (int32_t i = 0; i < nObjs; ++i) {
        const ObjInfo& o = image->object(i);
        objs[size_t(i)] = {reinterpret_cast<void*>(uintptr_t(o.base)), o.len, o.isText, o.objTab};
        objPtrs[size_t(i)] = &objs[size_t(i)];
    }
    dbeval32::ADDRESS entry = 0;
    int noSyms = 0;
    int index = compEval->addSymTab(path, unsigned(objs.size()), objPtrs.empty() ? nullptr : objPtrs.data(), &entry, 0,
                                    nullptr, &noSyms, 0, 0, 0);
    if (dbkDebugEnabled)
        dbkOds("addSymTab ( modName=%s, fullName=%s ) ->  indx %d hasInfo %d entryPt 0x%x nObj %d", image->modName(),
               path, index, int(noSyms == 0), 0u, int(nObjs));
    if (noSyms == 0) {
        image->evalTy = DbkEval_OSTREL_MSIL;
        if (mod) mod->ostrelStabIndex = index;
    }
}
