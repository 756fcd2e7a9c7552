#include "WMCModuleLoad.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "DbkOs.h"
#include "DbkTrace.h"
#include "ExeFile.h"
#include "IProc.h"
#include "NullExeFile.h"
#include "PEFile.h"
#include "StringPool.h"
#include "WMCAppDom.h"
#include "WMCClass.h"
#include "WMCClassSetup.h"
#include "WMCEvaluator.h"
#include "WMCFunction.h"
#include "WMCModule.h"
#include "WMCModuleDescriber.h"
#include "WMCNamespace.h"
#include "WMCPCntrl.h"
#include "WMCProcServices.h"
#include "WMCScopeLookup.h"

namespace {

const char* const dynamicModuleName = "Unknown or Dynamic Module";

// The reply's last word names the language of the module's sources: 1 Ostrel, 2 C#.
constexpr uint32_t languageOstrel = 1;
constexpr uint32_t languageCSharp = 2;

// Namespaces, source files, classes, nested classes and line tables of a description, added to
// a module. Records that point outside the reply are traced and skipped.
void wmcLoadDescription(WMCModule* mod, const WMCModuleReply& reply) {
    WMCAppDom* dom = mod->appDom;
    if (!dom) {
        if (dbkDebugEnabled) dbkOds("module %d has no application domain: no classes", int(mod->moduleId));
        return;
    }
    if (dbkDebugEnabled) dbkOds("read namespaces/sourcefiles");
    std::vector<WMCNamespace*> nsVec;
    nsVec.reserve(reply.namespaces.size());
    for (const char* name : reply.namespaces) {
        WMCNamespace* ns = findNameSpace(dom, name ? name : "", true);
        WMCNamespace* tmp = findNameSpace(dom, name ? name : "", false);
        if (ns != tmp && dbkDebugEnabled) dbkOds("nsVec[i] == tmp failed for namespace <%s>", name ? name : "");
        nsVec.push_back(ns);
    }
    // The server lists the module's documents from the first each time: a class load repeats the
    // ones the module has, at the same places.
    for (size_t i = 0; i < reply.sources.size(); ++i)
        if (int32_t(i) + 1 >= mod->sourceFileCount) mod->addSourceFile(reply.sources[i]);

    if (dbkDebugEnabled) dbkOds("read (non-nested) classes tot %d", int(reply.classes.size()));
    std::vector<const WMCClassRec*> pending;
    for (const WMCClassRec& ci : reply.classes) {
        uint32_t nameSpaceX = ci.w[0];
        uint32_t encloseTok = ci.w[1];
        const char* name = ci.name ? ci.name : "";
        if (nameSpaceX == 0) {
            if (encloseTok == 0) {
                if (dbkDebugEnabled) dbkOds("ci->encloseTok failed: class %s 0x%x dropped", name, unsigned(ci.token));
                continue;
            }
            pending.push_back(&ci);
            continue;
        }
        if (encloseTok != 0 || nameSpaceX > nsVec.size()) {
            if (dbkDebugEnabled)
                dbkOds(
                    "ci->encloseTok == 0 && ci->nameSpaceX <= modInfo->nNamespaces failed: class %s 0x%x "
                    "namespace %u enclosing 0x%x",
                    name, unsigned(ci.token), unsigned(nameSpaceX), unsigned(encloseTok));
            if (nameSpaceX > nsVec.size()) continue;
        }
        uint32_t nameIdx = dom->intern(name);
        WMCClass* cls = nsVec[nameSpaceX - 1]->addClass(name, ci.token, mod, nameIdx);
        addMethods(cls, ci, mod, reply);
    }

    if (dbkDebugEnabled) dbkOds("read %d/%d nested classes", int(pending.size()), int(reply.classes.size()));
    // A nested class may come before its enclosing class when that is nested too: passes from the
    // head until one attaches nothing.
    bool attached = true;
    while (attached && !pending.empty()) {
        attached = false;
        for (auto it = pending.begin(); it != pending.end();) {
            const WMCClassRec& ci = **it;
            WMCClass* parent = mod->findClassByToken(ci.w[1]);
            if (!parent) {
                ++it;
                continue;
            }
            const char* name = ci.name ? ci.name : "";
            uint32_t nameIdx = dom->intern(name);
            if (dbkDebugEnabled) dbkOds("adding nested class %s parent %s", name, parent->name());
            auto* cls = new WMCClass(name, ci.token, mod, parent->nameSpace, parent, nameIdx);
            mod->addNestedClass(cls);
            parent->subScopes.push_back(cls);
            addMethods(cls, ci, mod, reply);
            it = pending.erase(it);
            attached = true;
        }
    }
    if (!pending.empty() && dbkDebugEnabled)
        dbkOds("%d nested classes without their enclosing class dropped", int(pending.size()));

    for (int32_t i = 1; i < mod->sourceFileCount; ++i) {
        WMCSourceFile* file = mod->sourceFile(i);
        if (!file || file->funcs.empty()) continue;
        std::stable_sort(file->funcs.begin(), file->funcs.end(),
                         [](WMCFuncSymInfo* a, WMCFuncSymInfo* b) { return compareMinLine(&a, &b) < 0; });
    }
}

bool wmcLocalReaderRequested() {
    std::string value;
    return os_getenvAll("DBK_LMDRDR", value);
}

bool wmcImageReadable(const char* path) {
    std::FILE* f = *path ? openWithWidePath(path, L"rb") : nullptr;
    if (!f) {
        if (dbkDebugEnabled) dbkOds("image file <%s> not readable", path);
        return false;
    }
    std::fclose(f);
    return true;
}

}  // namespace

