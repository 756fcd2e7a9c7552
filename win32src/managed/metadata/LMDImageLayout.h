// Where a managed image keeps its CLR header, metadata root and string heap, found in the file's
// bytes as they lie on disk (PE32 and PE32+). Every offset, size and count taken from the file is
// checked against the bytes, so a damaged file is refused rather than read outside them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct LMDImageLayout {
    uint32_t corRva = 0, corSize = 0;
    uint16_t runtimeMajor = 0, runtimeMinor = 0;
    std::string mdVersion;
    // The #Strings heap inside the bytes; null when the metadata has none.
    const char* strings = nullptr;
    uint32_t stringsSize = 0;
    // The heap's offset in the file.
    uint32_t stringsOffset = 0;
};

// The file offset of a relative virtual address, through the section whose virtual range holds it,
// with at least `needed` bytes of that section's raw data from there; 0 when there is none.
size_t lmdFileOffset(const uint8_t* bytes, size_t size, uint32_t rva, size_t needed);

// Reads the layout of the file's bytes; false (traced) when the file is no managed image or its
// headers point outside it. An image without a #Strings heap is read, with `strings` null.
bool lmdReadImageLayout(const uint8_t* bytes, size_t size, LMDImageLayout& out);

// The NUL-terminated string at index of a string heap; null when the index or the string's end
// lies outside the heap.
const char* lmdHeapString(const char* heap, uint32_t heapSize, uint32_t index);
