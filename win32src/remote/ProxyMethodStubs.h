// For every kernel interface, a class template that gives each of its methods (inherited ones
// included) the answer of a method the proxy does not carry. A proxy class derives from the
// template of its interface and overrides the methods it sends to the far side.
#pragma once

#include "DbkInterfaces.h"

// Self: the proxy class, which supplies notImplemented(method); Intf: its interface.
template <class Self, class Intf>
struct LPStubs_IUnknown : public Intf {};

#define DBK_INTERFACE(I, B, iid)      \
    template <class Self, class Intf> \
    struct LPStubs_##I : public LPStubs_##B<Self, Intf> {
#define DBK_METHOD(I, name, params) \
    HRESULT DBK_CALL name params override { return static_cast<Self*>(this)->notImplemented(#name); }
#define DBK_END(I) \
    }              \
    ;
#include "DbkInterfaces.inc"
#undef DBK_INTERFACE
#undef DBK_METHOD
#undef DBK_END
