// Reading a forwarding text from the debuggee and finding the export it names.
#include "ForwarderTarget.h"

#include <cctype>
#include <cstring>

#include "DbkTrace.h"

namespace {

// The lengths are compared first because b is only the front part of a longer name and has no zero
// byte at bLen: "KERNEL32" matches the first 8 characters of "kernel32.dll".
bool sameNoCase(const std::string& a, const char* b, size_t bLen) {
    if (a.size() != bLen) return false;
    for (size_t i = 0; i < bLen; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The module name without what follows its last dot.
size_t stemLength(const char* modName) {
    // Only the last dot counts: "a.b.dll" gives 3, the length of "a.b". A name without a dot
    // counts whole.
    const char* dot = strrchr(modName, '.');
    return dot ? size_t(dot - modName) : strlen(modName);
}

// An ordinal written as decimal digits, with or without a leading '#'.
bool parseOrdinal(const std::string& symbol, uint32_t& ordinal) {
    size_t at = !symbol.empty() && symbol[0] == '#' ? 1 : 0;
    // A lone "#" or an empty symbol has no digit at this position and is left to the lookup by
    // name.
    if (at >= symbol.size() || !std::isdigit(static_cast<unsigned char>(symbol[at]))) return false;
    uint64_t n = 0;
    for (; at < symbol.size() && std::isdigit(static_cast<unsigned char>(symbol[at])); ++at) {
        n = n * 10 + uint64_t(symbol[at] - '0');
        // Testing after each digit keeps n within 32 bits before the next multiplication, so the
        // 64-bit value cannot wrap: 4294967295 passes, 4294967296 is refused.
        if (n > 0xffffffffull) return false;
    }
    ordinal = uint32_t(n);
    return true;
}

}  // namespace

bool readForwarderText(const PE64MemoryReader& read, uint64_t address, std::string& text) {
    text.clear();
    std::vector<char> buf;
    for (int32_t size = 64; size <= maxForwarderText; size *= 2) {
        buf.assign(size_t(size), '\0');
        int32_t got = read(address, buf.data(), size);
        if (got < 0) got = 0;
        // Only the bytes really read are searched. The buffer was filled with zeros, so a search
        // over all of it would take a short read for a complete text.
        const void* end = memchr(buf.data(), 0, size_t(got));
        if (end) {
            text.assign(buf.data(), size_t(static_cast<const char*>(end) - buf.data()));
            return true;
        }
        // A short read without the zero byte: the text runs into unreadable memory.
        if (got < size) return false;
    }
    return false;
}

uint64_t forwarderTarget(const std::string& text, const std::vector<ForwarderImage>& images) {
    // Splitting at the last dot keeps a module name with dots whole: "a.b.Func" asks module "a.b"
    // for "Func".
    size_t dot = text.rfind('.');
    if (dot == std::string::npos) return 0;
    std::string module = text.substr(0, dot);
    std::string symbol = text.substr(dot + 1);
    const ForwarderImage* target = nullptr;
    for (const ForwarderImage& image : images)
        if (image.modName && image.exports && sameNoCase(module, image.modName, stemLength(image.modName))) {
            target = &image;
            break;
        }
    if (dbkDebugEnabled) dbkOds("forwarder %s -> module %s", text.c_str(), target ? target->modName : "<not loaded>");
    if (!target) return 0;
    ExpSymTab& exports = *target->exports;
    uint32_t ordinal = 0;
    if (parseOrdinal(symbol, ordinal)) {
        // With ordinal base 5, ordinal 7 is function index 2. An ordinal below the base wraps to a
        // huge index, which the first test below turns away.
        uint64_t index = uint64_t(ordinal) - target->ordinalBase;
        if (ordinal < target->ordinalBase || index >= uint64_t(exports.nsyms())) return 0;
        const ExpSym* sym = exports.getSym(int32_t(index));
        return sym ? sym->rva() + target->base : 0;
    }
    const ExpSym* sym = exports.find(symbol.c_str());
    return sym ? sym->rva() + target->base : 0;
}

uint64_t forwarderTarget(const std::string& text, const std::vector<PE64File*>& images) {
    std::vector<ForwarderImage> found;
    // Null entries are skipped and list order is kept. exports() dereferences a table that
    // pe64Init creates, so each image in the list must have got that far.
    for (PE64File* pe : images)
        if (pe) found.push_back({pe->modName(), pe->baseAddr(), pe->imageExportDirBase(), &pe->exports()});
    return forwarderTarget(text, found);
}

uint64_t forwarderTarget(const std::string& text, const std::vector<PEFile*>& images) {
    std::vector<ForwarderImage> found;
    for (PEFile* pe : images)
        if (pe) found.push_back({pe->modName(), pe->baseAddr(), pe->ordinalBase(), &pe->expSyms()});
    return forwarderTarget(text, found);
}