std::string moduleSymDirs(const char* clientDirs, const char* modulePath) {
    if (clientDirs && *clientDirs) return clientDirs;
    const char* last = modulePath ? std::strrchr(modulePath, '\\') : nullptr;
    if (!last) return ".";
    return std::string(modulePath, size_t(last - modulePath));
}

void loadManagedModule(WMCProcServices* ps, uint32_t modId, uint32_t appDomId) {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled)
        scope.trace("WMCProc::handleModuleDelta appDomId %d modId %d %s", int(appDomId), int(modId), "add");
    WMCEvaluator* cs = ps->defaultEvaluator();
    WMCPCntrl* pc = ps->pcntrlClient();
    IProc* proc = cs ? cs->_ourProc : nullptr;
    if (!cs || !pc || !proc) return;
    std::unique_ptr<WMCPathReply> path(pc->modulePath(ps->kernelProcId(), modId));
    if (!path || !path->rc.isOk()) {
        // Without its path the module cannot be described: it stays unknown.
        if (dbkDebugEnabled) dbkOds("modPathReply && modPathReply->rc.isOk() failed: module %d skipped", int(modId));
        return;
    }
    std::string modPath = path->path ? path->path : "";
    bool dynamic = path->words[0] != 0;
    uint32_t baseAddress = path->words[1];

    BOOL ignoreSymbols = FALSE;
    LPSTR clientDirs = nullptr;
    if (proc->callBacks) {
        if (dbkDebugEnabled) dbkOds("ntfyModulePreLoad");
        std::vector<char> pathArg(modPath.begin(), modPath.end());
        pathArg.push_back('\0');
        proc->callBacks->ntfyModulePreLoad(pathArg.data(), &ignoreSymbols, &clientDirs);
    }
    std::string symDirs = moduleSymDirs(clientDirs, modPath.c_str());
    if (dbkDebugEnabled)
        dbkOds("preLoad %s ignoreSymbols=%d, symDirs = <%s>", modPath.c_str(), int(ignoreSymbols), symDirs.c_str());

    auto* pool = new StringPool;
    std::unique_ptr<WMCModuleReply> info;
    // A module with a file can be read here instead of asking the server; when the reader cannot
    // describe it, the server does.
    if (!dynamic && wmcLocalReaderRequested()) {
        WMCModuleDescriber* reader = ps->localMetadataReader();
        const char* symPath = ps->symbolPath();
        if (reader) info.reset(reader->localModInfo(modPath.c_str(), symPath ? symPath : "", *pool));
        // The module takes the pool its description's texts live in, as with the server's reply.
        if (info) info->callerPool = pool;
        if (!info && dbkDebugEnabled)
            dbkOds("no local description of %s (%s): asking the server", modPath.c_str(),
                   reader ? "reader refused" : "no reader");
    }
    if (!info) {
        if (dbkDebugEnabled) dbkOds("cmdModuleinfo");
        info.reset(pc->moduleInfo(ps->kernelProcId(), modId, 0, !ignoreSymbols, symDirs.c_str(), pool));
    }
    if (!info || !info->rc.isOk()) {
        if (dbkDebugEnabled) dbkOds("no description of module %d: skipped", int(modId));
        delete pool;
        return;
    }
    const char* name = info->name ? info->name : "";
    if (dbkDebugEnabled)
        dbkOds(" load %s haveSyms %d nClass %d nMeth %d nSources %d nNamespace %d ", name, int(info->symsPresent),
               int(info->classes.size()), int(info->methods.size()), int(info->sources.size()),
               int(info->namespaces.size()));
    if (!cs->findAppDom(appDomId)) {
        if (dbkDebugEnabled) dbkOds("module %d of unknown application domain %d skipped", int(modId), int(appDomId));
        delete pool;
        return;
    }
    if (cs->findModuleByName(name, appDomId) && dbkDebugEnabled) dbkOds("!existing failed: %s", name);

    ExeFile* image = nullptr;
    if (dynamic || proc->hostId != 0 || !wmcImageReadable(name)) {
        // The image reader reports a file it cannot open as a failure that ends the session: a
        // module whose file is not there (or not here) gets the image that reads nothing.
        image = new NullExeFile(proc, dynamic ? dynamicModuleName : name, baseAddress);
    } else {
        image = new PEFile(PEFile::ioPath, proc, baseAddress, 0, name);
    }
    if (info->symsPresent && info->words[2] == languageCSharp) image->evalTy = DbkEval_CSHARP_MSIL;
    if (info->symsPresent && info->words[2] == languageOstrel) image->evalTy = DbkEval_OSTREL_MSIL;
    ps->addModuleImage(image);

    // From here the pool is the module's.
    WMCModule* mod = cs->addModule(image, modId, *info, appDomId, dynamic, baseAddress);
    if (WMCEvaluator* ostrel = ps->ostrelEvaluator(); ostrel && !dynamic)
        ostrel->moduleDelta(image, info.get(), mod, true, symDirs.c_str());
    wmcLoadDescription(mod, *info);
    ps->verifyModuleBkPts(mod);
}

