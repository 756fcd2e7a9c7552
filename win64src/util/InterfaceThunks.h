// Handing internal objects out as kernel interfaces and taking client interfaces in: both are the
// identity here, since interfaces cross between the kernel and its clients unchanged.
#pragma once

namespace w64 {

template <class Interface, class Object>
void export_interface(Interface* iface, Object* /*object*/, Interface*& out) {
    out = iface;
}

template <class Owner, class Interface>
void import_interface(Owner* /*owner*/, Interface* iface, Interface*& out) {
    out = iface;
}

}  // namespace w64
