#pragma once
// The reader of Intel OMF object modules named by $L in the x86 build: segments, publics,
// externals, data, fixups and line numbers of a module become pieces of the unit's sections. Every
// field is checked to lie inside the image, inside its record and inside its segment before it is
// used: the file comes from outside and may be damaged.

#include <cstddef>
#include <cstdint>

void LoadOmfObject(const std::uint8_t* image, std::int64_t size);

// The segment kind the end of a segment's name gives (0: the segment is not loaded).
std::uint8_t OmfSegmentKind(const char* name, std::size_t length);
// Alignment in bytes of the SEGDEF attribute's bits 5-7.
std::int64_t OmfSegmentAlignment(std::uint8_t attributes);
