// Throughput of the IL listing (not a test): instructions listed per second by ILDis (both passes
// and the texts, with the module's names) over every method body of the fake program's assemblies
// and of a generated assembly with large bodies, beside Debian's monodis listing the same files
// in the same run (its instructions counted from its output, its run over an assembly without
// bodies subtracted as start-up).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "ILDis.h"
#include "MetadataTables.h"
#include "ProgramMetaNames.h"
#include "StringPool.h"

namespace {

using BenchClock = std::chrono::steady_clock;

double benchSeconds(BenchClock::time_point since) {
    return std::chrono::duration<double>(BenchClock::now() - since).count();
}

bool benchRun(const std::string& command) { return std::system(command.c_str()) == 0; }

// A library whose methods hold long bodies of arithmetic, branches, calls and strings.
bool benchGenerate(const std::string& dir, const std::string& corlib) {
    std::ofstream big(dir + "/Big.cs");
    big << "public class Big {\n  static int Twice(int v) { return v + v; }\n";
    for (int m = 0; m < 40; ++m) {
        big << "  public static int M" << m << "(int a, int b, string s) {\n    int x = a; long y = b;\n";
        for (int i = 0; i < 400; ++i) {
            big << "    x = x * " << (i % 7 + 2) << " + b; if (x > " << i << ") x -= Twice(" << i
                << "); else y += x;\n";
            if (i % 50 == 0) big << "    s = \"line " << i << "\"; x += s.Length;\n";
        }
        big << "    return x + (int)y;\n  }\n";
    }
    big << "}\n";
    big.close();
    std::ofstream empty(dir + "/Empty.cs");
    empty << "public interface IEmpty { int Value(); }\n";
    empty.close();
    std::string mcs = "mcs -nologo -nostdlib -noconfig -target:library -r:" + corlib + " ";
    return benchRun(mcs + "-out:" + dir + "/Big.dll " + dir + "/Big.cs > /dev/null 2>&1") &&
           benchRun(mcs + "-out:" + dir + "/Empty.dll " + dir + "/Empty.cs > /dev/null 2>&1");
}

struct BenchRate {
    uint64_t instructions = 0;
    double seconds = 0;
};

BenchRate benchIldis(const std::string& path) {
    MetadataTables tables(path);
    ProgramMetaNames names(tables);
    std::vector<std::vector<uint8_t>> bodies = programBodies(tables);
    BenchRate r;
    StringPool pool;
    BenchClock::time_point start = BenchClock::now();
    do {
        for (const auto& body : bodies) {
            r.instructions += rellisten::ILDis(body.data(), uint32_t(body.size()), &names, nullptr, pool);
            pool.clear();
        }
    } while (benchSeconds(start) < 0.5);
    r.seconds = benchSeconds(start);
    return r;
}

// monodis over a file: its wall time and the instruction lines it wrote.
BenchRate benchMonodis(const std::string& path, const std::string& out) {
    BenchRate r;
    BenchClock::time_point start = BenchClock::now();
    if (!benchRun("monodis " + path + " > " + out + " 2>/dev/null")) return r;
    r.seconds = benchSeconds(start);
    std::ifstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        size_t at = line.find_first_not_of(" \t");
        if (at != std::string::npos && line.compare(at, 3, "IL_") == 0 && line.find(':', at) == at + 7)
            ++r.instructions;
    }
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    std::string program = argc > 1 ? argv[1] : CLR_FAKE_PROGRAM_DIR;
    std::string work = argc > 2 ? argv[2] : "/tmp";
    std::vector<std::string> files = {program + "/Calc.exe", program + "/Lib.dll", program + "/mscorlib.dll"};
    bool generated = benchGenerate(work, program + "/mscorlib.dll");
    if (generated)
        files.push_back(work + "/Big.dll");
    else
        std::printf("mcs not found or failed: no generated assembly\n");
    bool haveMonodis = benchRun("command -v monodis > /dev/null 2>&1");
    // monodis's start-up: the best of a few runs over an assembly without bodies.
    double startup = 0;
    if (haveMonodis && generated) {
        startup = 1e9;
        for (int i = 0; i < 5; ++i) {
            double s = benchMonodis(work + "/Empty.dll", work + "/ildis_bench.out").seconds;
            if (s < startup) startup = s;
        }
    }
    std::printf("%-16s %12s %14s %12s %14s\n", "assembly", "ILDis instr", "ILDis instr/s", "monodis instr",
                "monodis instr/s");
    for (const std::string& f : files) {
        BenchRate ours = benchIldis(f);
        std::string name = f.substr(f.find_last_of('/') + 1);
        double oursRate = ours.seconds > 0 ? double(ours.instructions) / ours.seconds : 0;
        if (!haveMonodis) {
            std::printf("%-16s %12llu %14.0f %12s %14s\n", name.c_str(), (unsigned long long)ours.instructions,
                        oursRate, "-", "-");
            continue;
        }
        BenchRate theirs = benchMonodis(f, work + "/ildis_bench.out");
        for (int i = 0; i < 2; ++i) {
            BenchRate again = benchMonodis(f, work + "/ildis_bench.out");
            if (again.seconds < theirs.seconds) theirs.seconds = again.seconds;
        }
        double net = theirs.seconds - startup;
        double theirRate = net > 0 ? double(theirs.instructions) / net : 0;
        std::printf("%-16s %12llu %14.0f %12llu %14.0f\n", name.c_str(), (unsigned long long)ours.instructions,
                    oursRate, (unsigned long long)theirs.instructions, theirRate);
    }
    if (haveMonodis) std::printf("monodis start-up %.4f s (subtracted)\n", startup);
    return 0;
}
