// A process's map from address ranges to its loaded images, kept sorted by start address.
#pragma once

#include <cstdint>

class ExeFile;

class ExeFileMap {
public:
    struct Item {
        uint64_t start;
        uint64_t end;  // exclusive
        uint32_t flags;
        ExeFile* exe;
    };

    ExeFileMap() = default;
    ~ExeFileMap();
    ExeFileMap(const ExeFileMap&) = delete;
    ExeFileMap& operator=(const ExeFileMap&) = delete;

    // Room for at least n items; the capacity at least doubles when it grows.
    void addMem(int32_t n);
    // Inserted after every item whose start is smaller or equal.
    void addExe(const Item& item);
    // Removes every range of the image.
    void delExe(const ExeFile* exe);
    const Item* find(uint64_t address) const;
    ExeFile* findExe(uint64_t address) const;
    void print() const;

    int32_t count() const { return used; }
    const Item& at(int32_t i) const { return items[i]; }

private:
    Item* items = nullptr;
    int32_t alloc = 0;
    int32_t used = 0;
};
