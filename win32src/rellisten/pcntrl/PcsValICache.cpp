// The cache of values handed out to the client: ids, generations, binding to strong handles.
#include "DbkAssert.h"
#include "DbkTrace.h"
#include "PCSProcState.h"
#include "PCSThread.h"
#include "PcsAlloc.h"

namespace {
constexpr int valICacheBuckets = 30;
constexpr int valICacheFirstEntries = 30;
}  // namespace

PCSValI::~PCSValI() {
    if (boundHandleVal) {
        boundHandleVal->Dispose();
        pcsRelease(boundHandleVal);
    }
    pcsRelease(iVal);
}

PCSProcState::ValICache::ValICache(PCSProcState& ownerState)
    : owner(ownerState),
      index(valICacheBuckets, valICacheFirstEntries, &IntKeyHash<PCSValI*>::hash, &IntKeyHash<PCSValI*>::equal) {
    emptyCache(true);
}

PCSProcState::ValICache::~ValICache() { emptyCache(true); }

void PCSProcState::ValICache::emptyCache(bool force) {
    IListIter<PCSValI> it(values);
    PCSValI* next = it.next();
    while (PCSValI* v = next) {
        next = it.next();
        if (v->bound && !force) continue;
        values.unlink(v);
        index.remove(v->id);
        pcsDelete(v);
    }
    lastValI = 0;
    ++currSerial;
}

bool PCSProcState::ValICache::bindValI(int32_t id) {
    PCSValI* v = find(id);
    if (!v || !v->iVal) return false;
    ICorDebugHeapValue2* heap2 = nullptr;
    if (FAILED(v->iVal->QueryInterface(IID_ICorDebugHeapValue2, reinterpret_cast<void**>(&heap2))) || !heap2)
        return false;
    ICorDebugHandleValue* handle = nullptr;
    HRESULT hr = heap2->CreateHandle(HANDLE_STRONG, &handle);
    heap2->Release();
    if (FAILED(hr) || !handle) return false;
    pcsRelease(v->boundHandleVal);
    v->boundHandleVal = handle;
    v->bound = true;
    return true;
}

int32_t PCSProcState::addValI(ICorDebugValue* iVal, PCSThreadFEval* fEval) {
    int32_t id = ++valICache.lastValI;
    // Bound values keep their ids across generations: new ids pass them by.
    while (valICache.find(id)) id = ++valICache.lastValI;
    auto* v = pcsNew<PCSValI>(id, iVal);
    valICache.values.append(v);
    valICache.index.insert(id, v);
    if (fEval) fEval->valIds.push_back(id);
    return id;
}

void PCSProcState::delValI(int32_t id) {
    PCSValI* v = valICache.find(id);
    if (!v) {
        if (dbkDebugEnabled) dbkOds("ERROR %d is stale", int(id));
        return;
    }
    valICache.values.unlink(v);
    valICache.index.remove(id);
    pcsDelete(v);
}
