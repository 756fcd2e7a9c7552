#pragma once
// Coverage files in a directory of the test's own: module images made by hand, file bytes read
// back, and (on the host) the Python reader's text of a file, which checks every field of it.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

// Whether this build runs the reader (the host build; not under wine).
#ifdef COVERAGE_READER
constexpr bool kHasReader = true;
#else
constexpr bool kHasReader = false;
#endif

// A module image of count probes of the unit: probe i on line firstLine + i, kind 1 + i % 11,
// table index i + 1, in routine "R".
Bytes ModuleImage(std::uint32_t count, const char* unit, std::uint32_t firstLine = 10);
Bytes ReadFileBytes(const std::filesystem::path& path);
void WriteFileBytes(const std::filesystem::path& path, const Bytes& bytes);
std::uint32_t U32At(const Bytes& bytes, std::size_t at);

// The reader's text of a file (a failure when it finds a fault; a skip, or under CI a failure,
// when it cannot run). Empty in a build without the reader (under wine).
void CoverageReaderText(const std::string& path, std::string* text);

class CoverageFilesTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    std::string PathOf(const char* name) const { return (dir / name).string(); }
    // The reader's text of the file (a failure when it finds a fault; a skip, or under CI a
    // failure, when it cannot run). Empty in a build without the reader (under wine).
    void ReaderText(const std::string& path, std::string* text);
    // The reader's fault message for a file it must refuse.
    std::string ReaderFault(const std::string& path);

    std::filesystem::path dir;
};
