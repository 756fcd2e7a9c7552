// Members of a class looked up along its base-class chain, with the class details fetched from the
// process-control server on the way. Each lookup answers the member, the class that declares it
// and its index there, or false with null outputs and index 0.
#pragma once

#include <cstdint>

class WMCClass;
class WMCFunction;
struct WMCFieldRec;
struct WMCNamedWords;

bool findField(WMCClass* cls, const char* name, const WMCFieldRec** field, WMCClass** owner, int32_t* index);
bool findFieldByTok(WMCClass* cls, uint32_t fieldTok, const WMCFieldRec** field, WMCClass** owner, int32_t* index);
// Properties are the reply's records of five words with a name and a signature.
bool findProp(WMCClass* cls, const char* name, const WMCNamedWords** prop, WMCClass** owner, int32_t* index);
// With signature bytes a method of that name counts only when its signature is the same; without
// function details the name alone decides.
bool findMeth(WMCClass* cls, const char* name, WMCFunction** func, WMCClass** owner, int32_t* index, const uint8_t* sig,
              int32_t sigLen);
// The parameter count of the method's signature (its details loaded when missing); -1 without one.
int32_t methParamCount(WMCFunction* f);
// The first method of that name, in the class and then its bases, with nParams parameters.
bool findMethByParamCount(WMCClass* cls, const char* name, int32_t nParams, WMCFunction** func, WMCClass** owner,
                          int32_t* index);
