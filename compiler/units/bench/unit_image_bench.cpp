// Unit image speed benchmark: the generated unit of the declaration benchmark is compiled from
// source (the baseline, in the same run), then written with WrUnit and read back with RdUnit
// in a loop. Prints milliseconds and MB per second for each direction, image bytes per source
// line and how many times faster loading the image is than compiling the source.
// Not a test: run by hand, e.g. compiler_unit_image_bench 200000 5.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "declaration_source.h"
#include "host_callbacks.h"
#include "in_memory_compiler.h"
#include "unit_list.h"
#include "memory.h"
#include "unit.h"
#include "unit_image.h"

namespace {

int imageBenchMessages = 0;

UIHostHandle QX_HOSTCALL ImageBenchMessage(std::uint8_t, std::int32_t, const char* fileName, std::int32_t line,
                                           std::int32_t, std::int32_t, const char* text, UIHostHandle) {
    if (++imageBenchMessages <= 10) std::fprintf(stderr, "%s(%d): %s\n", fileName ? fileName : "", line, text);
    return nullptr;
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::uint32_t ImageLength(const std::uint8_t* image) {
    std::uint32_t length;
    std::memcpy(&length, image + 4, sizeof length);
    return length;
}

}  // namespace

int main(int argc, char** argv) {
    int wanted = argc > 1 ? std::atoi(argv[1]) : 200000;
    int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    if (rounds < 1) rounds = 1;
    int lines = 0;
    std::string source = DeclarationBenchSource(wanted, &lines);
    std::printf("lines            %d\n", lines);
    std::printf("source bytes     %zu\n", source.size());

    StartInMemoryCompiler(ImageBenchMessage, kBenchSystemSource);
    AddInMemorySource("Bench", source);

    // The baseline: the same unit compiled from its source, as many rounds, System and SysInit
    // compiled before the clock starts; the last round's unit is the one written.
    double compileSeconds = 1e30;
    UnitRecord* unit = nullptr;
    for (int i = 0; i < rounds; ++i) {
        if (unit) ReleaseInMemoryUnits();
        if (!CompileInMemory("SysInit") || !UnitFindByAlias("System")) {
            std::fprintf(stderr, "System did not compile\n");
            return 1;
        }
        auto start = std::chrono::steady_clock::now();
        unit = CompileInMemory("Bench");
        double s = SecondsSince(start);
        if (!unit || imageBenchMessages) {
            std::fprintf(stderr, "Bench did not compile cleanly\n");
            return 1;
        }
        if (s < compileSeconds) compileSeconds = s;
    }

    // Each direction's best round, as the compile's: the one a loaded machine disturbed least.
    double writeSeconds = 1e30;
    std::vector<std::uint8_t> image;
    for (int i = 0; i < rounds; ++i) {
        auto start = std::chrono::steady_clock::now();
        std::uint8_t* written = WrUnit(unit, kSectUnitFile);
        double s = SecondsSince(start);
        if (s < writeSeconds) writeSeconds = s;
        image.assign(written, written + ImageLength(written));
        MemFree(written);
    }

    double readSeconds = 1e30;
    for (int i = 0; i < rounds; ++i) {
        auto start = std::chrono::steady_clock::now();
        UnitRecord* back = RdUnit(image.data(), static_cast<std::int32_t>(image.size()));
        double s = SecondsSince(start);
        if (!back) {
            std::fprintf(stderr, "the image was not accepted\n");
            return 1;
        }
        if (s < readSeconds) readSeconds = s;
        HZDispose(back->zone);
    }

    double mb = static_cast<double>(image.size()) / (1024.0 * 1024.0);
    std::printf("image bytes      %zu (%.1f per source line)\n", image.size(),
                static_cast<double>(image.size()) / lines);
    std::printf("compile          %.1f ms (baseline)\n", compileSeconds * 1000);
    std::printf("WrUnit           %.1f ms, %.1f MB per second\n", writeSeconds * 1000, mb / writeSeconds);
    std::printf("RdUnit           %.1f ms, %.1f MB per second\n", readSeconds * 1000, mb / readSeconds);
    std::printf("load vs compile  %.1f times faster\n", compileSeconds / readSeconds);
    ReleaseInMemoryUnits();
    ClearInMemorySources();
    return 0;
}
