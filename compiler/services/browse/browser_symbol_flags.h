#pragma once
// The flag word that classifies a symbol for the IDE's browser, hints and completion lists.

#include <cstdint>

#include "host_callbacks.h"

struct Symbol;

// Bits of the flag word.
constexpr std::uint32_t kBrFlagMember = 0x10;
constexpr std::uint32_t kBrFlagPrivate = 0x100;
constexpr std::uint32_t kBrFlagVirtual = 0x200;
constexpr std::uint32_t kBrFlagProtected = 0x400;
constexpr std::uint32_t kBrFlagPublished = 0x800;
constexpr std::uint32_t kBrFlagAbstract = 0x1000;
constexpr std::uint32_t kBrFlagDynamic = 0x2000;
constexpr std::uint32_t kBrFlagReadWrite = 0x4000;
constexpr std::uint32_t kBrFlagReadOnly = 0x8000;
constexpr std::uint32_t kBrFlagWriteOnly = 0xC000;
constexpr std::uint32_t kBrFlagProceduralProperty = 0x10000;
constexpr std::uint32_t kBrFlagConstructor = 0x20000;
constexpr std::uint32_t kBrFlagDestructor = 0x40000;
constexpr std::uint32_t kBrFlagToken = 0x80000;
constexpr std::uint32_t kBrFlagTokenClass = 0x100000;
constexpr std::uint32_t kBrFlagIndexed = 0x200000;
constexpr std::uint32_t kBrFlagHasDefault = 0x400000;
constexpr std::uint32_t kBrFlagStatic = 0x800000;
constexpr std::uint32_t kBrFlagStrict = 0x1000000;
constexpr std::uint32_t kBrFlagOverload = 0x4000000;
constexpr std::uint32_t kBrFlagAttributeFlag = 0x10000000;
constexpr std::uint32_t kBrFlagConstRef = 0x40000000;

// Base value by kind, then the member, type-form, visibility, binding, access and routine bits;
// 0 for kinds without a base value and after a fatal or internal error (a property without an
// owner type is internal error "BR").
std::uint32_t SymbolFlags(Symbol* s);

extern "C" std::uint32_t QX_HOSTCALL BrowserGetSymbolFlags(Symbol* sym);
