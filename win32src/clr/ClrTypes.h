// The scalar types the runtime's debugging, metadata and symbol interfaces speak in.
#pragma once

#include <unknwn.h>
#include <windows.h>

#include <cstdint>

using mdToken = uint32_t;
using mdTypeDef = mdToken;
using mdTypeRef = mdToken;
using mdMethodDef = mdToken;
using mdFieldDef = mdToken;
using mdMemberRef = mdToken;
using mdModule = mdToken;
using mdSignature = mdToken;
using PCCOR_SIGNATURE = const uint8_t*;
using HCORENUM = void*;
using CORDB_ADDRESS = uint64_t;
// A register's value, 64 bits wide whatever the debuggee's register size.
using CORDB_REGISTER = uint64_t;

// Token tables (the token's top byte).
constexpr uint32_t mdtModule = 0x00000000;
constexpr uint32_t mdtTypeRef = 0x01000000;
constexpr uint32_t mdtTypeDef = 0x02000000;
constexpr uint32_t mdtFieldDef = 0x04000000;
constexpr uint32_t mdtMethodDef = 0x06000000;
constexpr uint32_t mdtMemberRef = 0x0A000000;
constexpr uint32_t mdtModuleRef = 0x1A000000;
constexpr uint32_t mdtAssemblyRef = 0x23000000;
inline uint32_t tokenTable(mdToken t) { return t & 0xFF000000u; }

// Field attribute: static.
constexpr uint32_t fdStatic = 0x10;

enum CorDebugMappingResult : int32_t {};

// One entry of a method's IL-to-native map.
struct COR_DEBUG_IL_TO_NATIVE_MAP {
    ULONG32 ilOffset;
    ULONG32 nativeStartOffset;
    ULONG32 nativeEndOffset;
};
enum CorDebugInternalFrameType : int32_t {};
enum CorDebugIntercept : int32_t { INTERCEPT_NONE = 0, INTERCEPT_ALL = 0xFFFF };
enum CorDebugUnmappedStop : int32_t { STOP_NONE = 0, STOP_UNMANAGED_ALL = 15 };
enum CorDebugHandleType : int32_t { HANDLE_STRONG = 1, HANDLE_WEAK_TRACK_RESURRECTION = 2 };
