// The PE32+ image reader over images built here, damaged headers and real mingw 64-bit libraries
// laid out in a fake debuggee memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "ForwarderTarget.h"
#include "PE64File.h"
#include "PE64ImageBuilder.h"
#include "MissingPrerequisite.h"
#include "TestEnv.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

using namespace pe64test;

std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class PE64Test : public ::testing::Test {
protected:
    std::string write(const std::string& name, const std::vector<uint8_t>& bytes) {
        std::string path = (tmp.path / name).string();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    }
    // Loads the image at base and reads it with its file open, as a process learns of a module.
    std::unique_ptr<PE64File> load(const std::vector<uint8_t>& image, uint64_t base, const std::string& name) {
        memory.images[base] = image;
        std::string path = write(name, image);
        auto pe = std::make_unique<PE64File>(nullptr, memory.reader(), base, fopen(path.c_str(), "rb"), path.c_str());
        pe->pe64Init(unknownCount);
        return pe;
    }
    FakeMemory memory;
    int32_t unknownCount = 0;
    TempDir tmp;
};

TEST_F(PE64Test, HeadersSectionsEntryAndRuntimeFunctions) {
    ImageBuilder b;
    b.sections = {{".text", 0x60000020, 0x200},          {".data", 0xC0000040, 0x100},
                  {".rdata", 0x40000040, 0x80},          {".tls", 0xC0000040, 0x10},
                  {".reloc", 0x42000040, 0x20},          {".debug_info", 0x42000040, 0x30},
                  {".textlong_named", 0x60000020, 0x40}, {"CODE2", 0x40000040, 0x8}};
    b.pdataSize = 36;
    auto pe = load(b.build(), 0x7ff600000000ull, "prog.dll");
    ASSERT_TRUE(pe->isOK());
    EXPECT_EQ(pe->entryAddr(), 0x7ff600001010ull);
    EXPECT_EQ(pe->getNRunFuncEntries(), 3);
    EXPECT_STREQ(pe->modName(), "built.dll");
    // DWARF and .pdata together make the module's debug information DWARF.
    EXPECT_TRUE(pe->dwarfFound());
    EXPECT_EQ(pe->dbgInfoTy(), DbkEval_KVC);
    std::vector<std::string> kept;
    for (const PE64Section& s : pe->sections()) kept.push_back(s.name + (s.isText ? " code" : ""));
    // Read-only data, relocations and the export section are not kept; a section with a long name
    // from the string table is (its header holds "/offset"), and so is one not starting with a dot.
    EXPECT_EQ(kept, (std::vector<std::string>{".text code", ".data", ".tls", ".debug_info", ".textlong_named code",
                                              "CODE2"}));
    EXPECT_EQ(pe->sections()[0].base, 0x7ff600001000ull);
    EXPECT_EQ(pe->sections()[0].len, 0x200u);
    // The image record's own section list holds the same ranges, at full 64-bit addresses.
    ASSERT_EQ(pe->nObjects(), int32_t(pe->sections().size()));
    for (int32_t i = 0; i < pe->nObjects(); ++i) {
        EXPECT_EQ(pe->object(i).base, pe->sections()[size_t(i)].base);
        EXPECT_EQ(pe->object(i).len, pe->sections()[size_t(i)].len);
        EXPECT_EQ(pe->object(i).isText != 0, pe->sections()[size_t(i)].isText);
    }
    EXPECT_TRUE(pe->info.wasCracked);
    EXPECT_EQ(pe->baseAddr(), 0x7ff600000000ull);
}

