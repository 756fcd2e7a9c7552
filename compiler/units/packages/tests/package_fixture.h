#pragma once
// Test scaffolding for packages: package files written by the tests' writer over unit images that
// WrUnit wrote, served by the in-memory host; what the loader read of each file, compared at the end
// of the test with the independent Python reader run once over every file the test wrote.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "package_file_writer.h"
#include "unit_image_fixture.h"

struct PackageRecord;

class PackageTest : public UnitImageTest {
protected:
    void SetUp() override;
    void TearDown() override;

public:
    // A unit's image (a variable V in its interface), with unit flags added to its own.
    std::vector<std::uint8_t> UnitImage(const char* name, std::uint32_t flags = 0);
    // The contents of a package of units (each image made by UnitImage) requiring the names.
    PackageFileContents Contents(const char* library, std::vector<std::string> units,
                                 std::vector<std::string> required = {});
    // Writes the file for the host; the Python reader reads it at the end of the test.
    std::vector<std::uint8_t> AddPackageFile(const std::string& path, const PackageFileContents& contents);
    void AddRawFile(const std::string& path, const std::vector<std::uint8_t>& bytes);
    // What the loader made of the file at path: its record's view, or (null) that it refused it.
    void Loaded(const std::string& path, const PackageRecord* package);
    // LoadPackage under a trap: its result, or -1 when the trap sprang (trapResult set).
    int Load(PackageRecord* package, int mode);
    std::vector<std::string> MessageTexts() const;
    int OpensOf(const std::string& path) const;

protected:
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> written_;  // every file, in order
    std::map<std::string, std::vector<std::string>> loaded_;                  // empty: refused
};
