// The tests' writer of compiled package files.

#include "package_file_writer.h"

namespace {

// Low byte first, whatever the host's byte order: 0x400000 is written as 00 00 40 00.
void PutPkgWord(std::vector<std::uint8_t>* out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out->push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void PutPkgName(std::vector<std::uint8_t>* out, const std::string& s) {
    out->insert(out->end(), s.begin(), s.end());
    out->push_back(0);
}

}  // namespace

std::uint32_t PackageWord(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    std::uint32_t v = 0;
    // Starts at the highest byte and shifts the others in below it; at() throws when the word
    // reaches past the end of the bytes.
    for (int i = 3; i >= 0; --i) v = v << 8 | bytes.at(offset + static_cast<std::size_t>(i));
    return v;
}

void SetPackageWord(std::vector<std::uint8_t>* bytes, std::size_t offset, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes->at(offset + static_cast<std::size_t>(i)) = static_cast<std::uint8_t>(value >> (8 * i));
}

std::vector<std::uint8_t> WritePackageFile(const PackageFileContents& c) {
    std::vector<std::uint8_t> names;
    for (const std::string& r : c.required) PutPkgName(&names, r);
    std::size_t dirSize = 0;
    // The fixed part of a directory entry is 15 words, 60 bytes: image offset, stamp, fingerprint,
    // 11 link addresses and flags. The two names follow, each with its zero byte. A change to the
    // loop that writes entries must be made here too.
    for (const PackageFileUnit& u : c.units) dirSize += 60 + u.name.size() + 1 + u.ns.size() + 1;
    // The header is the four-byte mark and seven words, 32 bytes. With library "Lib" and one
    // required name "rtl" the directory starts at 32 + 4 + 4 = 40.
    std::size_t dirOffset = 32 + c.libraryName.size() + 1 + names.size();
    std::vector<std::uint8_t> out;
    out.insert(out.end(), {'P', 'K', 'X', '0'});
    PutPkgWord(&out, static_cast<std::uint32_t>(c.requiredCount < 0 ? c.required.size() : c.requiredCount));
    PutPkgWord(&out, static_cast<std::uint32_t>(c.units.size()));
    PutPkgWord(&out, static_cast<std::uint32_t>(dirSize));
    PutPkgWord(&out, static_cast<std::uint32_t>(dirOffset));
    PutPkgWord(&out, c.imageBase);
    PutPkgWord(&out, c.flags);
    PutPkgWord(&out, static_cast<std::uint32_t>(c.libraryName.size()));
    PutPkgName(&out, c.libraryName);
    out.insert(out.end(), names.begin(), names.end());
    // Images follow the directory in the same order, so each offset is the previous one plus the
    // previous image's size.
    std::size_t image = dirOffset + dirSize;
    for (const PackageFileUnit& u : c.units) {
        PutPkgWord(&out, static_cast<std::uint32_t>(image));
        PutPkgWord(&out, u.timeStamp);
        PutPkgWord(&out, u.optionsFingerprint);
        // A base of 100 gives 100 to 110; a base of 0 writes eleven zeros.
        for (std::uint32_t s = 0; s < 11; ++s) PutPkgWord(&out, u.linkBase ? u.linkBase + s : 0);
        PutPkgWord(&out, u.unitFlags & 0x2b87);
        PutPkgName(&out, u.name);
        PutPkgName(&out, u.ns);
        image += u.image.size();
    }
    for (const PackageFileUnit& u : c.units) out.insert(out.end(), u.image.begin(), u.image.end());
    return out;
}
