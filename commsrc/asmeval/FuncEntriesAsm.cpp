// The function entries of a module without debug information.
#include "FuncEntriesAsm.h"

#include <algorithm>
#include <cstring>

#include "ApiLock.h"
#include "DbkAssert.h"
#include "EvalAsm.h"
#include "ExeFile.h"
#include "LinkUnitAsm.h"
#include "PEFile.h"

FuncEntriesAsm::FuncEntriesAsm(LinkUnitAsm& lu) : _ourLinkUnit(lu) { _ourLinkUnit.AddRef(); }

FuncEntriesAsm::~FuncEntriesAsm() { _ourLinkUnit.Release(); }

HRESULT DBK_CALL FuncEntriesAsm::skip(int32_t nToSkip) {
    DBK_API_ENTER(_ourLinkUnit.session(), "FuncEntriesAsm::skip");
    // The position only moves forward.
    const int32_t nSyms = _ourLinkUnit.exeFile()->getNSyms();
    if (nToSkip > 0) _curIndex = int32_t(std::min<int64_t>(int64_t(_curIndex) + nToSkip, nSyms));
    return S_OK;
    DBK_API_LEAVE
}

int32_t FuncEntriesAsm::nextExports(DbkFuncEntry* buf, int32_t nMax) {
    ExeFile* file = _ourLinkUnit.exeFile();
    auto* pe = dynamic_cast<PEFile*>(file);
    const int32_t nNamed = file->getNSyms();
    const int32_t end = nMax > 0 ? int32_t(std::min<int64_t>(int64_t(_curIndex) + nMax, nNamed)) : _curIndex;
    int32_t copied = 0;
    // Every named export is an entry: exports carry no mark of what is code.
    for (; _curIndex < end; ++_curIndex) {
        if (!(_curIndex >= 0 && _curIndex < nNamed)) dbkAssertFct("n >= 0 && n < _nnamedSyms", __FILE__, __LINE__);
        const char* name = nullptr;
        const uint32_t target = pe ? pe->namedExportTarget(uint32_t(_curIndex), &name) : 0;
        DbkFuncEntry& e = buf[copied++];
        e.name = name;
        e.addr = _ourLinkUnit.evalAsm().makeAddr(target);
        e.size = 0;
        e.flags = 0;
    }
    return copied;
}

HRESULT DBK_CALL FuncEntriesAsm::next(DbkFuncEntry* buf, int32_t nMax, int32_t* nCopied) {
    DBK_API_ENTER(_ourLinkUnit.session(), "FuncEntriesAsm::next");
    int32_t copied = 0;
    if (_ourLinkUnit.narrow()) {
        if (!_ourLinkUnit.orphaned() && buf) copied = nextExports(buf, nMax);
    } else if (!_ourLinkUnit.orphaned() && buf) {
        ExeFile* file = _ourLinkUnit.exeFile();
        const int32_t nSyms = file->getNSyms();
        while (_curIndex < nSyms && copied < nMax) {
            const char* name = file->getSym(_curIndex++);
            ExeFile::Sym sym;
            if (!name || !file->getSym(name, sym) || !sym.name || !sym.isFunc()) continue;
            DbkFuncEntry& e = buf[copied++];
            e.name = sym.name;
            std::memset(&e.addr, 0, sizeof e.addr);
            e.addr.form = DAF_64;
            e.addr.u.a64.off = sym.addr;
            e.size = sym.size;
            e.flags = sym.flags;
        }
    }
    if (nCopied) *nCopied = copied;
    return S_OK;
    DBK_API_LEAVE
}
