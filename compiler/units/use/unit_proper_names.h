#pragma once
// The proper name of a unit: the name a uses clause gives may be an alias or a short name that
// lives under one of the namespace prefixes or the default namespace.

#include "memo_cache.h"

// Names that found a unit, for one compile: begun and reset at its start, ended after it.
extern Cache cache_SearchUnitNameInNS;

// One candidate: the name under the prefix (or the default namespace), accepted when such a unit
// is loaded or its source (directory + base + extension, ".pas" by default) or compiled file is
// on the unit path. 1 with the candidate in out (kFnMax bytes), else 0.
int CXSFindProperUnitName(char* out, const char* directory, const char* prefix, const char* name,
                          const char* extension);
// 1 with the proper name in out when a unit of that name exists somewhere, else 0 with the name.
int CXSSearchUnitNameInNS_Orig(char* out, const char* name);
int CXSSearchUnitNameInNS(char* out, const char* name);
