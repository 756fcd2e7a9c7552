// A minimal image registration for the life events until the process's full image handling
// (client notice before load, evaluator choice, address map, log records) takes its place.
#include <cstdint>
#include <vector>

#include "DbkList.h"
#include "DbkTrace.h"
#include "IEvaluator.h"
#include "ILinkUnit.h"
#include "PEFile.h"
#include "W32Proc.h"

namespace kvn {

void W32Proc::addPEFile(uint32_t fileHandle, uint32_t imageBase, const char* name) {
    // A maker-signed main image comes at the first stop, from what its creation event gave.
    if (imageBase == 0 && makerImage) {
        imageBase = deferredImageBase;
        fileHandle = deferredImageFile;
    }
    int32_t unknownModules = 0;
    auto* pe = new PEFile(this, imageBase, intptr_t(fileHandle), name, unknownModules);
    pe->resolveForwarder = [this](uint32_t at) { return resolveForwarder(at); };
    exeFiles.append(pe);
    IListIter<IEvaluator> it(evaluators);
    while (IEvaluator* e = it.next()) e->handleNewExeFile(static_cast<ExeFile*>(pe));
}

void W32Proc::delPEFile(PEFile* pe) {
    if (dbkDebugEnabled) dbkOds("W32Proc::delPEFile %s", pe->modName());
    for (ILinkUnit* lu : linkUnitsOf(static_cast<ExeFile*>(pe))) lu->_ourEvaluator->delLinkUnit(lu);
    exeFiles.unlink(pe);
    delete pe;
}

}  // namespace kvn
