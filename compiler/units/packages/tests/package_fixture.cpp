// Package files for the tests and the Python reader that checks them.

#include "command_output.h"
#include "package_fixture.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "MissingPrerequisite.h"
#include "diagnostics.h"
#include "memory.h"
#include "package_loading.h"
#include "package_records.h"
#include "unit.h"
#include "unit_image.h"
#include "unit_list.h"

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

// Gives lower-case hex with no prefix or padding, so 0x2A becomes "2a" and 0 becomes "0". The text
// is compared with the reader's output as a string, so any change of form here breaks every
// comparison.
std::string HexOf(std::uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%x", v);
    return buf;
}

#ifndef _WIN32
// The lines of the reader's block for a file, the image words checked and cut off the unit lines.
std::vector<std::string> ComparableLines(const std::vector<std::string>& block, std::uint32_t magic) {
    std::vector<std::string> out;
    for (const std::string& line : block) {
        if (line.rfind("header ", 0) == 0) {
            // A line "header ... imagebase=500000 ... lib=Pk.vkp" becomes "lib=Pk.vkp
            // imagebase=500000". The library name runs to the end of the line, so it has to be the
            // last field; the image base ends at the next space.
            std::size_t base = line.find("imagebase=");
            std::size_t lib = line.find(" lib=");
            out.push_back("lib=" + line.substr(lib + 5) + " " + line.substr(base, line.find(' ', base) - base));
        } else if (line.rfind("unit ", 0) == 0) {
            std::size_t at = line.find(" magic=");
            EXPECT_EQ(line.substr(at + 7, line.find(' ', at + 7) - at - 7), HexOf(magic))
                << "the image offset lands on a unit header: " << line;
            // The view that Loaded builds has no magic, so the line is cut there once the magic
            // has been checked.
            out.push_back(line.substr(0, at));
        } else {
            out.push_back(line);
        }
    }
    return out;
}
#endif

}  // namespace

void PackageTest::SetUp() {
    UnitImageTest::SetUp();
    written_.clear();
    loaded_.clear();
}

// Writes out the files that have a Loaded entry, starts the reader once over all of them, splits
// its output into one block per file and compares each block with the recorded view. A test that
// never calls Loaded starts no reader.
void PackageTest::TearDown() {
    if (!loaded_.empty()) {
#ifdef _WIN32
        // The reader runs with the host build's tests; the Windows builds check the rest.
#else
        std::string dir = ::testing::TempDir() + "packages_" + std::to_string(getpid()) + "_";
        std::string cmd = std::string("'") + PYTHON3_EXECUTABLE + "' '" + PACKAGE_FILE_READER + "'";
        // The reader knows just the temporary names; this map leads from them back to the host
        // paths that key loaded_.
        std::map<std::string, std::string> tempOf;
        int n = 0;
        for (const auto& [path, bytes] : written_) {
            // Skips files the test made no claim about, and also overwritten ones, whose path
            // AddRawFile has changed so that it no longer matches.
            if (!loaded_.count(path)) continue;
            std::string temp = dir + std::to_string(n++) + ".xqg";
            // The stream is a temporary, so the file is flushed and closed at the end of this
            // statement, before the command reads it.
            std::ofstream(temp, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
            tempOf[temp] = path;
            cmd += " '" + temp + "'";
        }
        std::string out;
        int rc = CommandOutput(cmd + " 2>&1", &out);
        // Removed before the output is judged, so that no outcome leaves them behind.
        for (const auto& entry : tempOf) std::remove(entry.first.c_str());
        if (CommandMissing(rc)) {
            ADD_FAILURE() << "python3 is needed for the package file reader: " << out;
        } else {
            std::map<std::string, std::vector<std::string> > blocks;
            std::string current;
            std::istringstream lines(out);
            for (std::string line; std::getline(lines, line);) {
                if (line.rfind("file ", 0) == 0) {
                    current = tempOf[line.substr(5)];
                    // Makes the block even if no line follows the file's heading.
                    blocks[current];
                } else {
                    blocks[current].push_back(line);
                }
            }
            for (const auto& [path, view] : loaded_) {
                SCOPED_TRACE(path);
                const std::vector<std::string>& block = blocks[path];
                // An empty block does not count as refused. A reader that printed nothing for a
                // file therefore fails the test whichever way the loader decided.
                bool refused = !block.empty() && block.back().rfind("bad ", 0) == 0;
                if (view.empty()) {
                    EXPECT_TRUE(refused) << "the reader takes a file the loader refused";
                } else {
                    EXPECT_FALSE(refused) << (block.empty() ? "" : block.back());
                    EXPECT_EQ(ComparableLines(block, CurrentUnitMagic()), view);
                }
            }
        }
#endif
    }
    UnitImageTest::TearDown();
}

// Builds a unit, serialises it with WrUnit under a trap and unlinks the record; just the bytes are
// handed on. If WrUnit stops, the result is empty and the test is marked as failed.
std::vector<std::uint8_t> PackageTest::UnitImage(const char* name, std::uint32_t flags) {
    UnitRecord* unit = MakeImageUnit(name);
    unit->flags |= flags;
    AddImportedTypeVar(unit, "V", 0x40);
    // WrUnit without the image walker: the images are the unit tests' own, and one Python start per
    // image would cost more than the test.
    ImageBytes image;
    trapResult = Protected([&] {
        std::uint8_t* bytes = WrUnit(unit, kSectUnitFile);
        // The image tells its own length in the word at offset 4, read here from a copy of the
        // first 8 bytes. The bytes are copied before MemFree releases the block.
        image.assign(bytes, bytes + ImageWord(ImageBytes(bytes, bytes + 8), 4));
        MemFree(bytes);
    });
    EXPECT_EQ(trapResult, 0) << LastText();
    UnitUnlink(unit);
    return image;
}

PackageFileContents PackageTest::Contents(const char* library, std::vector<std::string> units,
                                          std::vector<std::string> required) {
    PackageFileContents c;
    c.libraryName = library;
    c.required = std::move(required);
    // The first unit gets stamp 0x11110001 and fingerprint 0x1111ABCC. Each unit's values differ,
    // so an exchange between units or between the two fields shows up in the comparison.
    std::uint32_t stamp = 0x11110000;
    for (const std::string& name : units) {
        PackageFileUnit u;
        u.name = name;
        std::size_t dot = name.rfind('.');
        // The namespace is what stands before the last dot: "Lib.Core" gives "Lib", while "A"
        // leaves it empty.
        if (dot != std::string::npos) u.ns = name.substr(0, dot);
        u.image = UnitImage(name.c_str());
        u.timeStamp = ++stamp;
        u.optionsFingerprint = stamp ^ 0xABCD;
        c.units.push_back(std::move(u));
    }
    return c;
}

std::vector<std::uint8_t> PackageTest::AddPackageFile(const std::string& path, const PackageFileContents& contents) {
    std::vector<std::uint8_t> bytes = WritePackageFile(contents);
    AddRawFile(path, bytes);
    return bytes;
}

void PackageTest::AddRawFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    host.Add(path, std::string(bytes.begin(), bytes.end()));
    // An earlier file of the same path is renamed, as TearDown matches by path and would otherwise
    // append the reader's lines for both contents to one block.
    for (auto& w : written_)
        if (w.first == path) w.first += "#replaced";
    written_.emplace_back(path, bytes);
}

