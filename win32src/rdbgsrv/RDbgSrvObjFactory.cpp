// The stub factory's creators: each makes a stub of its class; client-ops classes keep the value
// as the client's callback id.
#include "RDbgSrvObjFactory.h"

#include <type_traits>

#include "StubClasses.h"

namespace {

template <class Stub>
Stub* makeStub(RDbgSrv* srv, uint32_t value, const char* className) {
    if constexpr (std::is_constructible_v<Stub, RDbgSrv*, const char*, uint32_t>)
        return new Stub(srv, className, value);
    else
        return new Stub(srv, className);
}

}  // namespace

#define RDBGSRV_DEFINE_CREATOR(I)                                                                 \
    RS_##I* RDbgSrvObjFactory::make_RS_##I(RDbgSrv* srv, uint32_t value, const char* className) { \
        return makeStub<RS_##I>(srv, value, className);                                           \
    }
RDBGSRV_STUB_CLASSES(RDBGSRV_DEFINE_CREATOR)
#undef RDBGSRV_DEFINE_CREATOR

RDbgSrvObjFactory& rdbgSrvObjFactory() {
    static RDbgSrvObjFactory factory;
    return factory;
}