TEST_F(PE64Test, DebugInformationKind) {
    ImageBuilder dwarfOnly;
    dwarfOnly.sections.push_back({".debug_line", 0x42000040, 0x10});
    auto pe = load(dwarfOnly.build(), 0x10000000, "nopdata.exe");
    EXPECT_FALSE(pe->dwarfFound());
    EXPECT_EQ(pe->dbgInfoTy(), DbkEval_ASM);

    write("withsyms.rsm", {1});
    auto companion = load(ImageBuilder().build(), 0x20000000, "withsyms.exe");
    EXPECT_EQ(companion->dbgInfoTy(), DbkEval_OSTREL);
    write("other.xqg", {1});
    auto xqg = load(ImageBuilder().build(), 0x30000000, "other.dll");
    EXPECT_EQ(xqg->dbgInfoTy(), DbkEval_OSTREL);
}

TEST_F(PE64Test, ModuleNames) {
    ImageBuilder noExports;
    noExports.withExports = false;
    auto first = load(noExports.build(), 0x10000000, "a.dll");
    auto second = load(noExports.build(), 0x20000000, "b.dll");
    EXPECT_STREQ(first->modName(), "UNKNOWN_MODULE_1");
    EXPECT_STREQ(second->modName(), "UNKNOWN_MODULE_2");
    EXPECT_EQ(first->exports().nsyms(), 0);

    ImageBuilder program;
    program.flags = 0x0022;
    auto exe = load(program.build(), 0x30000000, "my.prog.exe");
    EXPECT_STREQ(exe->modName(), "my");

    ImageBuilder package;
    package.dllName = "rtl.VKP";
    EXPECT_TRUE(load(package.build(), 0x40000000, "rtl.vkp")->isXQCVKP());
    EXPECT_FALSE(exe->isXQCVKP());

    // Without the module file there is no name to take.
    memory.images[0x50000000] = program.build();
    PE64File noFile(nullptr, memory.reader(), 0x50000000, nullptr, nullptr);
    ASSERT_TRUE(noFile.pe64Init(unknownCount));
    EXPECT_STREQ(noFile.modName(), "UNKNOWN");
}

TEST_F(PE64Test, ExportsAndForwarders) {
    ImageBuilder b;
    b.exports = {{"zeta", 0x1100, ""},    {"alpha", 0x1040, ""},  {"", 0x1080, ""},
                 {"foo", 0, "other.bar"}, {"baz", 0, "OTHER.#2"}, {"lost", 0, "gone.thing"}};
    const uint64_t base = 0x180000000ull;
    auto pe = load(b.build(), base, "exp.dll");
    ASSERT_TRUE(pe->isOK());
    EXPECT_EQ(pe->imageExportDirBase(), 1u);
    ASSERT_EQ(pe->exports().nsyms(), 6);
    EXPECT_EQ(pe->exports().getSym(2)->name(), nullptr);
    EXPECT_EQ(pe->exports().getSym(2)->rva(), 0x1080u);
    EXPECT_EQ(pe->exports().getSym(6), nullptr);
    EXPECT_EQ(pe->exports().getSym(-1), nullptr);
    EXPECT_EQ(pe->getSymAddr("alpha"), base + 0x1040);
    EXPECT_EQ(pe->getSymAddr("zeta"), base + 0x1100);
    EXPECT_EQ(pe->getSymAddr("Alpha"), 0u);
    EXPECT_EQ(pe->getSymAddr("missing"), 0u);
    // The symbol record by name: the export's own text, its address, no size and no flags.
    ExeFile::Sym sym;
    ASSERT_TRUE(pe->getSym("zeta", sym));
    EXPECT_STREQ(sym.name, "zeta");
    EXPECT_EQ(sym.addr, base + 0x1100);
    EXPECT_EQ(sym.size, 0u);
    EXPECT_FALSE(sym.isFunc());
    EXPECT_FALSE(pe->getSym("missing", sym));
    // Symbols by address and counts are the evaluators' business.
    EXPECT_EQ(pe->getNSyms(), 0);
    EXPECT_EQ(pe->getSymName(base + 0x1100), nullptr);
    char buf[16] = "x";
    EXPECT_EQ(pe->getNearestSymName(base + 0x1100, buf, sizeof buf), 0);

    std::vector<std::string> asked;
    pe->resolveForwarder = [&](uint64_t address) -> uint64_t {
        char text[32] = {};
        memory.read(address, text, sizeof text - 1);
        asked.push_back(text);
        if (!strcmp(text, "other.bar")) return 0x7ff0001000ull;
        if (!strcmp(text, "OTHER.#2")) return 0x7ff0002000ull;
        return 0;
    };
    EXPECT_EQ(pe->getSymAddr("foo"), 0x7ff0001000ull);
    EXPECT_EQ(pe->getSymAddr("baz"), 0x7ff0002000ull);
    // An unresolved forwarder answers the address of its text.
    const ExpSym* lost = pe->exports().find("lost");
    ASSERT_NE(lost, nullptr);
    EXPECT_TRUE(pe->exports().isForwarder(lost->rva()));
    EXPECT_FALSE(pe->exports().isForwarder(0x1040));
    uint64_t lostAddr = pe->getSymAddr("lost");
    EXPECT_EQ(lostAddr, base + lost->rva());
    char text[16] = {};
    memory.read(lostAddr, text, sizeof text - 1);
    EXPECT_STREQ(text, "gone.thing");
    EXPECT_EQ(asked, (std::vector<std::string>{"other.bar", "OTHER.#2", "gone.thing"}));
}

