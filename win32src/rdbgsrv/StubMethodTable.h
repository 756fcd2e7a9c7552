// A stub class's request handlers keyed by remote method code. The codes come from the
// protocol's method table by interface and method name, the same table the proxies number
// their requests by, so both ends agree on every code.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>

#include "DbkAssert.h"
#include "DbkMethodCodes.h"

template <class Stub>
class StubMethodTable {
public:
    using Handler = void (Stub::*)();
    struct Entry {
        const char* method;
        Handler handler;
    };

    // interfaceName: the interface whose codes the stub serves (inherited methods included).
    StubMethodTable(const char* interfaceName, std::initializer_list<Entry> entries) {
        for (const Entry& e : entries) {
            uint32_t code = dbkMethodCode(interfaceName, e.method);
            dbkAssert(code != 0);
            if (code) handlers[code] = e.handler;
        }
    }

    // Runs the handler of code on stub; false when the table has none.
    bool serve(Stub* stub, uint32_t code) const {
        auto it = handlers.find(code);
        if (it == handlers.end()) return false;
        (stub->*(it->second))();
        return true;
    }

private:
    std::map<uint32_t, Handler> handlers;
};
