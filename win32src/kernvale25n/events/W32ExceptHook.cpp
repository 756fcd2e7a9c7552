#include "W32ExceptHook.h"

namespace kvn {

W32ExceptHooks& w32ExceptHooks() {
    static W32ExceptHooks hooks;
    return hooks;
}

}  // namespace kvn
