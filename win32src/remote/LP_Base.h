// The base of every local proxy of a remote kernel object: its connection, its two ids, the
// string pool that keeps reply strings alive, the method pattern and the callback helpers.
#pragma once

#include <cstdint>
#include <functional>

#include "ComImpl.h"
#include "DbkTrace.h"
#include "RDBGSocketStream.h"
#include "RDbgObjMgr.h"
#include "StringPool.h"

class RDbgConn;
class ProxyObjFactory;

class LP_Base : public DbkCom, public RDbgObj {
public:
    LP_Base(RDbgConn* conn, uint32_t remoteSrvId, const char* className);
    ~LP_Base() override;

    // The lookup of an interface: each proxy class answers its own interface id only.
    void* qi(REFIID iid) override = 0;
    void DbkRelease() override = 0;
    // Serves one callback addressed to this proxy: reads its code and arguments, checks the
    // trailer and writes the answer. False when the exchange failed.
    virtual bool dispatchCallback(RDBGSocketStream& s) = 0;

    // RDbgObj
    uint32_t getSrvId() const override { return remoteSrvId; }

    const char* className() const { return name; }
    RDbgConn* connection() const { return conn; }

    // The method pattern: abort check, API lock, request [remoteSrvId][code][arguments],
    // callbacks served until the reply, then [result] and the out data. Each step function
    // answers whether its bytes went or came in full; a failed exchange answers NOT_CONNECTED.
    using StreamStep = std::function<bool(RDBGSocketStream&)>;
    HRESULT remoteCall(DbkTimingInfo& timing, uint32_t code, const StreamStep& writeArgs, const StreamStep& readOut);

    // A method the remote protocol does not carry: traced, answered 0xE0000009 without sending.
    HRESULT notImplemented(const char* method);

    // An interface result: 0 gives null; else the proxy in the connection's table, or a new
    // one from the factory creator; the caller's reference is counted. False when the table
    // holds an object of another class under the id.
    template <class Proxy, class Intf>
    bool resolveObj(uint32_t srvId, Proxy* (ProxyObjFactory::*make)(RDbgConn*, uint32_t, const char*),
                    const char* proxyName, Intf** out);

    // Callback helpers: the unknown code's report; a callback the protocol does not carry;
    // the answer [0][result].
    bool invalidCallback(uint32_t code);
    bool notRemoted(const char* operation);
    bool answerCallback(RDBGSocketStream& s, uint32_t result);

    StringPool pool;
    char* name;
    RDbgConn* conn;
    uint32_t remoteSrvId;
    uint32_t callbackId;

private:
    LP_Base* findForResolve(uint32_t srvId);
};

ProxyObjFactory& proxyObjFactory();

template <class Proxy, class Intf>
bool LP_Base::resolveObj(uint32_t srvId, Proxy* (ProxyObjFactory::*make)(RDbgConn*, uint32_t, const char*),
                         const char* proxyName, Intf** out) {
    Intf* answer = nullptr;
    if (srvId != 0) {
        Proxy* p = nullptr;
        if (LP_Base* found = findForResolve(srvId)) {
            p = dynamic_cast<Proxy*>(found);
            if (!p) {
                if (out) *out = nullptr;
                return false;
            }
        } else {
            p = (proxyObjFactory().*make)(conn, srvId, proxyName);
        }
        p->AddRef();
        answer = static_cast<Intf*>(p);
    }
    if (out)
        *out = answer;
    else if (answer)
        answer->Release();
    return true;
}