// Forwarders resolved as a process resolves them: the text read from the debuggee, the module found
// among the loaded images by its name without extension, the symbol by name or ordinal.
TEST_F(PE64Test, ForwardersLeadToTheNamedModulesExports) {
    ImageBuilder otherB;
    otherB.dllName = "other.dll";
    otherB.exports = {{"bar", 0x1200, ""}, {"second", 0x1300, ""}, {"third", 0x1400, ""}};
    ImageBuilder dupB;
    dupB.dllName = "Dup.DLL";
    dupB.exports = {{"bar", 0x1500, ""}};
    ImageBuilder fwdB;
    fwdB.dllName = "fwd.dll";
    fwdB.exports = {{"foo", 0, "other.bar"}, {"baz", 0, "other.#2"}, {"gone", 0, "absent.bar"}};
    const uint64_t otherBase = 0x7ff100000000ull, dupBase = 0x7ff200000000ull, dup2Base = 0x7ff300000000ull;
    auto other = load(otherB.build(), otherBase, "other.dll");
    auto dup = load(dupB.build(), dupBase, "dup.dll");
    auto dup2 = load(dupB.build(), dup2Base, "dup2.dll");
    std::vector<PE64File*> images{other.get(), dup.get(), dup2.get()};
    ASSERT_EQ(other->imageExportDirBase(), 1u);

    struct Case {
        const char* text;
        uint64_t expected;
    };
    const Case cases[] = {
        {"other.bar", otherBase + 0x1200},
        {"OTHER.bar", otherBase + 0x1200},  // the module part in any case
        {"other.#2", otherBase + 0x1300},   // ordinal 2 with the ordinal base 1
        {"other.3", otherBase + 0x1400},    // digits alone are an ordinal too
        {"other.#4", 0},                    // beyond the exports
        {"other.#0", 0},                    // below the ordinal base
        {"other.BAR", 0},                   // symbol names keep their case
        {"other.missing", 0},
        {"othe.bar", 0},  // the whole module part must match, not all but its last letter
        {"others.bar", 0},
        {"other.dll.bar", 0},
        {"dup.bar", dupBase + 0x1500},  // the first image in list order
        {"nodot", 0},
        {".bar", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(forwarderTarget(c.text, images), c.expected) << c.text;

    // Through the reader of the forwarding module, as the process wires it.
    auto fwd = load(fwdB.build(), 0x7ff400000000ull, "fwd.dll");
    PE64MemoryReader reader = memory.reader();
    fwd->resolveForwarder = [&](uint64_t address) -> uint64_t {
        std::string text;
        return readForwarderText(reader, address, text) ? forwarderTarget(text, images) : 0;
    };
    EXPECT_EQ(fwd->getSymAddr("foo"), otherBase + 0x1200);
    EXPECT_EQ(fwd->getSymAddr("baz"), otherBase + 0x1300);
    const ExpSym* gone = fwd->exports().find("gone");
    ASSERT_NE(gone, nullptr);
    EXPECT_EQ(fwd->getSymAddr("gone"), 0x7ff400000000ull + gone->rva());
}

TEST_F(PE64Test, ForwarderTextsAreReadUpToTheirEndWithinACap) {
    const uint64_t base = 0x10000000;
    auto region = [&](const std::string& bytes, bool terminated) {
        std::vector<uint8_t> b(bytes.begin(), bytes.end());
        if (terminated) b.push_back(0);
        memory.images.clear();
        memory.images[base] = b;
    };
    PE64MemoryReader reader = memory.reader();
    std::string text;
    struct Case {
        const char* what;
        std::string bytes;
        bool terminated;
        bool ok;
    };
    const Case cases[] = {
        {"short text ending at the region's end", "m.f", true, true},
        {"text longer than the first piece", std::string(100, 'a') + ".f", true, true},
        {"text just under the cap", std::string(size_t(maxForwarderText) - 1, 'b'), true, true},
        {"text running into unreadable memory", std::string(300, 'c'), false, false},
        {"no end within the cap", std::string(size_t(maxForwarderText) * 2, 'd'), true, false},
    };
    for (const Case& c : cases) {
        region(c.bytes, c.terminated);
        EXPECT_EQ(readForwarderText(reader, base, text), c.ok) << c.what;
        if (c.ok) {
            EXPECT_EQ(text, c.bytes) << c.what;
        }
    }
    EXPECT_FALSE(readForwarderText(reader, 0x90000000, text));
}

TEST_F(PE64Test, OrdinalOnlyExportsHaveNoNames) {
    ImageBuilder b;
    b.exports = {{"", 0x1000, ""}, {"", 0x1010, ""}};
    auto pe = load(b.build(), 0x10000000, "ord.dll");
    EXPECT_EQ(pe->exports().nsyms(), 2);
    for (const char* name : {"", "a", "zzzz"}) EXPECT_EQ(pe->exports().find(name), nullptr) << name;
}

TEST_F(PE64Test, WrongMachineOrMagicOrTruncatedHeadersAreNotOK) {
    std::vector<std::vector<uint8_t>> bad;
    ImageBuilder i686;
    i686.machine = 0x14c;
    bad.push_back(i686.build());
    ImageBuilder pe32;
    pe32.magic = 0x10B;
    bad.push_back(pe32.build());
    std::vector<uint8_t> good = ImageBuilder().build();
    // Cut inside the MS-DOS header, the PE header, the data directories and the section table.
    for (size_t cut : {size_t(30), size_t(peAt + 100), size_t(peAt + 200), size_t(peAt + 264 + 50)})
        bad.emplace_back(good.begin(), good.begin() + long(cut));
    std::vector<uint8_t> farPe = good;
    putLe32(farPe, 60, 0x7ffffff0);  // PE header far beyond the image
    bad.push_back(farPe);
    uint64_t base = 0x10000000;
    for (const auto& image : bad) {
        memory.images[base] = image;
        PE64File pe(nullptr, memory.reader(), base, nullptr, nullptr);
        EXPECT_FALSE(pe.pe64Init(unknownCount)) << image.size();
        EXPECT_FALSE(pe.isOK());
        EXPECT_TRUE(pe.sections().empty());
        EXPECT_STREQ(pe.modName(), "");
        base += 0x10000000;
    }
}

TEST_F(PE64Test, DamagedExportTablesAreEmpty) {
    ImageBuilder b;
    b.exports = {{"alpha", 0x1040, ""}, {"beta", 0x1050, ""}};
    std::vector<uint8_t> good = b.build();
    uint32_t dir = 0;
    for (uint32_t i = 0; i < 4; ++i) dir |= uint32_t(good[peAt + 136 + i]) << (8 * i);
    struct Damage {
        const char* what;
        size_t at;
        uint32_t value;
        bool word;
    };
    const Damage damages[] = {
        {"directory size of 40", peAt + 140, 40, false},
        {"huge directory size", peAt + 140, 0x7fffffff, false},
        {"function array outside", dir + 28, 0x7ff00000, false},
        {"name array outside", dir + 32, 0x10, false},
        {"name outside", dir + 40 + 8, 0x7fff0000, false},
        {"ordinal beyond the functions", dir + 40 + 8 + 8, 7, true},
        {"huge function count", dir + 20, 0x10000000, false},
    };
    uint64_t base = 0x10000000;
    for (const Damage& d : damages) {
        std::vector<uint8_t> image = good;
        if (d.word)
            putLe16(image, d.at, d.value);
        else
            putLe32(image, d.at, d.value);
        auto pe = load(image, base, "damaged.dll");
        EXPECT_TRUE(pe->isOK()) << d.what;
        EXPECT_EQ(pe->getSymAddr("alpha"), 0u) << d.what;
        EXPECT_EQ(pe->exports().getSym(0), nullptr) << d.what;
        base += 0x10000000;
    }
}

TEST_F(PE64Test, StringTableOutsideTheFileGivesEmptyNames) {
    ImageBuilder b;
    b.sections.push_back({".text_long_name", 0x60000020, 0x10});
    std::vector<uint8_t> image = b.build();
    putLe32(image, peAt + 12, uint32_t(image.size()) - 4);  // the size field at the file's end
    putLe32(image, image.size() - 4, 0x00100000);
    auto pe = load(image, 0x10000000, "strtab.dll");
    ASSERT_TRUE(pe->isOK());
    EXPECT_STREQ(pe->strings().getName(4), "");
    EXPECT_EQ(pe->sections().back().name, "");
}

TEST_F(PE64Test, IsPE64FileByOptionalHeaderSize) {
    ImageBuilder pe32;
    pe32.optSize = 224;
    for (auto [image, expected] : {std::pair{ImageBuilder().build(), true}, std::pair{pe32.build(), false},
                                   std::pair{std::vector<uint8_t>(50, 0), false}}) {
        std::string path = write("probe.bin", image);
        FILE* f = fopen(path.c_str(), "rb");
        EXPECT_EQ(isPE64File(f), expected);
        fclose(f);
    }
}

#ifdef _WIN32
// This process's own modules as the loader mapped them: the reader must agree with the loader.
TEST_F(PE64Test, LoadedModulesAgreeWithTheLoader) {
    PE64MemoryReader own = [](uint64_t address, void* buf, int32_t count) -> int32_t {
        SIZE_T n = 0;
        ReadProcessMemory(GetCurrentProcess(), reinterpret_cast<const void*>(address), buf, SIZE_T(count), &n);
        return int32_t(n);
    };
    wchar_t exePath[MAX_PATH];
    GetModuleFileNameW(nullptr, exePath, MAX_PATH);
    FILE* exeFile = _wfopen(exePath, L"rb");
    ASSERT_NE(exeFile, nullptr);
    EXPECT_TRUE(isPE64File(exeFile));
    fclose(exeFile);

    uint64_t exeBase = reinterpret_cast<uint64_t>(GetModuleHandleW(nullptr));
    PE64File exe(nullptr, own, exeBase, nullptr, nullptr);
    ASSERT_TRUE(exe.pe64Init(unknownCount));
    auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(
        exeBase + reinterpret_cast<const IMAGE_DOS_HEADER*>(exeBase)->e_lfanew);
    EXPECT_EQ(exe.entryAddr(), exeBase + nt->OptionalHeader.AddressOfEntryPoint);
    EXPECT_EQ(exe.getNRunFuncEntries(),
              int32_t(nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXCEPTION].Size / 12));
    ASSERT_FALSE(exe.sections().empty());
    EXPECT_EQ(exe.sections()[0].name, ".text");
    EXPECT_EQ(exe.sections()[0].base, exeBase + IMAGE_FIRST_SECTION(nt)->VirtualAddress);
    // The test's own code lies in a kept code section.
    uint64_t here = reinterpret_cast<uint64_t>(&readFile);
    bool inCode = false;
    for (const PE64Section& s : exe.sections()) inCode |= s.isText && here >= s.base && here < s.base + s.len;
    EXPECT_TRUE(inCode);

    // Every named export of kernel32, forwarded ones resolved as the loader resolves them.
    HMODULE k32 = GetModuleHandleW(L"kernel32.dll");
    ASSERT_NE(k32, nullptr);
    wchar_t k32Path[MAX_PATH];
    GetModuleFileNameW(k32, k32Path, MAX_PATH);
    PE64File lib(nullptr, own, reinterpret_cast<uint64_t>(k32), _wfopen(k32Path, L"rb"), nullptr);
    ASSERT_TRUE(lib.pe64Init(unknownCount));
    EXPECT_EQ(_stricmp(lib.modName(), "kernel32.dll"), 0) << lib.modName();
    lib.resolveForwarder = [](uint64_t address) -> uint64_t {
        const char* text = reinterpret_cast<const char*>(address);
        const char* dot = strrchr(text, '.');
        if (!dot || dot[1] == '#') return 0;
        HMODULE target = GetModuleHandleA(std::string(text, dot).c_str());
        return target ? reinterpret_cast<uint64_t>(GetProcAddress(target, dot + 1)) : 0;
    };
    int32_t n = lib.exports().nsyms();
    ASSERT_GT(n, 100);
    int named = 0;
    for (int32_t i = 0; i < n; ++i) {
        const char* name = lib.exports().getSym(i)->name();
        if (!name) continue;
        ++named;
        EXPECT_EQ(lib.getSymAddr(name), reinterpret_cast<uint64_t>(GetProcAddress(k32, name))) << name;
    }
    EXPECT_GT(named, 100);
}
#else
// A real image file laid out as the loader maps it: headers, then each section at its RVA.
std::vector<uint8_t> mapImage(const std::vector<uint8_t>& file) {
    uint32_t pe = file[60] | file[61] << 8;
    auto rd32 = [&](size_t at) {
        return uint32_t(file[at] | file[at + 1] << 8 | file[at + 2] << 16 | file[at + 3] << 24);
    };
    std::vector<uint8_t> mem(rd32(pe + 80), 0);
    uint32_t headers = rd32(pe + 84);
    std::copy(file.begin(), file.begin() + headers, mem.begin());
    uint16_t n = uint16_t(file[pe + 6] | file[pe + 7] << 8);
    for (uint16_t i = 0; i < n; ++i) {
        size_t h = pe + 264 + 40 * i;
        uint32_t vsize = rd32(h + 8), va = rd32(h + 12), raw = rd32(h + 16), off = rd32(h + 20);
        uint32_t len = std::min(vsize, raw);
        if (off + len <= file.size() && va + len <= mem.size())
            std::copy(file.begin() + off, file.begin() + off + len, mem.begin() + va);
    }
    return mem;
}

// What llvm-objdump says about a real image: entry, ordinal base, exports and the .pdata size.
struct ObjdumpView {
    uint64_t entry = 0;
    uint32_t ordinalBase = 0;
    std::string dllName;
    std::map<std::string, uint32_t> exports;
    std::map<unsigned, uint32_t> byOrdinal;
    uint32_t exceptionSize = 0;
};

ObjdumpView objdumpView(const std::string& path) {
    ObjdumpView v;
    FILE* p = popen(("llvm-objdump -p '" + path + "' 2>/dev/null").c_str(), "r");
    if (!p) return v;
    std::string out;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    pclose(p);
    std::istringstream in(out);
    std::string line;
    bool inExports = false;
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        std::string key;
        ls >> key;
        if (key == "AddressOfEntryPoint") ls >> std::hex >> v.entry;
        if (key == "Entry" && line.find("Exception Directory") != std::string::npos) {
            std::string n, rva;
            ls >> n >> rva >> std::hex >> v.exceptionSize;
        }
        if (line == "Export Table:") inExports = true;
        if (!inExports) continue;
        if (line.rfind(" DLL name: ", 0) == 0) v.dllName = line.substr(11);
        if (line.rfind(" Ordinal base: ", 0) == 0) v.ordinalBase = uint32_t(std::stoul(line.substr(15)));
        std::istringstream row(line);
        unsigned ordinal;
        std::string rva, name;
        if (row >> ordinal >> rva >> name && rva.rfind("0x", 0) == 0) {
            v.exports[name] = uint32_t(std::stoul(rva, nullptr, 16));
            v.byOrdinal[ordinal] = v.exports[name];
        }
        if (line.empty()) inExports = false;
    }
    return v;
}

