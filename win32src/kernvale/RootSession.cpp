// The session the root kernel library's class factory makes.
#include <new>

#include "DbkRootClasses.h"
#include "W32Dbk.h"

DbkCom* dbkNewRootSession() { return new (std::nothrow) W32Dbk; }
