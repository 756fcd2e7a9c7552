// Code-insight speed benchmark: the statement benchmark's generated unit is compiled once from
// source (the baseline, in the same run), then code-insight requests are made at statement
// starts in its last routines (the bodies before the point are skipped unparsed) and each
// request's list is made. Prints milliseconds per request and per list beside the full compile.
// Not a test: run by hand, e.g. compiler_insight_bench 100000 20.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "declaration_source.h"
#include "host_callbacks.h"
#include "in_memory_compiler.h"
#include "insight_job.h"
#include "statement_source.h"
#include "tamblor_valid_symbols.h"
#include "unit_list.h"

namespace {

int insightBenchMessages = 0;

UIHostHandle QX_HOSTCALL InsightBenchMessage(std::uint8_t, std::int32_t, const char* fileName, std::int32_t line,
                                             std::int32_t, std::int32_t, const char* text, UIHostHandle) {
    if (++insightBenchMessages <= 10) std::fprintf(stderr, "%s(%d): %s\n", fileName ? fileName : "", line, text);
    return nullptr;
}

// The library's jobs find sources through directory listings: the in-memory host's table with a
// listing of the benchmark's sources in every directory.
HostCallbackTable listingHost;
void QX_HOSTCALL ListSources(std::uint32_t, void* context, const char*, PathTimestampCallback perFile) {
    for (const char* name : {"Bench.pas", "System.pas", "SysInit.pas"}) perFile(context, name, 0x5A5A5A5A);
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The 1-based lines of the last count statements "  Result := ..." of the source.
std::vector<std::int32_t> PointLines(const std::string& source, int count) {
    std::vector<std::int32_t> all;
    std::int32_t line = 1;
    std::size_t start = 0;
    for (std::size_t i = 0; i < source.size(); ++i) {
        if (source[i] != '\n') continue;
        if (source.compare(start, 11, "  Result :=") == 0) all.push_back(line);
        ++line;
        start = i + 1;
    }
    if (static_cast<int>(all.size()) > count) all.erase(all.begin(), all.end() - count);
    return all;
}

}  // namespace

int main(int argc, char** argv) {
    int wanted = argc > 1 ? std::atoi(argv[1]) : 100000;
    int requests = argc > 2 ? std::atoi(argv[2]) : 20;
    if (requests < 1) requests = 1;
    int lines = 0;
    std::string source = StatementBenchSource(wanted, &lines);
    std::printf("lines            %d\n", lines);

    StartInMemoryCompiler(InsightBenchMessage, kBenchSystemSource);
    AddInMemorySource("Bench", source);
    if (!CompileInMemory("SysInit") || !UnitFindByAlias("System")) {
        std::fprintf(stderr, "System did not compile\n");
        return 1;
    }
    auto start = std::chrono::steady_clock::now();
    if (!CompileInMemory("Bench") || insightBenchMessages) {
        std::fprintf(stderr, "Bench did not compile cleanly\n");
        return 1;
    }
    double compileSeconds = SecondsSince(start);
    std::printf("full compile     %.1f ms\n", compileSeconds * 1000);

    listingHost = *callbacks;
    listingHost.hostEnumPathTimestamps = ListSources;
    InstallHostCallbacks(&listingHost);
    // The IDE names the file as the job finds it: in the current directory.
    std::string file = std::filesystem::current_path().string() + "/Bench.pas";
    for (char& c : file)
        if (c == '/') c = '\\';

    std::vector<std::int32_t> points = PointLines(source, requests);
    double insightSeconds = 0;
    double listSeconds = 0;
    int answered = 0;
    std::int32_t listed = 0;
    std::vector<Symbol*> syms(4096);
    std::vector<std::uint8_t> marks(4096);
    for (std::int32_t line : points) {
        TamblorResult result{};
        start = std::chrono::steady_clock::now();
        TamblorCompilerCmdLine("", "Bench.pas", nullptr, file.c_str(), line, 2, 1, &result);
        insightSeconds += SecondsSince(start);
        if (result.kind == 1) continue;
        ++answered;
        start = std::chrono::steady_clock::now();
        listed += TamblorGetValidSymbols(&result, syms.data(), marks.data(), static_cast<std::int32_t>(syms.size()));
        listSeconds += SecondsSince(start);
    }
    std::printf("requests         %zu (%d answered)\n", points.size(), answered);
    if (points.empty() || answered == 0) {
        std::fprintf(stderr, "no request reached its point\n");
        return 1;
    }
    double perRequest = insightSeconds * 1000 / static_cast<double>(points.size());
    std::printf("insight request  %.2f ms (%.1f%% of the full compile)\n", perRequest,
                perRequest * 100 / (compileSeconds * 1000));
    std::printf("symbol list      %.2f ms, %d entries on average\n", listSeconds * 1000 / answered, listed / answered);
    return 0;
}
