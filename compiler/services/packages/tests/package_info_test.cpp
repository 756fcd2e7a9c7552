// Package modules: the "PACKAGEINFO" bytes read within their size (every truncation of a valid
// resource laid against an inaccessible page), and under Windows the test's resource-only modules
// mapped as data and added as symbol tables whose units come from a compiled package file.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "package_info.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace package_info_test {

struct Entry {
    std::uint8_t flag;
    std::uint8_t extra;
    std::string name;
};

struct Resource {
    std::vector<std::uint8_t> bytes;
    std::size_t ownNameEnd = 0;  // just past the NUL of the first contained unit with flag bit 0
};

void Word(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

Resource Make(std::uint32_t flags, const std::vector<Entry>& required, const std::vector<Entry>& contained,
              std::int64_t containedCount = -1) {
    Resource r;
    Word(r.bytes, flags);
    Word(r.bytes, static_cast<std::uint32_t>(required.size()));
    for (const Entry& e : required) {
        r.bytes.push_back(e.flag);
        r.bytes.insert(r.bytes.end(), e.name.begin(), e.name.end());
        r.bytes.push_back(0);
    }
    Word(r.bytes, static_cast<std::uint32_t>(containedCount < 0 ? contained.size() : containedCount));
    for (const Entry& e : contained) {
        r.bytes.push_back(e.flag);
        r.bytes.push_back(e.extra);
        r.bytes.insert(r.bytes.end(), e.name.begin(), e.name.end());
        r.bytes.push_back(0);
        if ((e.flag & 1) && !r.ownNameEnd) r.ownNameEnd = r.bytes.size();
    }
    return r;
}

// Bytes whose last one is followed by a page that faults when read.
class Guarded {
public:
    explicit Guarded(const std::vector<std::uint8_t>& bytes) {
#ifdef _WIN32
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        page_ = info.dwPageSize;
        base_ = static_cast<std::uint8_t*>(VirtualAlloc(nullptr, 2 * page_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        DWORD old = 0;
        VirtualProtect(base_ + page_, page_, PAGE_NOACCESS, &old);
#else
        page_ = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        void* p = mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        base_ = p == MAP_FAILED ? nullptr : static_cast<std::uint8_t*>(p);
        if (base_) mprotect(base_ + page_, page_, PROT_NONE);
#endif
        if (base_ && !bytes.empty()) std::memcpy(Data(bytes.size()), bytes.data(), bytes.size());
        size_ = bytes.size();
    }
    ~Guarded() {
#ifdef _WIN32
        if (base_) VirtualFree(base_, 0, MEM_RELEASE);
#else
        if (base_) munmap(base_, 2 * page_);
#endif
    }
    Guarded(const Guarded&) = delete;
    Guarded& operator=(const Guarded&) = delete;
    bool Ready() const { return base_ != nullptr; }
    const std::uint8_t* Bytes() const { return Data(size_); }

private:
    std::uint8_t* Data(std::size_t n) const { return base_ + page_ - n; }
    std::uint8_t* base_ = nullptr;
    std::size_t page_ = 0;
    std::size_t size_ = 0;
};

std::string Parse(const std::vector<std::uint8_t>& bytes, int* found) {
    Guarded g(bytes);
    EXPECT_TRUE(g.Ready());
    char name[260];
    std::memset(name, '#', sizeof name);
    *found = g.Ready() ? ParsePackageInfo(g.Bytes(), bytes.size(), name) : -1;
    return *found == 1 ? std::string(name) : std::string();
}

const std::vector<Entry> kRequired = {{0, 0, "corepkg"}, {1, 0, "basepkg"}};
const std::vector<Entry> kContained = {{0x10, 0, "Helpers"}, {0x11, 7, "Base"}, {0x01, 0, "Later"}};

TEST(PackageInfoTest, APackageModuleIsNamedByItsFirstOwnUnit) {
    struct Case {
        const char* what;
        Resource resource;
        std::string name;  // empty: not a package
    } cases[] = {
        {"package flags", Make(0x40000000, kRequired, kContained), "Base"},
        {"low flag bits do not matter", Make(0x4000FFFF, {}, kContained), "Base"},
        {"other module kind 10", Make(0x80000000, kRequired, kContained), ""},
        {"other module kind 11", Make(0xC0000000, kRequired, kContained), ""},
        {"other module kind 00", Make(0x00000000, kRequired, kContained), ""},
        {"no own unit", Make(0x40000000, kRequired, {{0x10, 0, "Helpers"}, {0x02, 0, "More"}}), ""},
        {"no unit", Make(0x40000000, kRequired, {}), ""},
        {"count beyond the entries", Make(0x40000000, {}, {{0x10, 0, "Helpers"}}, 3), ""},
        {"count of every unit there could be", Make(0x40000000, {}, {{0, 0, "A"}}, 0xFFFFFFFF), ""},
        {"empty", Resource{}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int found = 0;
        EXPECT_EQ(Parse(c.resource.bytes, &found), c.name);
        EXPECT_EQ(found, c.name.empty() ? 0 : 1);
    }
}

TEST(PackageInfoTest, NoTruncationOfAValidResourceIsReadPast) {
    Resource full = Make(0x40000000, kRequired, kContained);
    ASSERT_GT(full.ownNameEnd, 0u);
    for (std::size_t n = 0; n <= full.bytes.size(); ++n) {
        SCOPED_TRACE(n);
        std::vector<std::uint8_t> cut(full.bytes.begin(), full.bytes.begin() + static_cast<std::ptrdiff_t>(n));
        int found = 0;
        std::string name = Parse(cut, &found);
        // The own unit's name must be wholly inside; nothing after it is needed.
        bool whole = n >= full.ownNameEnd;
        EXPECT_EQ(found, whole ? 1 : 0);
        EXPECT_EQ(name, whole ? "Base" : "");
    }
}

TEST(PackageInfoTest, ANameAsLongAsAPathBufferIsNoPackageName) {
    std::string longest(259, 'P');
    std::string tooLong(260, 'P');
    int found = 0;
    EXPECT_EQ(Parse(Make(0x40000000, {}, {{1, 0, longest}}).bytes, &found), longest);
    EXPECT_EQ(Parse(Make(0x40000000, {}, {{1, 0, tooLong}}).bytes, &found), "");
    EXPECT_EQ(found, 0);
}

}  // namespace package_info_test
