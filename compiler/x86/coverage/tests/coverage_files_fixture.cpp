/*
 * Builds module images in memory, moves whole files between disk and byte vectors, and runs the
 * Python reader over files a test has made. SetUp makes a directory for the running test and
 * TearDown removes it with its contents. ReaderText expects the reader to accept a file,
 * ReaderFault expects it to refuse one, and without COVERAGE_READER both give empty text.
 */
#include "coverage_files_fixture.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "MissingPrerequisite.h"
#include "coverage_library.h"
#ifdef COVERAGE_READER
#include "command_output.h"
#endif

#ifdef _WIN32
#include <process.h>
#define getpid _getpid
#else
#include <unistd.h>
#endif

namespace {

// Stores the low byte first whatever the host's byte order: 0x464 becomes 64 04 00 00. Four bytes
// must exist from at on.
void PutU32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace

Bytes ModuleImage(std::uint32_t count, const char* unit, std::uint32_t firstLine) {
    // The zero fill leaves both hit counters, at 8 and 12 in a record, at 0.
    Bytes b(kCvrHeaderSize + kCvrRecordSize * count, 0);
    PutU32(b, 0, kCvrMagic);
    b[4] = static_cast<std::uint8_t>(kCvrVersion);
    PutU32(b, 8, count);
    for (std::uint32_t i = 0; i < count; ++i) {
        std::size_t r = kCvrHeaderSize + kCvrRecordSize * i;
        PutU32(b, r, firstLine + i);
        PutU32(b, r + 4, i + 1);
        b[r + 16] = static_cast<std::uint8_t>(1 + i % 11);
        // The terminator comes from the zero fill, so a unit may have at most 80 characters: the
        // routine name starts 81 bytes further on, at 98.
        std::memcpy(&b[r + 17], unit, std::strlen(unit));
        b[r + 98] = 'R';
    }
    return b;
}

Bytes ReadFileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::uint32_t U32At(const Bytes& bytes, std::size_t at) {
    // Each byte is widened before its shift, as 0x80 or more shifted by 24 does not fit a signed
    // int.
    return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[at + 2]) << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

void CoverageFilesTest::SetUp() {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The process id and the test's name keep tests that run at the same time out of each other's
    // files.
    dir = std::filesystem::temp_directory_path() /
          ("cvl_" + std::to_string(getpid()) + "_" + info->test_suite_name() + "_" + info->name());
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    std::filesystem::create_directories(dir);
}

void CoverageFilesTest::TearDown() {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

void CoverageFilesTest::ReaderText(const std::string& path, std::string* text) { CoverageReaderText(path, text); }

void CoverageReaderText(const std::string& path, std::string* text) {
    text->clear();
#ifdef COVERAGE_READER
    int status =
        CommandOutput(std::string("'") + PYTHON3_EXECUTABLE + "' '" + COVERAGE_READER + "' '" + path + "'", text);
    if (CommandMissing(status)) SKIP_OR_FAIL_MISSING("python3, the coverage files' reader");
    EXPECT_EQ(status, 0) << *text;
#else
    (void)path;
#endif
}

std::string CoverageFilesTest::ReaderFault(const std::string& path) {
#ifdef COVERAGE_READER
    std::string text;
    int status =
        CommandOutput(std::string("'") + PYTHON3_EXECUTABLE + "' '" + COVERAGE_READER + "' '" + path + "'", &text);
    if (CommandMissing(status)) ADD_FAILURE() << "python3, the coverage files' reader, is missing";
    EXPECT_NE(status, 0) << text;
    return text;
#else
    (void)path;
    return "";
#endif
}
