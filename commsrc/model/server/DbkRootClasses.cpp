// The root kernel's class table.
#include "DbkClassFactory.h"
#include "DbkRootClasses.h"
#include "DbkTrace.h"

namespace {

// IDbk::CreateInstance: the outer unknown is not used.
HRESULT createRootSession(IUnknown* /*outer*/, DbkCom** out) {
    static DbkTimingInfo site("IDbk::CreateInstance", __FILE__, __LINE__);
    EntryTrace scope(site);
    scope.trace("CreateInstance");
    DbkCom* session = dbkNewRootSession();
    *out = session;
    return session ? S_OK : E_OUTOFMEMORY;
}

const DbkClassEntry rootClasses[] = {
    {&CLSID_DbkRootSession, createRootSession, "Tovrandel debugger kernel  session (root) interface", "Tovrandel.Dbk.1",
     "Tovrandel.Dbk", false},
    {&CLSID_DbkTestingSession, createRootSession, "Tovrandel debugger kernel : for testing only - not for IDE",
     "Tovrandel.Dbk.1", "Tovrandel.Dbk", true},
};

}  // namespace

extern const DbkClassTable dbkServerClassTable;
const DbkClassTable dbkServerClassTable = {rootClasses, 2};

#ifdef _WIN32
// The root kernel reports its version when its first class object is asked for.
bool dbkServerProcessAttach(HMODULE) { return true; }
#endif