void unloadManagedModule(WMCProcServices* ps, uint32_t modId) {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("WMCProc::handleModuleDelta modId %d %s", int(modId), "del");
    WMCEvaluator* cs = ps->defaultEvaluator();
    WMCModule* mod = cs ? cs->findModule(modId) : nullptr;
    if (!mod) {
        if (dbkDebugEnabled) dbkOds("mod failed: unload of unknown module %d ignored", int(modId));
        return;
    }
    cs->delModule(mod, 0);
}

void loadManagedClass(WMCProcServices* ps, uint32_t modId, uint32_t appDomId, uint32_t classTok) {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled)
        scope.trace("WMCProc::handleClassDelta appDomId %d modId %d %s classTok 0x%x", int(appDomId), int(modId), "add",
                    unsigned(classTok));
    WMCEvaluator* cs = ps->defaultEvaluator();
    WMCPCntrl* pc = ps->pcntrlClient();
    WMCModule* mod = cs ? cs->findModule(modId) : nullptr;
    if (!mod || !pc) {
        if (dbkDebugEnabled) dbkOds("mod failed: class of unknown module %d ignored", int(modId));
        return;
    }
    if (dbkDebugEnabled) dbkOds("mod %s", mod->imagePath());
    auto* pool = new StringPool;
    mod->addModInfoReplyStrPool(pool);
    std::unique_ptr<WMCModuleReply> info(pc->moduleInfo(ps->kernelProcId(), modId, classTok, false, "", pool));
    if (!info || !info->rc.isOk()) {
        if (dbkDebugEnabled) dbkOds("no description of class 0x%x", unsigned(classTok));
        return;
    }
    if (dbkDebugEnabled)
        dbkOds("classLoad load %s  haveSyms %d nClass %d nMeth %d nSources %d nNamespace %d ",
               info->name ? info->name : "", int(info->symsPresent), int(info->classes.size()),
               int(info->methods.size()), int(info->sources.size()), int(info->namespaces.size()));
    wmcLoadDescription(mod, *info);
    ps->verifyModuleBkPts(mod);
}
