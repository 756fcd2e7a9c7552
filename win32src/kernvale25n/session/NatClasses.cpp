// The library's two COM classes, both making a native session, and its start-up check. The class
// table that lists them is the library's own (NatClassTable.cpp).
#include <new>

#include "DbkClassFactory.h"
#include "DbkTrace.h"
#include "NatClasses.h"
#include "NatSession.h"

const CLSID CLSID_NatSession = {0x17222C37, 0x0213, 0x41A9, {0xAB, 0x99, 0xA1, 0xB3, 0x64, 0x0B, 0xEA, 0x3B}};
const CLSID CLSID_NatTestingSession = {0x57801A03, 0xB544, 0x45C1, {0xB5, 0x8C, 0x67, 0xC1, 0x91, 0x2A, 0x7E, 0xC0}};

namespace {

// The outer object of an aggregating caller is not used.
HRESULT createNatSession(IUnknown*, DbkCom** out) {
    kvn::NatSession* session = new (std::nothrow) kvn::NatSession;
    *out = session;
    if (!session) return E_OUTOFMEMORY;
    kvn::NatSession::setCurrent(session);
    return S_OK;
}

}  // namespace

const DbkClassEntry natClassRows[kNatClassRows] = {
    {&CLSID_NatSession, createNatSession, "Tovrandel debugger kernel  win32 session interface", "Tovrandel.Dbk.1",
     "Tovrandel.Dbk", false},
    {&CLSID_NatTestingSession, createNatSession, "Tovrandel debugger kernel session (testing) interface",
     "Tovrandel.Dbk.2", "Tovrandel.Dbk", true},
};

#ifdef _WIN32
// The version report; a Cancel in its box makes the load fail.
bool dbkServerProcessAttach(HMODULE) { return dbkReportVersion(); }
#endif
