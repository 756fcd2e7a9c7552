// The source-line and call-site iterators: a batch is an array of the client's maximum, zeroed
// before the kernel fills it and sent whole after the count delivered; skipping moves on.
#include <cstring>
#include <memory>

#include "DbkMethodCodes.h"
#include "DbkTrace.h"
#include "StubClasses.h"

namespace {

// next: [u32 maximum] -> [count][maximum items]; items past the count go out as zeros.
template <class Item, class Intf>
void serveNext(RS_Stub& stub, Intf* api, const char* what) {
    uint32_t max = stub.readBounded(RS_Stub::maxArrayElems, what);
    stub.endRequest();
    std::unique_ptr<Item[]> items(new Item[max + 1]());
    int32_t n = 0;
    stub.reply(api ? api->next(items.get(), int32_t(max), &n) : RS_Stub::noApi);
    stub.writeU32(uint32_t(n));
    stub.writeBytes(items.get(), uint32_t(sizeof(Item)) * max);
}

template <class Intf>
void serveSkip(RS_Stub& stub, Intf* api) {
    uint32_t count = stub.readU32();
    stub.endRequest();
    stub.reply(api ? api->skip(int32_t(count)) : RS_Stub::noApi);
}

}  // namespace

bool RS_IDbkSrcLines::serve(uint32_t code) {
    static const uint32_t nextCode = dbkMethodCode("IDbkSrcLines", "next");
    static const uint32_t skipCode = dbkMethodCode("IDbkSrcLines", "skip");
    DBK_ENTRY_TRACE(scope);
    if (code == nextCode) {
        if (dbkDebugEnabled) scope.trace("RS_IDbkSrcLines::invoke_next");
        serveNext<uint32_t>(*this, apiPtr, "source line maximum");
    } else if (code == skipCode) {
        if (dbkDebugEnabled) scope.trace("RS_IDbkSrcLines::invoke_skip");
        serveSkip(*this, apiPtr);
    } else {
        return false;
    }
    return true;
}

bool RS_IDbkStackCallSites::serve(uint32_t code) {
    static const uint32_t nextCode = dbkMethodCode("IDbkStackCallSites", "next");
    static const uint32_t skipCode = dbkMethodCode("IDbkStackCallSites", "skip");
    DBK_ENTRY_TRACE(scope);
    if (code == nextCode) {
        if (dbkDebugEnabled) scope.trace("RS_IDbkStackCallSites::invoke_next");
        serveNext<DbkCallSite>(*this, apiPtr, "call site maximum");
    } else if (code == skipCode) {
        if (dbkDebugEnabled) scope.trace("RS_IDbkStackCallSites::invoke_skip");
        serveSkip(*this, apiPtr);
    } else {
        return false;
    }
    return true;
}