TEST_F(PE64Test, RealMingwLibrariesAgreeWithObjdump) {
    const char* dir = "/usr/lib/gcc/x86_64-w64-mingw32/12-posix/";
    int seen = 0;
    for (const char* lib : {"libgcc_s_seh-1.dll", "libstdc++-6.dll", "libgomp-1.dll"}) {
        std::string path = std::string(dir) + lib;
        std::vector<uint8_t> file = readFile(path);
        ObjdumpView oracle = objdumpView(path);
        if (file.empty() || oracle.exports.empty()) continue;
        ++seen;
        const uint64_t base = 0x7ffa00000000ull + uint64_t(seen) * 0x10000000;
        memory.images[base] = mapImage(file);
        PE64File pe(nullptr, memory.reader(), base, fopen(path.c_str(), "rb"), path.c_str());
        ASSERT_TRUE(pe.pe64Init(unknownCount)) << lib;
        EXPECT_EQ(pe.entryAddr(), base + oracle.entry) << lib;
        EXPECT_EQ(pe.modName(), oracle.dllName) << lib;
        EXPECT_EQ(pe.imageExportDirBase(), oracle.ordinalBase) << lib;
        EXPECT_EQ(pe.getNRunFuncEntries(), int32_t(oracle.exceptionSize / 12)) << lib;
        EXPECT_EQ(size_t(pe.exports().nsyms()), oracle.exports.size()) << lib;
        for (const auto& [name, rva] : oracle.exports) EXPECT_EQ(pe.getSymAddr(name.c_str()), base + rva) << name;
        ASSERT_FALSE(pe.sections().empty());
        EXPECT_EQ(pe.sections()[0].name, ".text");
        EXPECT_TRUE(pe.sections()[0].isText);
    }
    if (seen == 0) SKIP_OR_FAIL_MISSING("the mingw 64-bit libraries in " + std::string(dir) + " or llvm-objdump");
    // An i686 library is not a PE32+ image.
    FILE* f = fopen("/usr/lib/gcc/i686-w64-mingw32/12-posix/libgcc_s_dw2-1.dll", "rb");
    if (f) {
        EXPECT_FALSE(isPE64File(f));
        fclose(f);
    }
}

