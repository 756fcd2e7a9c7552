// The Win64 evaluator host: construction and the evaluator thread, the binding of the library,
// the registration of every module with the evaluator, the evaluator's Win64 queries and the
// lookup of the debuggee's function-call wrapper.
#include "W64Eval32.h"
#include "W64FCallHndlr.h"

#include <io.h>
#include <process.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "DbkAssert.h"
#include "DbkNames.h"
#include "DbkTrace.h"
#include "IDbk.h"
#include "LinkUnit32.h"
#include "PE64File.h"
#include "W64EvHndlr.h"
#include "W64FCallHndlrMaker.h"
#include "W64Proc.h"
#include "W64Thread.h"

namespace w64 {

namespace {

// Module registration traces are of this category.
constexpr uint32_t moduleTraceCategory = 0x800;

void* osHandleOf(FILE* f) {
    if (!f) return nullptr;
    intptr_t h = _get_osfhandle(_fileno(f));
    return h == -1 ? nullptr : reinterpret_cast<void*>(h);
}

EvHndlr* makeFCallHndlr(W64Proc& proc, W64Thread& thread, uint64_t callSiteAddr, uint64_t catchAddr,
                        Eval32Hndlr* waiting) {
    return new W64FCallHndlr(proc, thread, callSiteAddr, catchAddr, waiting);
}

}  // namespace

W64FCallHndlrMaker& w64FCallHndlrMaker() {
    static W64FCallHndlrMaker maker = makeFCallHndlr;
    return maker;
}

IEvaluator* makeW64Eval32(W64Proc& proc, DbkEvalTy_t evalTy) { return new W64Eval32(evalTy, proc); }

W64Eval32::W64Eval32(DbkEvalTy_t evalTy, W64Proc& proc) : Eval32(evalTy, proc), nStartFuncs(0), _w64Proc(&proc) {
    if (dbkDebugEnabled) dbkOds("W64Eval32::W64Eval32(DbkEvalTy_t %s)", evalTypeStr(int(evalTy)));
}

W64Eval32::W64Eval32(IDbk& session) : Eval32(session), nStartFuncs(-1), _w64Proc(nullptr) {}

W64Eval32::~W64Eval32() {
    if (evalThreadH) CloseHandle(evalThreadH);
}

bool W64Eval32::init() {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("W64Eval32::init()");
    bool ok = Eval32::init();
    if (ok && !isConstEval()) {
        unsigned id = 0;
        uintptr_t h = _beginthreadex(nullptr, 0, &W64Eval32::threadFunc, this, 0, &id);
        dbkAssert(h != 0);
        evalThreadH = reinterpret_cast<HANDLE>(h);
        evalThreadId = id;
    }
    return ok;
}

DbEval32InitProc_t W64Eval32::load(DbkHMODULE inst) {
    if (dbkDebugEnabled) dbkOds("W64Eval32::load(%p)", static_cast<void*>(inst));
    auto initProc =
        reinterpret_cast<DbEval32InitProc_t>(reinterpret_cast<void*>(GetProcAddress(inst, DBEVAL32_INIT_PROC_NAME)));
    if (dbkDebugEnabled) dbkOds("initProc %p", reinterpret_cast<void*>(initProc));
    return initProc;
}

unsigned __stdcall W64Eval32::threadFunc(void* host) {
    auto* self = static_cast<W64Eval32*>(host);
    if (dbkDebugEnabled)
        dbkOds("dbk proc %d: %s eval thread created [pid %d]", self->_w64Proc ? int(self->_w64Proc->_dbkProcId) : 0,
               evalTypeStr(int(self->_evalTy)), int(GetCurrentProcessId()));
    self->evalThreadMain();
    return 0;
}

void W64Eval32::handleProcGone(bool firstCall) { Eval32::handleProcGone(firstCall); }

void W64Eval32::handleNewExeFile(void* image) {
    if (isConstEval() || !_w64Proc) return;
    auto* pe = dynamic_cast<PE64File*>(static_cast<ExeFile*>(image));
    if (!pe) return;
    BOOL ignoreSymbols = FALSE;
    const char* symDirs = "";
    if (IDbkProcClntOps* ops = _w64Proc->callBacks) {
        if (dbkDebugEnabled) dbkOds(moduleTraceCategory, "ntfyModulePreLoad %s", pe->path());
        LPSTR dirs = nullptr;
        ops->ntfyModulePreLoad(pe->fullNameOfFile, &ignoreSymbols, &dirs);
        if (dirs) symDirs = dirs;
        if (dbkDebugEnabled) dbkOds("ignoreSymbols %d symDirs \"%s\"", int(ignoreSymbols), symDirs);
    }
    if (ignoreSymbols) return;
    if (!bound()) return;

    // The evaluator gets a copy of its own: the client's text need not outlive the call.
    std::vector<char> dirsCopy(symDirs, symDirs + std::strlen(symDirs) + 1);
    dbeval32::EvaluatorOption opt{};
    opt.kind = EvaluatorOptionKind_t(0);
    opt.searchPath = dirsCopy.data();
    compEval(nullptr)->setOption(&opt);

    const int32_t nObjs = pe->nObjects();
    std::vector<dbeval32::ObjInfo> objs(size_t(nObjs > 0 ? nObjs : 0));
    std::vector<dbeval32::ObjInfo*> objPtrs;
    for (int32_t i = 0; i < nObjs; ++i) {
        const ObjInfo& o = pe->object(i);
        objs[size_t(i)] = {reinterpret_cast<void*>(uintptr_t(o.base)), o.len, o.isText, o.objTab};
        objPtrs.push_back(&objs[size_t(i)]);
    }
    const int32_t nRunFuncs = pe->getNRunFuncEntries();
    const uint32_t runFuncRva = pe->exceptionDirRVA();
    if (dbkDebugEnabled) {
        dbkOds("addSymTab: eval %s path %s nObjs %d, delta 0x%x runtime_func: n %d rva 0x%x", evalTypeStr(int(_evalTy)),
               pe->path(), int(nObjs), 0u, int(nRunFuncs), unsigned(runFuncRva));
        for (int32_t i = 0; i < nObjs; ++i)
            dbkOds("obj[%d] base %p len %p, isText %d", int(i), objs[size_t(i)].base,
                   reinterpret_cast<void*>(uintptr_t(objs[size_t(i)].len)), int(objs[size_t(i)].isText));
    }
    ADDRESS entry = 0;
    int flags = 0;
    int index =
        compEval(nullptr)->addSymTab(pe->path(), unsigned(nObjs), objPtrs.empty() ? nullptr : objPtrs.data(), &entry,
                                     pe->baseAddress, osHandleOf(pe->file()), &flags, 0, nRunFuncs, runFuncRva);
    if (dbkDebugEnabled)
        dbkOds("addSymTab: eval %s path %s base %p index %d entry %p flags %d", evalTypeStr(int(_evalTy)), pe->path(),
               reinterpret_cast<void*>(uintptr_t(pe->baseAddress)), index, reinterpret_cast<void*>(uintptr_t(entry)),
               flags);
    if (index < 0) return;
    auto* lu = new LinkUnit32(*this, index, flags == 0, entry, pe);
    if (lu->_hasDbgInfo && pe->evalTy == DbkEval_ASM) pe->evalTy = _evalTy;
    pe->linkUnits.append(lu);
    addLinkUnit(lu);
}

void W64Eval32::terminateEval() { dbkAssertFct("DBK not implemented: W64Eval32::terminateEval", __FILE__, __LINE__); }

exceptRecordPtr W64Eval32::getExceptionRecord() { return nullptr; }

Eval32::ADDRESS W64Eval32::lookupSymbolAddress(STabIndx tab, const char* name, STabIndx* foundIn) {
    if (foundIn) *foundIn = -1;
    if (!name || !_w64Proc) return 0;
    if (tab != -1) {
        LinkUnit32* lu = findEvalLinkUnit(tab);
        if (lu && lu->image)
            if (ADDRESS a = lu->image->getSymAddr(name)) {
                if (foundIn) *foundIn = tab;
                return a;
            }
    }
    IListIter<ExeFile> it(_w64Proc->exeFiles);
    while (ExeFile* exe = it.next()) {
        ADDRESS a = exe->getSymAddr(name);
        if (!a) continue;
        if (foundIn) {
            IListIter<ILinkUnit> lus(linkUnitPtrList);
            while (ILinkUnit* l = lus.next())
                if (static_cast<LinkUnit32*>(l)->image == exe) *foundIn = static_cast<LinkUnit32*>(l)->stabIndex;
        }
        return a;
    }
    return 0;
}

int W64Eval32::getRuntimeInfo(ADDRESS queryAddr, ADDRESS* rfAddrPtr, ADDRESS* rfBasePtr, dbeval32::RunFunc* rfPtr) {
    uint64_t rfAddr = 0, rfBase = 0;
    RuntimeFunction rf{};
    bool found = _w64Proc && _w64Proc->funcInfoAtAddr(queryAddr, rfAddr, rfBase, rf);
    if (rfAddrPtr) *rfAddrPtr = rfAddr;
    if (rfBasePtr) *rfBasePtr = rfBase;
    if (rfPtr) *rfPtr = {rf.BeginAddress, rf.EndAddress, rf.UnwindData};
    return found ? 1 : 0;
}

void* W64Eval32::getProcessHandle() { return _w64Proc ? _w64Proc->procCreateInfo.hProcess : nullptr; }

int32_t W64Eval32::moveMemPiece(bool write, ADDRESS addr, void* buf, int32_t count) {
    int32_t moved = 0;
    DbkRetVal rv = write ? _w64Proc->setMem(addr, count, buf, &moved)
                         : _w64Proc->getMem(addr, count, static_cast<uint8_t*>(buf), &moved);
    return rv.isErr() && moved == 0 ? -1 : moved;
}

DbkRetVal W64Eval32::doEvaluate(IDbkThread* thread, LPSTR expr, LPSTR resultStr, uint32_t resultStrSize,
                                int32_t* canModify, int32_t sideEffectsAllowed, const CodePos& sp, LPSTR optionsStr,
                                DbkProcAddr_t* resultAddr, int32_t* resultSize, LPSTR typeStr, uint32_t typeStrSize,
                                int32_t* evaluatorResultVal) {
    return Eval32::doEvaluate(thread, expr, resultStr, resultStrSize, canModify, sideEffectsAllowed, sp, optionsStr,
                              resultAddr, resultSize, typeStr, typeStrSize, evaluatorResultVal);
}

void W64Eval32::setOstrelFCallWrapper() {
    if (_fCallWrapper) return;
    dbkAssert(_evalThread);
    if (!_evalThread || !_w64Proc) return;
    if (dbkDebugEnabled) dbkOds("W64Eval32::setOstrelFCallWrapper(%s)", evalTypeStr(int(_evalTy)));
    char expr[] = "@_dbk_fcall_wrapper";
    char options[] = "";
    char result[1022] = {};
    char type[1024] = {};
    int32_t canModify = 0, size = 0, rc = -1;
    DbkProcAddr_t addr{};
    Eval32::doEvaluate(_evalThread, expr, result, sizeof result, &canModify, 0, CodePos{0, 0, 0}, options, &addr, &size,
                       type, sizeof type, &rc);
    if (dbkDebugEnabled) dbkOds("\"%s\" -> result %d resultStr \"%s\"", expr, int(rc), result);
    if (rc != 0 || !result[0]) return;
    const char* dollar = std::strchr(result, '$');
    const char* text = dollar ? dollar + 1 : result;
    unsigned long long value = 0;
    if (std::sscanf(text, "%llx", &value) != 1) value = 0;
    if (dbkDebugEnabled) dbkOds("%s->%p", text, reinterpret_cast<void*>(uintptr_t(value)));
    _fCallWrapper = value;
}

int32_t W64Eval32::findLineCodes(const CodePos& cp, int (*found)(uint64_t addr)) {
    if (!bound()) return 0;
    return compEval(nullptr)->findLineCodes(cp, found);
}

void W64Eval32::applyStopOrContinue() {
    if (_w64Proc) _w64Proc->applyStopOrContinue();
}

void W64Eval32::setProcNoContinue() {
    if (_w64Proc) _w64Proc->setProcContinue(ContVal_NO_CONTINUE, 0);
}

bool W64Eval32::completionMatches(DbgEvent* ev, void* datum) { return w64CheckCallArg(ev, datum); }

W64Thread* W64Eval32::evalW64Thread() { return _evalThread ? dynamic_cast<W64Thread*>(_evalThread) : nullptr; }

}  // namespace w64
