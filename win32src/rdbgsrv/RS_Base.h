// The base of every server stub: its id in the worker's table, the id the client knows its
// callbacks by, its string pool, and the request dispatch shared by all stub classes.
#pragma once

#include <cstdint>

#include "DbkList.h"
#include "RDbgObjMgr.h"
#include "StringPool.h"

class RDbgSrv;
class RDBGSocketStream;
class RS_IDbkProc;

class RS_Base : public ListLink, public RDbgObj {
public:
    // Takes the worker's next id and enters the stub into its table.
    RS_Base(RDbgSrv* srv, const char* className);
    virtual ~RS_Base();
    RS_Base(const RS_Base&) = delete;
    RS_Base& operator=(const RS_Base&) = delete;

    // The kernel interface the stub serves (null until it is known).
    virtual void* api() const = 0;
    // Reads the method code of a request whose object id named this stub and serves it.
    virtual void dispatch() = 0;

    // RDbgObj
    uint32_t getSrvId() const override { return srvId; }
    void* getApi() const override { return api(); }

    const char* name() const { return className; }
    RDBGSocketStream& stream() const;

    StringPool pool;
    char* className;
    RDbgSrv* srv;
    uint32_t srvId;
    uint32_t callbackId = 0;
    RS_IDbkProc* ourProc = nullptr;
};