#ifdef FORWARDER_DLL_DIR
// Forwarders written by the linker from a .def file lead where llvm-objdump says the target's
// exports are, whatever the case of the module part.
TEST_F(PE64Test, RealForwardersLeadToTheTargetsExports) {
    std::string otherPath = std::string(FORWARDER_DLL_DIR) + "other.dll";
    std::string fwdPath = std::string(FORWARDER_DLL_DIR) + "fwd.dll";
    ObjdumpView other = objdumpView(otherPath);
    if (other.exports.empty()) SKIP_OR_FAIL_MISSING("llvm-objdump");
    const uint64_t otherBase = 0x7ffb10000000ull, fwdBase = 0x7ffb20000000ull;
    memory.images[otherBase] = mapImage(readFile(otherPath));
    memory.images[fwdBase] = mapImage(readFile(fwdPath));
    PE64File otherPe(nullptr, memory.reader(), otherBase, fopen(otherPath.c_str(), "rb"), otherPath.c_str());
    PE64File fwdPe(nullptr, memory.reader(), fwdBase, fopen(fwdPath.c_str(), "rb"), fwdPath.c_str());
    ASSERT_TRUE(otherPe.pe64Init(unknownCount));
    ASSERT_TRUE(fwdPe.pe64Init(unknownCount));
    std::vector<PE64File*> images{&fwdPe, &otherPe};
    PE64MemoryReader reader = memory.reader();
    fwdPe.resolveForwarder = [&](uint64_t address) -> uint64_t {
        std::string text;
        return readForwarderText(reader, address, text) ? forwarderTarget(text, images) : 0;
    };
    EXPECT_EQ(fwdPe.getSymAddr("foo"), otherBase + other.exports["bar"]);
    EXPECT_EQ(fwdPe.getSymAddr("baz"), otherBase + other.byOrdinal[2]);
    EXPECT_EQ(fwdPe.getSymAddr("qux"), otherBase + other.exports["third"]);
    // Without the target module loaded a forwarder answers the address of its text.
    images.pop_back();
    const ExpSym* foo = fwdPe.exports().find("foo");
    ASSERT_NE(foo, nullptr);
    EXPECT_EQ(fwdPe.getSymAddr("foo"), fwdBase + foo->rva());
}

