// The stubs of two iterators: a source file's lines that carry code, and the call sites on a
// thread's stack. Each batch goes out whole, as many entries as the client asked for.
#pragma once

#include "StubShapes.h"

class RS_IDbkSrcLines : public PlainStub<IDbkSrcLines> {
public:
    RS_IDbkSrcLines(RDbgSrv* srv, const char* className) : PlainStub(srv, className, {227, 228}) {}
    bool serve(uint32_t code) override;

private:
    void invoke_next();
    void invoke_skip();
};

class RS_IDbkStackCallSites : public PlainStub<IDbkStackCallSites> {
public:
    RS_IDbkStackCallSites(RDbgSrv* srv, const char* className) : PlainStub(srv, className, {229, 230}) {}
    bool serve(uint32_t code) override;

private:
    void invoke_next();
    void invoke_skip();
};
