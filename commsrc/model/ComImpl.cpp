#include "ComImpl.h"

#include <cstring>
#include <typeinfo>

#include "DbkAssert.h"
#include "DbkIidName.h"
#include "DbkTrace.h"

namespace {
const char UNK1[4] = {'u', 'n', 'k', '!'};
const char UNK2[4] = {'U', 'N', 'K', '?'};

// The complete object and its class name, for the traces.
const void* completeObject(ComImpl* obj) { return dynamic_cast<const void*>(obj); }
const char* className(ComImpl* obj) { return typeid(*obj).name(); }
}  // namespace

std::atomic<uint32_t> DbkCom::s_cActiveComponents{0};

ComImpl::Unknown::Unknown(ComImpl* owner) : obj(owner), refc(1) {
    std::memcpy(magic, UNK1, sizeof magic);
    // The owner is still being built: its type is not known yet.
    if (dbkDebugEnabled)
        dbkOds(DbkODS_COM, "ComImpl::Unknown::Unknown: %p [%s]: %lu", static_cast<void*>(obj), "ComImpl",
               static_cast<unsigned long>(refc.load()));
}

ComImpl::Unknown::~Unknown() {
    if (dbkDebugEnabled)
        dbkOds(DbkODS_COM, "ComImpl::Unknown::~Unknown: %p [%s]: %lu", static_cast<void*>(obj), "ComImpl",
               static_cast<unsigned long>(refc.load()));
    dbkAssert(refc == 0);
    dbkAssert(memcmp(magic, UNK2, sizeof(magic)) == 0);
}

HRESULT DBK_CALL ComImpl::Unknown::QueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;  // a counted answer could not be handed out
    void* answer = IsEqualIID(iid, IID_IUnknown) ? static_cast<IUnknown*>(this) : obj->qi(iid);
    if (dbkDebugEnabled)
        dbkOds(DbkODS_COM,
               "ComImpl::Unknown::QueryInterface: %08x-%04hx-%04hx-%02hx%02hx-%02hx%02hx%02hx%02hx%02hx%02hx [%s]: %p",
               static_cast<unsigned>(iid.Data1), static_cast<unsigned short>(iid.Data2),
               static_cast<unsigned short>(iid.Data3), static_cast<unsigned short>(iid.Data4[0]),
               static_cast<unsigned short>(iid.Data4[1]), static_cast<unsigned short>(iid.Data4[2]),
               static_cast<unsigned short>(iid.Data4[3]), static_cast<unsigned short>(iid.Data4[4]),
               static_cast<unsigned short>(iid.Data4[5]), static_cast<unsigned short>(iid.Data4[6]),
               static_cast<unsigned short>(iid.Data4[7]), iidName(iid), answer);
    *out = answer;
    if (!answer) return E_NOINTERFACE;
    static_cast<IUnknown*>(answer)->AddRef();
    return S_OK;
}

ULONG DBK_CALL ComImpl::Unknown::AddRef() {
    if (dbkDebugEnabled)
        dbkOds(DbkODS_COM, "ComImpl::Unknown::AddRef: %p [%s]: %lu", completeObject(obj), className(obj),
               static_cast<unsigned long>(refc.load()));
    return ULONG(++refc);
}

ULONG DBK_CALL ComImpl::Unknown::Release() {
    if (dbkDebugEnabled)
        dbkOds(DbkODS_COM, "ComImpl::Unknown::Release: %p [%s]: %lu", completeObject(obj), className(obj),
               static_cast<unsigned long>(refc.load()));
    if (refc == 0) {
        dbkOds("illegal release %d\n", int(refc.load()));
        dbkAssert(!"illegal release");
    }
    uint32_t left = --refc;
    if (left != 0) return ULONG(left);
    std::memcpy(magic, UNK2, sizeof magic);
    obj->destroy();
    return 0;
}

ComImpl::ComImpl(IUnknown* outerUnknown) : unk(this), outer(outerUnknown ? outerUnknown : &unk) {}

ComImpl::~ComImpl() = default;

HRESULT DBK_CALL ComImpl::QueryInterface(REFIID iid, void** out) { return outer->QueryInterface(iid, out); }
ULONG DBK_CALL ComImpl::AddRef() { return outer->AddRef(); }
ULONG DBK_CALL ComImpl::Release() { return outer->Release(); }

void ComImpl::destroy() { delete this; }

void* ComImpl::qi(REFIID) { return nullptr; }

DbkCom::DbkCom(IUnknown* outerUnknown) : ComImpl(outerUnknown), _orphaned(false) { ++s_cActiveComponents; }

DbkCom::~DbkCom() { --s_cActiveComponents; }

HRESULT DbkCom::Init() { return S_OK; }

void DbkCom::FinalRelease() {}

void DbkCom::DbkRelease() {
    dbkAssert(!_orphaned);
    _orphaned = true;
    outer->Release();
}

uint32_t DbkCom::activeComponents() { return s_cActiveComponents.load(); }

void ReleaseDbkIntf(IUnknown* intf) {
    if (!intf) {
        dbkAssert((!"NULL interface passed to ReleaseDbkIntf!"));
        return;
    }
    DbkCom* obj = dynamic_cast<DbkCom*>(intf);
    if (!obj) {
        dbkAssert((!"Unrecognized interface passed to ReleaseDbkIntf!"));
        return;
    }
    obj->DbkRelease();
}
