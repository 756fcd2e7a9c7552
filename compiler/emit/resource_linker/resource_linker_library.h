#pragma once
// The resource linker's entry points, as the compiler's loader finds them in its library: the
// version, measuring the resource section, writing it into the image, and the binding entry that
// only has to be there.

#include <cstdint>

#include "resource_linker_interface.h"

// The linker's version: major 2 in the high 16 bits.
constexpr std::uint32_t kResourceLinkerVersion = 0x00020000u;

#if defined(_WIN32) && defined(TEBROL_LIBRARY)
#define TEBROL_ENTRY __declspec(dllexport)
#else
#define TEBROL_ENTRY
#endif

extern "C" {
TEBROL_ENTRY std::uint32_t QX_HOSTCALL GetTebrolVersion();
// Sets the request's section size from its resource files.
TEBROL_ENTRY std::int32_t QX_HOSTCALL GetResObjSize(const TebrolAPITable* apis, ResSectionRequest* request);
// Writes the section at the request's file offset of its image file, and sets the size.
TEBROL_ENTRY std::int32_t QX_HOSTCALL WriteResObj(const TebrolAPITable* apis, ResSectionRequest* request);
TEBROL_ENTRY std::int32_t QX_HOSTCALL BindToExe(const TebrolAPITable* apis, ResSectionRequest* request);
}
