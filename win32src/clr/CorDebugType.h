// The runtime's type objects: a type with its class and type parameters, as the debugging
// interface answers them for generic frames and values.
#pragma once

#include "CorDebug.h"

#define CLR_SLOT(name, ...) virtual HRESULT STDMETHODCALLTYPE name(__VA_ARGS__) = 0

struct ICorDebugType;

struct ICorDebugClass : IUnknown {
    CLR_SLOT(GetModule, ICorDebugModule** module);
    CLR_SLOT(GetToken, mdTypeDef* token);
    CLR_SLOT(GetStaticFieldValue, mdFieldDef, ICorDebugFrame*, ICorDebugValue**);
};

struct ICorDebugEnum : IUnknown {
    CLR_SLOT(Skip, ULONG count);
    CLR_SLOT(Reset);
    CLR_SLOT(Clone, ICorDebugEnum** copy);
    CLR_SLOT(GetCount, ULONG* count);
};

struct ICorDebugTypeEnum : ICorDebugEnum {
    CLR_SLOT(Next, ULONG count, ICorDebugType** types, ULONG* fetched);
};

struct ICorDebugType : IUnknown {
    // The element type (ECMA-335 signature byte) of the type.
    CLR_SLOT(GetType, int32_t* elementType);
    CLR_SLOT(GetClass, ICorDebugClass** cls);
    CLR_SLOT(EnumerateTypeParameters, ICorDebugTypeEnum** params);
    CLR_SLOT(GetFirstTypeParameter, ICorDebugType** param);
    CLR_SLOT(GetBase, ICorDebugType** base);
    CLR_SLOT(GetStaticFieldValue, mdFieldDef, ICorDebugFrame*, ICorDebugValue**);
    CLR_SLOT(GetRank, ULONG32* rank);
};

// The exact type of a value, type parameters included.
struct ICorDebugValue2 : IUnknown {
    CLR_SLOT(GetExactType, ICorDebugType** type);
};

// Evaluations of generic code: calls and objects with their type arguments.
struct ICorDebugEval2 : IUnknown {
    CLR_SLOT(CallParameterizedFunction, ICorDebugFunction* function, ULONG32 typeArgCount, ICorDebugType** typeArgs,
             ULONG32 argCount, ICorDebugValue** args);
    CLR_SLOT(CreateValueForType, ICorDebugType*, ICorDebugValue**);
    CLR_SLOT(NewParameterizedObject, ICorDebugFunction*, ULONG32, ICorDebugType**, ULONG32, ICorDebugValue**);
    CLR_SLOT(NewParameterizedObjectNoConstructor, ICorDebugClass*, ULONG32, ICorDebugType**);
    CLR_SLOT(NewParameterizedArray, ICorDebugType*, ULONG32, ULONG32*, ULONG32*);
    CLR_SLOT(NewStringWithLength, const WCHAR*, UINT);
    CLR_SLOT(RudeAbort);
};

#undef CLR_SLOT

extern const IID IID_ICorDebugValue2;
extern const IID IID_ICorDebugEval2;
