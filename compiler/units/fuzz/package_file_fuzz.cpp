// Mutation fuzzing of the package file's container parser: a valid file is damaged at random
// (bytes flipped or set, header words set to edge values, cut, grown, bytes inserted or removed)
// and each result parsed from a heap block of its exact size. Built with AddressSanitizer, any
// read past a file's end or other fault ends the run; a result the parser takes must keep every
// name inside the file and every image after the directory.
//
//   compiler_package_file_fuzz [--count N] [--seed S]

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "package_file.h"
#include "package_file_writer.h"

namespace {

// Builds one package file in memory, then repeatedly damages a fresh copy of it and hands the
// result to the parser. Seed writes the file, Mutate applies one to four random edits, and Check
// parses the bytes and tests the reported names and image offsets against the block's bounds. One
// generator feeds all the edits, so the order of its draws decides each input. A failed check ends
// the run with exit code 1.
std::vector<std::uint8_t> Image(std::uint8_t fill, std::size_t size) {
    std::vector<std::uint8_t> image(size, fill);
    std::uint32_t length = static_cast<std::uint32_t>(size);
    // The image's own length goes into bytes 4 to 7, so size must be at least 8.
    std::memcpy(image.data() + 4, &length, 4);
    return image;
}

std::vector<std::uint8_t> Seed() {
    PackageFileContents c;
    c.libraryName = "core270.vkp";
    c.required = {"Base", "Extra", "Widgets.Core"};
    c.units.push_back({"System", "", Image(1, 64), 1, 2, 0x2000, 0x1000});
    c.units.push_back({"Widgets.Forms", "Widgets", Image(2, 32), 3, 4, 0x80, 0});
    c.units.push_back({"Data.Db", "Data", Image(3, 20), 5, 6, 0, 0x2000});
    return WritePackageFile(c);
}

void Mutate(std::vector<std::uint8_t>* f, std::mt19937* rng) {
    // Gives 0 to n - 1, and 0 for n = 0, which avoids a division by zero.
    auto pick = [&](std::size_t n) { return n ? static_cast<std::size_t>((*rng)() % n) : 0; };
    int steps = 1 + static_cast<int>(pick(4));
    for (int i = 0; i < steps; ++i) {
        switch (pick(7)) {
            case 0:
                if (!f->empty()) (*f)[pick(f->size())] ^= static_cast<std::uint8_t>(1u << pick(8));
                break;
            case 1:
                if (!f->empty()) (*f)[pick(f->size())] = static_cast<std::uint8_t>(pick(3) == 0 ? 0 : (*rng)());
                break;
            case 2: {
                // For an empty file the last entry wraps to 0xFFFFFFFF; the size test below then
                // keeps it from being written.
                const std::uint32_t edges[] = {0,
                                               1,
                                               32,
                                               0x7FFFFFFF,
                                               0xFFFFFFFF,
                                               static_cast<std::uint32_t>(f->size()),
                                               static_cast<std::uint32_t>(f->size() - 1)};
                // Offsets run from 4 to 28, so the first word is left to the other edits.
                std::size_t word = 4 * (1 + pick(7));
                if (word + 4 <= f->size()) SetPackageWord(f, word, edges[pick(7)]);
                break;
            }
            case 3: f->resize(pick(f->size() + 1)); break;
            case 4: f->resize(f->size() + pick(64), static_cast<std::uint8_t>((*rng)())); break;
            case 5:
                // The + 1 allows the end as a position, which also makes the insertion valid on an
                // empty file.
                f->insert(f->begin() + static_cast<std::ptrdiff_t>(pick(f->size() + 1)),
                          static_cast<std::uint8_t>((*rng)()));
                break;
            default:
                if (!f->empty()) f->erase(f->begin() + static_cast<std::ptrdiff_t>(pick(f->size())));
                break;
        }
    }
}

bool Check(const std::vector<std::uint8_t>& bytes) {
    std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[bytes.size() ? bytes.size() : 1]);
    if (!bytes.empty()) std::memcpy(copy.get(), bytes.data(), bytes.size());
    PackageFileLayout layout;
    // A refused file passes; only what the parser accepts is held to the rules below.
    if (ParsePackageFile(copy.get(), bytes.size(), bytes.size(), &layout) != PackageFileCheck::Good) return true;
    const char* begin = reinterpret_cast<const char*>(copy.get());
    const char* end = begin + bytes.size();
    // At least one byte must follow the name: in a block of 100 bytes, a name at 90 may have 9
    // characters but not 10. The test compares addresses, so even an empty name must point into
    // this copy.
    auto inside = [&](std::string_view v) { return v.data() >= begin && v.data() + v.size() < end; };
    bool ok = inside(layout.libraryName);
    for (std::string_view r : layout.required) ok = ok && inside(r);
    // The sums are made in 64 bits: an offset of 0xFFFFFFF8 plus 16 would wrap to 8 in 32 bits and
    // pass.
    for (const PackageFileEntry& e : layout.entries)
        ok = ok && inside(e.name) && inside(e.namespaceName) &&
             e.imageOffset >= std::uint64_t{layout.dirOffset} + layout.dirSize &&
             std::uint64_t{e.imageOffset} + 16 <= bytes.size();
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    long count = 100000;
    unsigned seed = 1;
    // Options are read in pairs; a last word without a value is ignored, and an unknown name is
    // skipped with its value.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--count") == 0) count = std::atol(argv[i + 1]);
        if (std::strcmp(argv[i], "--seed") == 0) seed = static_cast<unsigned>(std::atol(argv[i + 1]));
    }
    const std::vector<std::uint8_t> seedFile = Seed();
    if (!Check(seedFile)) {
        std::fprintf(stderr, "the seed file is not read\n");
        return 1;
    }
    std::mt19937 rng(seed);
    long taken = 0;
    for (long n = 0; n < count; ++n) {
        std::vector<std::uint8_t> f = seedFile;
        Mutate(&f, &rng);
        PackageFileLayout layout;
        std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[f.size() ? f.size() : 1]);
        if (!f.empty()) std::memcpy(copy.get(), f.data(), f.size());
        taken += ParsePackageFile(copy.get(), f.size(), f.size(), &layout) == PackageFileCheck::Good;
        if (!Check(f)) {
            // The same seed with a count above n reaches this input again.
            std::fprintf(stderr, "input %ld (seed %u): a name or image outside the file was taken\n", n, seed);
            return 1;
        }
    }
    std::printf("%ld inputs, %ld read as package files\n", count, taken);
    return 0;
}
