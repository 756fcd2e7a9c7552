// What the generated headers use of the C++ side's run-time headers, written from the header text
// alone so that g++ can read a generated header: a test fixture, never shipped.
#pragma once

#define OSTREL_PACKAGE
#define OSTRELTHREAD thread_local
#define OSTRELCLASS
#define DECLSPEC_OENUM
#define DECLSPEC_ORECORD
#define __declspec(what)
#define __fastcall
#define __cdecl
#define __pascal
#define __stdcall
#define __safecall
#define __closure
#define __interface struct
#define __dispinterface struct
#define _DECLARE_METACLASS(M, N) typedef M* N
#define _ORECORD_ALIGNAS(n) alignas(n)
#define _ALIGNAS(n) alignas(n)
#define PASCALIMPLEMENTATION
#define DECLSPEC_ORTTI
#define HIDESBASE
#define DYNAMIC virtual
#define INTERFACE_UUID(guid)
#define __published public
#define __automated public

namespace System {
struct TResStringRec {
    const void* module;
    int identifier;
};
typedef TResStringRec ResourceString;
struct UnicodeString {};
// The tests' System units leave the string type under its own name.
typedef UnicodeString string;
inline UnicodeString LoadResourceString(const ResourceString*) { return UnicodeString(); }
typedef unsigned char Byte;
typedef signed char ShortInt;
typedef signed char Int8;
typedef unsigned short Word;
typedef short SmallInt;
typedef int Integer;
typedef unsigned Cardinal;
typedef long long Int64;
typedef unsigned long long UInt64;
typedef float Single;
typedef double Double;
typedef long double Extended;
typedef bool Boolean;
typedef int LongBool;
typedef char* PAnsiChar;
typedef wchar_t* PWideChar;
typedef wchar_t WideChar;
typedef void* Pointer;
typedef long HRESULT;
inline void CheckSafecallResult(HRESULT) {}
template <typename E, auto Low, auto High>
class Set {};
template <typename T>
class DynamicArray {};
template <typename T, int N>
class StaticArray {};
template <int N>
class SmallString {};
template <unsigned short CodePage>
class AnsiStringT {};
typedef AnsiStringT<0> AnsiString;
struct WideString {};
struct Variant {};
class TObject {};
class TCustomAttribute : public TObject {};
struct IInterface {};
struct IDispatch : IInterface {};
class TMetaClass {};
typedef TMetaClass* TClass;
template <typename T>
class OstrelInterface {};
}  // namespace System
using namespace System;
