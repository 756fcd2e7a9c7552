// A file's bytes through a read-only mapping of the whole file. The mapping and its view stay until
// the object goes: names read from the file point into the view.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class LMDFileMap {
public:
    // Maps the file named by a UTF-8 path; null (traced "could not open file", "could not open
    // file mapping" or "could not map file") when it cannot.
    static std::unique_ptr<LMDFileMap> open(const std::string& path);
    ~LMDFileMap();
    LMDFileMap(const LMDFileMap&) = delete;
    LMDFileMap& operator=(const LMDFileMap&) = delete;

    const std::string& path() const { return filePath; }
    const uint8_t* data() const { return view; }
    size_t size() const { return viewSize; }
    // The mapping's handle, as traced.
    uintptr_t handle() const { return mapHandle; }

private:
    LMDFileMap() = default;
    std::string filePath;
    const uint8_t* view = nullptr;
    size_t viewSize = 0;
    uintptr_t mapHandle = 0;
};