void PackageTest::Loaded(const std::string& path, const PackageRecord* package) {
    // The entry is made before the null check, because an empty view is what stands for a refusal.
    // The view is text, so the package may be dropped before the test ends.
    std::vector<std::string>& view = loaded_[path];
    view.clear();
    if (!package) return;
    char base[16];
    std::snprintf(base, sizeof base, "%x", package->imageBase);
    view.push_back(std::string("lib=") + package->libraryName + " imagebase=" + base);
    std::vector<std::string> required, units;
    // The record's lists run in reverse of the file's order; inserting at the front turns them
    // round to the order in which the reader prints.
    for (PackageRequire* r = package->required; r; r = r->next)
        required.insert(required.begin(), "require " + std::string(r->name));
    for (PackageDirNode* n = package->contains; n; n = n->next) {
        // Compares pointers, not text: a record without a namespace of its own shares the name's
        // string.
        std::string ns = n->namespaceName == n->name ? "=" : n->namespaceName;
        units.insert(units.begin(), "unit " + std::string(n->name) + " ns=" + ns +
                                        " offset=" + std::to_string(n->imageOffset) + " stamp=" + HexOf(n->timeStamp) +
                                        " fp=" + HexOf(n->optionsFingerprint) + " flags=" + HexOf(n->unitFlags));
    }
    view.insert(view.end(), required.begin(), required.end());
    view.insert(view.end(), units.begin(), units.end());
}

int PackageTest::Load(PackageRecord* package, int mode) {
    int result = -1;
    // Cleared so that the messages looked at after a load are that load's alone.
    host.messages.clear();
    trapResult = Protected([&] { result = LoadPackage(package, mode); });
    return trapResult ? -1 : result;
}

std::vector<std::string> PackageTest::MessageTexts() const {
    std::vector<std::string> out;
    for (const HostMessage& m : host.messages) out.push_back(m.text);
    return out;
}

// Counts from the start of the host's call list, which Load does not clear, so tests compare
// against an earlier count.
int PackageTest::OpensOf(const std::string& path) const {
    int n = 0;
    for (const HostCall& c : host.calls) n += c.slot == 0 && c.subject == path;
    return n;
}
