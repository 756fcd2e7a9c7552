#include "DbkGuid.h"
#include "DbkRootClasses.h"

const CLSID CLSID_DbkRootSession = dbkGuid("6B228DF3-1165-4A36-B1D0-65C7938E52E0");
const CLSID CLSID_DbkTestingSession = dbkGuid("EBC8407E-0BC0-4DDE-ADD6-4151F06EFCD9");
