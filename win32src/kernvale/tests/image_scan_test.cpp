// The image scan: what makes a file no image, a plain image or a managed one.
#include <gtest/gtest.h>

#include "ExeHeaderScan.h"
#include "ImageFiles.h"
#include "TestEnv.h"

namespace {

// A runtime header with a nonzero entry token is enough for a managed image. With token 0 the
// import decides: it must be _CorDllMain, by name and in that exact case, from mscoree.dll in
// whatever case.
TEST(ImageScan, KindAndTokenOfGeneratedFiles) {
    TempDir dir;
    struct Case {
        const char* what;
        ImageSpec spec;
        int kind;
        uint32_t token;
    };
    ImageSpec plain;
    ImageSpec managedToken;
    managedToken.runtimeHeader = true;
    managedToken.entryToken = 0x06000001;
    // entryToken is left unset here, so this spec reaches the import check. The header* specs
    // copied from it change one property each, which ties a failure to that property.
    ImageSpec dllMainUpper;
    dllMainUpper.runtimeHeader = true;
    dllMainUpper.importLibrary = "MSCOREE.DLL";
    dllMainUpper.importName = "_CorDllMain";
    ImageSpec exeMainNoHeader;
    exeMainNoHeader.importLibrary = "mscoree.dll";
    ImageSpec headerOtherImport = dllMainUpper;
    headerOtherImport.importLibrary = "kernel32.dll";
    ImageSpec headerWrongCase = dllMainUpper;
    headerWrongCase.importName = "_cordllmain";
    ImageSpec headerByOrdinal = dllMainUpper;
    headerByOrdinal.importByOrdinal = true;
    ImageSpec headerNoImport;
    headerNoImport.runtimeHeader = true;
    // 0x10040 is 65600, 64 bytes past 64 KB, so a scan that read only the first 64 KB would miss
    // the header.
    ImageSpec farHeader = managedToken;
    farHeader.peOffset = 0x10040;
    const Case cases[] = {
        {"plain", plain, ExeHdr_PE, 0},
        {"runtime header with a token", managedToken, ExeHdr_MANAGED, 0x06000001},
        {"token 0, _CorDllMain from MSCOREE.DLL", dllMainUpper, ExeHdr_MANAGED, 0},
        {"_CorExeMain without a runtime header", exeMainNoHeader, ExeHdr_PE, 0},
        {"token 0, another library", headerOtherImport, ExeHdr_PE, 0},
        {"token 0, entry name of another case", headerWrongCase, ExeHdr_PE, 0},
        {"token 0, import by ordinal", headerByOrdinal, ExeHdr_PE, 0},
        {"token 0, no imports", headerNoImport, ExeHdr_PE, 0},
        {"header past 64 KB", farHeader, ExeHdr_MANAGED, 0x06000001},
    };
    int n = 0;
    for (const Case& c : cases) {
        std::string path = dir.str() + "\\image" + std::to_string(++n) + ".exe";
        writeFile(path, makeImage(c.spec));
        // A value no case expects, so the token check also proves that the scan stored a 0 and did
        // not leave the variable alone.
        uint32_t token = 0xDEAD;
        EXPECT_EQ(scanExeHdr(path.c_str(), &token), c.kind) << c.what;
        EXPECT_EQ(token, c.token) << c.what;
    }
}

TEST(ImageScan, FilesThatAreNoImages) {
    TempDir dir;
    std::vector<uint8_t> badSignature = makeImage(ImageSpec{});
    badSignature[0x80] = 'X';
    std::vector<uint8_t> offsetPastEnd = makeImage(ImageSpec{});
    // Byte 62 is the third byte of the little-endian header offset at 60, so 0x7F there makes the
    // offset at least 0x7F0000, about 8 MB and far beyond the generated file.
    offsetPastEnd[62] = 0x7F;
    const std::pair<const char*, std::vector<uint8_t>> files[] = {
        {"text", std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o', '\n'}},
        {"empty", {}},
        {"no PE signature", badSignature},
        {"header offset past the end", offsetPastEnd},
    };
    int n = 0;
    for (const auto& [what, bytes] : files) {
        std::string path = dir.str() + "\\file" + std::to_string(++n);
        writeFile(path, bytes);
        uint32_t token = 0xDEAD;
        EXPECT_EQ(scanExeHdr(path.c_str(), &token), ExeHdr_NONE) << what;
        EXPECT_EQ(token, 0u) << what;
    }
    // Covers two edge cases at once: a file that cannot be opened, and a caller that passes null
    // because it does not want the token.
    EXPECT_EQ(scanExeHdr((dir.str() + "\\missing.exe").c_str(), nullptr), ExeHdr_NONE);
}

}  // namespace