// A program built with -g carries DWARF with .pdata (its long section names come from the string
// table); the same bytes with .pdata renamed do not count as DWARF.
TEST_F(PE64Test, RealDwarfProgramIsKvcOnlyWithPdata) {
    std::string path = std::string(FORWARDER_DLL_DIR) + "dwarf_prog.exe";
    std::vector<uint8_t> file = readFile(path);
    ASSERT_FALSE(file.empty());
    ObjdumpView oracle = objdumpView(path);
    const uint64_t base = 0x140000000ull;
    memory.images[base] = mapImage(file);
    PE64File real(nullptr, memory.reader(), base, fopen(path.c_str(), "rb"), path.c_str());
    ASSERT_TRUE(real.pe64Init(unknownCount));
    EXPECT_TRUE(real.dwarfFound());
    EXPECT_EQ(real.dbgInfoTy(), DbkEval_KVC);
    EXPECT_EQ(real.entryAddr(), base + oracle.entry);
    EXPECT_EQ(real.getNRunFuncEntries(), int32_t(oracle.exceptionSize / 12));
    EXPECT_GT(real.getNRunFuncEntries(), 0);

    std::vector<uint8_t> renamed = file;
    uint32_t peOff = renamed[60] | renamed[61] << 8;
    uint16_t n = uint16_t(renamed[peOff + 6] | renamed[peOff + 7] << 8);
    bool found = false;
    for (uint16_t i = 0; i < n; ++i) {
        uint8_t* name = renamed.data() + peOff + 264 + 40 * i;
        if (memcmp(name, ".pdata\0", 7) == 0) {
            name[5] = 'x';
            found = true;
        }
    }
    ASSERT_TRUE(found);
    std::string copy = write("renamed.exe", renamed);
    memory.images[base] = mapImage(renamed);
    PE64File noPdata(nullptr, memory.reader(), base, fopen(copy.c_str(), "rb"), copy.c_str());
    ASSERT_TRUE(noPdata.pe64Init(unknownCount));
    EXPECT_FALSE(noPdata.dwarfFound());
    EXPECT_EQ(noPdata.dbgInfoTy(), DbkEval_ASM);
}
#else
TEST(PE64Forwarders, RealForwardersLeadToTheTargetsExports) {
    SKIP_OR_FAIL_MISSING("the 64-bit mingw compiler that builds the forwarder libraries");
}
#endif
#endif

}  // namespace
