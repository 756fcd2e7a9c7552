// Programs compiled by the x86 library with their compile state, run in unicorn and debugged with
// the library's own evaluator as a kernel binds it: the symbol tables come from the program's
// compile-state and unit files in a directory of their own, source breakpoints are placed where
// the evaluator's line queries put them, and at each the call stack and the watches are the
// evaluator's answers, checked against the program's own output and fpc's.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "compile_driver.h"
#include "compile_fixture.h"
#include "cx_stack.h"
#include "debugger_expressions.h"
#include "expression_evaluation.h"
#include "process_lifecycle.h"
#include "file_names.h"
#include "debuggee_eval_callbacks.h"
#include "evaluator_object.h"
#include "library_lifecycle.h"
#include "MissingPrerequisite.h"
#include "options.h"
#include "pe32_debuggee.h"
#include "test_runtime_units.h"

#ifndef X86_PROGRAMS_FPC
#define X86_PROGRAMS_FPC ""
#endif
#ifndef X86_PROGRAMS_CORPUS
#define X86_PROGRAMS_CORPUS ""
#endif
#ifndef X86_DEBUGGED_PROGRAMS
#define X86_DEBUGGED_PROGRAMS ""
#endif

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct CommandResult {
    std::string output;
    int status = -1;
};

CommandResult RunCommand(const std::string& command) {
    CommandResult result;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return result;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) result.output.append(buffer, n);
    const int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// The 1-based line of the source whose text, without its indentation, is the given one.
std::uint32_t LineOf(const std::string& source, const std::string& text) {
    std::uint32_t line = 1;
    for (std::size_t at = 0; at < source.size(); ++line) {
        std::size_t end = source.find('\n', at);
        if (end == std::string::npos) end = source.size();
        std::string row = source.substr(at, end - at);
        row.erase(0, row.find_first_not_of(' '));
        if (row == text) return line;
        at = end + 1;
    }
    return 0;
}

// The image's sections as the kernel hands them to addSymTab: their addresses at the image's base.
struct ImageSections {
    std::vector<dbeval32::ObjInfo> records;
    std::vector<dbeval32::ObjInfo*> pointers;
};

ImageSections SectionsOf(const std::vector<std::uint8_t>& image, std::uint32_t base) {
    auto le = [&](std::size_t at, int size) {
        std::uint32_t v = 0;
        for (int i = size - 1; i >= 0; --i) v = v << 8 | image.at(at + std::size_t(i));
        return v;
    };
    ImageSections sections;
    const std::size_t pe = le(0x3C, 4);
    const std::size_t count = le(pe + 6, 2);
    const std::size_t table = pe + 24 + le(pe + 20, 2);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = table + i * 40;
        const std::uint32_t address = base + le(at + 12, 4);
        const bool code = (le(at + 36, 4) & 0x20) != 0;
        sections.records.push_back(
            {reinterpret_cast<void*>(static_cast<std::uintptr_t>(address)), le(at + 8, 4), code ? 1 : 0, nullptr});
    }
    for (auto& record : sections.records) sections.pointers.push_back(&record);
    return sections;
}

class DebuggedProgramsTest : public CompileTest {
protected:
    void SetUp() override {
        CompileTest::SetUp();
        // The library as a host starts it: every hook filled, the evaluator's among them.
        CompilerInit0();
        Source("System", TestSystemSource());
        Source("SysInit", kTestSysInitSource);
        dir_ = fs::temp_directory_path() / ("x86_debugged_" + std::to_string(getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override {
        // As the evaluator's own tests end a session: the evaluation closed and the debugger
        // expressions' memory released before the library stops, so that the next start finds none.
        doneEvaluate();
        DbugExprRelease();
        CompilerDone();
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
        CompileTest::TearDown();
    }

    // The program compiled and linked with its compile state as a job does, the image, the
    // compile-state file and the unit files written to the directory; the image's path, empty
    // when the compile failed.
    fs::path Build(const std::string& name, const std::string& text) {
        Source(name.c_str(), text);
        defOptions.featureFlags |= kFeatureRemoteDebug;
        const char* output = CompileAndLink(name.c_str());
        if (!output) return {};
        for (const auto& [file, bytes] : host.files) {
            if (file.find(".pas") != std::string::npos) continue;
            std::ofstream(dir_ / file, std::ios::binary) << bytes;
        }
        return dir_ / output;
    }

    fs::path dir_;
};

// A debugger's session over the program stopped in the loader: the evaluator bound as a kernel
// binds it, the image's table added, and each stop's queries answered from the current registers.
class Session {
public:
    Session(const std::vector<std::uint8_t>& image, const fs::path& exe) : callbacks_(debuggee_) {
        loaded = debuggee_.Load(image);
        if (!loaded) return;
        evaluator = DbEval32InitProc(&callbacks_, 0);
        if (!evaluator) return;
        evaluator->setCallBacks(&callbacks_);
        evaluator->setEvaluatorContext();
        evaluator->startProcess();
        ImageSections sections = SectionsOf(image, debuggee_.imageBase);
        stab = evaluator->addSymTab(exe.string().c_str(), unsigned(sections.pointers.size()), sections.pointers.data(),
                                    &entry, debuggee_.imageBase, nullptr, &addError, 0, 0, 0);
        std::string name = exe.filename().replace_extension(".pas").string();
        if (stab >= 0) file = std::uint32_t(evaluator->getFileIndex(stab, name.data()));
    }
    ~Session() {
        if (evaluator) {
            if (stab >= 0) evaluator->delSymTab(stab, 0);
            evaluator->terminateProcess();
            evaluator->destruct();
        }
    }

    // The code address of the source line, 0 when the evaluator knows none.
    dbeval32::ADDRESS LineCode(std::uint32_t line) {
        dbeval32::ADDRESS at = 0;
        return evaluator->findLineCode(CodePos{file, line, std::uint32_t(stab)}, &at) ? at : 0;
    }
    // Runs to the next breakpoint and opens the evaluation afresh, as a kernel does after a stop.
    Pe32Debuggee::Stop Run() {
        const Pe32Debuggee::Stop stop = debuggee_.Run();
        evaluator->resetEvalInit();
        evaluator->setCallBacks(&callbacks_);
        evaluator->setEvaluatorContext();
        return stop;
    }
    std::string Evaluate(const std::string& expression, int* canModify = nullptr) {
        std::vector<char> text(expression.begin(), expression.end());
        text.push_back('\0');
        char result[512] = "";
        char type[256] = "";
        int modifiable = 0, size = 0;
        dbeval32::ADDRESS address = 0;
        evaluator->evaluate(text.data(), result, sizeof result, &modifiable, 1, CodePos{}, nullptr, &address, &size,
                            type, sizeof type);
        if (canModify) *canModify = modifiable;
        return result;
    }
    std::string Modify(const std::string& value, int* code = nullptr) {
        std::vector<char> text(value.begin(), value.end());
        text.push_back('\0');
        char result[512] = "";
        const int answer = evaluator->modify(text.data(), result, sizeof result);
        if (code) *code = answer;
        return result;
    }
    std::vector<std::string> CallStack() {
        std::vector<std::string> frames;
        const unsigned count = evaluator->getCallCount();
        for (unsigned i = 1; i <= count; ++i) {
            char header[512] = "";
            dbeval32::ADDRESS returnAddress = 0;
            evaluator->getCallHeader(i, header, sizeof header, &returnAddress, 0);
            CodePos start{}, end{};
            int frame = 0;
            const CodePos at = evaluator->getCallPos(i, &start, &end, &frame);
            frames.push_back(std::string(header) + " @" + std::to_string(at.line_no));
        }
        return frames;
    }

    Pe32Debuggee& Debuggee() { return debuggee_; }
    DebuggeeEvalCallbacks& Callbacks() { return callbacks_; }

    bool loaded = false;
    dbeval32::DbEval32* evaluator = nullptr;
    int stab = -1;
    int addError = 0;
    dbeval32::ADDRESS entry = 0;
    std::uint32_t file = 0;

private:
    Pe32Debuggee debuggee_;
    DebuggeeEvalCallbacks callbacks_;
};

// One stop of a script: the breakpoint's source line (its text), how often it is hit before the
// script goes on (its breakpoint then goes), the output lines printed by then, the call stack
// (headers and lines, innermost first; the main block is the routine of the program's body, named
// as its unit; a frame without a routine's header would show its unit after its address, written
// here without the address; {V} in a header stands for the watch text of V)
// and the watches' texts.
struct Watch {
    const char* expression;
    const char* text;
};
struct ScriptStop {
    const char* line;
    int hits;
    int printed;
    std::vector<std::string> stack;
    std::vector<Watch> watches;
};

// A frame's header with the code address of a routine without one left out.
std::string WithoutAddress(std::string header) {
    if (!header.empty() && header[0] == ':') header.erase(1, header.find(' ') - 1);
    return header;
}

// The first lines of the text.
std::string FirstLines(const std::string& text, int lines) {
    std::size_t at = 0;
    for (int i = 0; i < lines && at != std::string::npos; ++i) {
        at = text.find('\n', at);
        if (at != std::string::npos) ++at;
    }
    return at == std::string::npos ? text : text.substr(0, at);
}

const ScriptStop kWalkScript[] = {
    {"Shift(P, 2);",
     1,
     1,
     {"Walk.Walk @53"},
     {{"P.X", "3"},
      {"P.Y", "4"},
      {"R[3]", "9"},
      {"R[5]", "25"},
      {"P", "(3, 4)"},
      {"R", "(1, 4, 9, 16, 25)"},
      {"P.X * 10 + P.Y", "34"},
      {"Square(6)", "36"},
      {"Char(P.X + 62)", "'A'"}}},
    {"Q.Y := Q.Y - By;",
     1,
     1,
     {"Walk.Shift((5, 4),2) @44", "Walk.Walk @53"},
     {{"Q.X", "5"}, {"Q.Y", "4"}, {"By", "2"}, {"Q", "(5, 4)"}, {"Q.X * By - 1", "9"}, {"P.X", "5"}}},
    {"Acc := Acc + K;", 1, 2, {"Walk.Add(1) @31", "Walk.SumTo(?\?\?) @37", "Walk.Walk @55"}, {{"K", "1"}}},
    {"Acc := Acc + K;",
     3,
     2,
     {"Walk.Add(4) @31", "Walk.SumTo(?\?\?) @37", "Walk.Walk @55"},
     {{"K", "4"}, {"K * 100 div 3", "133"}, {"Acc", "6"}}},
    // Limit's register became the loop's count: the evaluator says so, in the header too.
    {"SumTo := Acc;",
     1,
     2,
     {"Walk.SumTo(\?\?\?) @38", "Walk.Walk @55"},
     {{"Acc", "10"}, {"Acc * 4 - 1", "39"}, {"Limit", "E2171 Variable 'Limit' inaccessible here due to optimization"}}},
    {"Fact := 1",
     1,
     3,
     {"Walk.Fact(1) @20", "Walk.Fact(2) @22", "Walk.Fact(3) @22", "Walk.Fact(4) @22", "Walk.Fact(5) @22",
      "Walk.Walk @57"},
     {{"N", "1"}, {"N + 1", "2"}}},
    {"Total := Total + 1;",
     1,
     4,
     {"Walk.Walk @58"},
     {{"Total", "10"},
      {"Total * 2 + R[1]", "21"},
      {"I", "E2171 Variable 'I' inaccessible here due to optimization"},
      {"Fact(4)", "24"},
      {"Fact(3) + Square(2)", "10"},
      {"P", "(5, 2)"},
      {"R[2] * R[4]", "64"}}},
};

// A program's image and its directory's files, built once per test.
class ScriptedProgramTest : public DebuggedProgramsTest {
protected:
    void Load(const std::string& name, const fs::path& source) {
        name_ = name;
        text_ = ReadFile(source);
        ASSERT_FALSE(text_.empty()) << source;
        exe_ = Build(name, text_);
        ASSERT_FALSE(exe_.empty()) << ::testing::PrintToString(Messages());
        const std::string bytes = ReadFile(exe_);
        image_.assign(bytes.begin(), bytes.end());
        ReleaseCompiledUnits();
        // As beside a debuggee: the files are the operating system's.
        InstallHostCallbacks(nullptr);
    }
    void TearDown() override {
        host.Install();
        DebuggedProgramsTest::TearDown();
    }

    // What fpc's program of the same source writes.
    std::string Reference() {
        if (!*X86_PROGRAMS_FPC) return {};
        const fs::path source = dir_ / "reference" / (name_ + ".pas");
        fs::create_directories(source.parent_path());
        std::ofstream(source, std::ios::binary) << text_;
        const CommandResult built = RunCommand(std::string(X86_PROGRAMS_FPC) + " -Mobjfpc -v0 -FE" +
                                               Quoted(source.parent_path()) + " " + Quoted(source) + " 2>&1");
        EXPECT_EQ(built.status, 0) << built.output;
        const CommandResult run = RunCommand(Quoted(source.parent_path() / name_) + " 2>/dev/null");
        EXPECT_EQ(run.status, 0);
        return run.output;
    }

    // The program run to each breakpoint of its script: each stops on its line after the output
    // fpc's program prints before it, with the call stack and the watches the script names; run on
    // from the last, it writes fpc's output whole.
    void RunScript(const ScriptStop* script, std::size_t stops) {
        if (!*X86_PROGRAMS_FPC) SKIP_OR_FAIL_MISSING("fpc");
        const std::string expected = Reference();
        ASSERT_FALSE(expected.empty());
        Session session(image_, exe_);
        ASSERT_TRUE(session.loaded) << session.Debuggee().error;
        ASSERT_GE(session.stab, 0);
        for (std::size_t i = 0; i < stops; ++i)
            ASSERT_TRUE(session.Debuggee().SetBreakpoint(session.LineCode(LineOf(text_, script[i].line))))
                << script[i].line;
        for (std::size_t i = 0; i < stops; ++i) {
            const ScriptStop& stop = script[i];
            SCOPED_TRACE(stop.line);
            const std::uint32_t line = LineOf(text_, stop.line);
            const dbeval32::ADDRESS at = session.LineCode(line);
            for (int hit = 0; hit < stop.hits; ++hit) {
                ASSERT_EQ(session.Run(), Pe32Debuggee::Stop::BREAKPOINT) << session.Debuggee().error;
                ASSERT_EQ(session.Debuggee().Registers().eip, at);
            }
            const CodePos here = session.evaluator->findSourceLine(at, nullptr, nullptr);
            EXPECT_EQ(here.line_no, line);
            EXPECT_EQ(session.Debuggee().output, FirstLines(expected, stop.printed));
            std::vector<std::string> stack;
            for (const std::string& frame : session.CallStack()) stack.push_back(WithoutAddress(frame));
            // A parameter passed by its address shows the address: {V} stands for the text of V.
            std::vector<std::string> expectedStack;
            for (std::string frame : stop.stack) {
                for (std::size_t open; (open = frame.find('{')) != std::string::npos;) {
                    const std::size_t close = frame.find('}', open);
                    frame.replace(open, close - open + 1, session.Evaluate(frame.substr(open + 1, close - open - 1)));
                }
                expectedStack.push_back(frame);
            }
            EXPECT_EQ(stack, expectedStack);
            for (const Watch& watch : stop.watches)
                EXPECT_EQ(session.Evaluate(watch.expression), watch.text) << watch.expression;
            // The stop's last hit: its breakpoint goes, so that later calls of its routine run
            // through.
            if (i + 1 == stops || std::strcmp(stop.line, script[i + 1].line) != 0)
                session.Debuggee().ClearBreakpoint(at);
        }
        ASSERT_EQ(session.Run(), Pe32Debuggee::Stop::EXITED) << session.Debuggee().error;
        EXPECT_EQ(session.Debuggee().output, expected);
        EXPECT_EQ(session.Debuggee().exitCode, 0u);
    }

    std::string name_;
    std::string text_;
    fs::path exe_;
    std::vector<std::uint8_t> image_;
};

class WalkProgramTest : public ScriptedProgramTest {
protected:
    void SetUp() override {
        ScriptedProgramTest::SetUp();
        Load("Walk", fs::path(X86_DEBUGGED_PROGRAMS) / "walk.pas");
    }
};

// The whole-programs corpus's records program: a record passed as a constant and as a variable
// parameter, nested fields, a one- and a two-dimensional array.
const ScriptStop kRecordsScript[] = {
    {"Area := (Box.BottomRight.X - Box.TopLeft.X) * (Box.BottomRight.Y - Box.TopLeft.Y);",
     1,
     0,
     {"Records.Area({@B}) @21", "Records.Records @37"},
     {{"Box.TopLeft.X", "3"},
      {"Box.BottomRight.Y", "20"},
      {"Box.Tag", "'b'"},
      {"Box.BottomRight.X - Box.TopLeft.X", "7"},
      {"Box.TopLeft", "(3, 4)"}}},
    {"Box.BottomRight.Y := Box.BottomRight.Y + By;",
     1,
     1,
     {"Records.Grow({@B},5) @27", "Records.Records @38"},
     {{"Box.BottomRight.X", "15"}, {"Box.BottomRight.Y", "20"}, {"By", "5"}, {"By * By", "25"}}},
    {"writeln(G[2, 3], ' ', G[1, 0], ' ', G[0, 2]);",
     1,
     3,
     {"Records.Records @48"},
     {{"G[2, 3]", "23"},
      {"G[1, 0]", "10"},
      {"G[2, 3] - G[0, 2]", "21"},
      {"R[5]", "25"},
      {"P.X + B.BottomRight.Y", "28"},
      {"B.TopLeft", "(3, 4)"}}},
};

class RecordsProgramTest : public ScriptedProgramTest {
protected:
    void SetUp() override {
        ScriptedProgramTest::SetUp();
        Load("Records", fs::path(X86_PROGRAMS_CORPUS) / "records.pas");
    }
};

TEST_F(RecordsProgramTest, EachBreakpointShowsItsCallStackAndWatches) {
    RunScript(kRecordsScript, std::size(kRecordsScript));
}

// The whole-programs corpus's routines program, stopped on the loop's statement of SumTo on three
// passes: SumTo's parameter N came in EAX and was read once, for the loop's end; the loop's head
// then passes I in EAX, so from the second pass on the register holds a value of I. On every pass
// the header and the watch say the parameter cannot be placed (the loop's head is the same code on
// each pass), never a value of I.
const ScriptStop kRoutinesScript[] = {
    {"Add(I);",
     1,
     1,
     {"Routines.SumTo(?\?\?) @34", "Routines.Routines @62"},
     {{"Total", "0"}, {"Counter", "0"}, {"N", "E2171 Variable 'N' inaccessible here due to optimization"}}},
    {"Add(I);",
     1,
     1,
     {"Routines.SumTo(?\?\?) @34", "Routines.Routines @62"},
     {{"Total", "1"}, {"Counter", "1"}, {"N", "E2171 Variable 'N' inaccessible here due to optimization"}}},
    {"Add(I);",
     1,
     1,
     {"Routines.SumTo(?\?\?) @34", "Routines.Routines @62"},
     {{"Total", "3"}, {"Counter", "2"}, {"Total + Counter * 10", "23"}}},
};

class RoutinesProgramTest : public ScriptedProgramTest {
protected:
    void SetUp() override {
        ScriptedProgramTest::SetUp();
        Load("Routines", fs::path(X86_PROGRAMS_CORPUS) / "routines.pas");
    }
};

TEST_F(RoutinesProgramTest, ALoopsPassesShowTheParameterItsRegisterNoLongerHolds) {
    RunScript(kRoutinesScript, std::size(kRoutinesScript));
}

// The table of the image comes from the program's compile-state file and its units: every statement
// line has its code, which the address query maps back to the same line; lines without code have
// none; the program's entry is its main block.
TEST_F(WalkProgramTest, TheImagesTableAnswersItsLinesAndEntry) {
    Session session(image_, exe_);
    ASSERT_TRUE(session.loaded) << session.Debuggee().error;
    ASSERT_GE(session.stab, 0);
    EXPECT_EQ(session.addError, 0);
    EXPECT_EQ(session.entry, session.Debuggee().entryPoint);
    ASSERT_GT(session.file, 0u);
    const char* name = session.evaluator->getFileName(session.stab, session.file);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(fs::path(name).filename().string(), "Walk.pas");
    const char* withCode[] = {"Square := N * N;",   "Fact := 1",     "Fact := N * Fact(N - 1);", "Acc := Acc + K;",
                              "Acc := 0;",          "SumTo := Acc;", "Q.X := Q.X + By;",         "P.X := 3;",
                              "R[I] := Square(I);", "Shift(P, 2);",  "Total := SumTo(4);",       "Total := Total + 1;"};
    dbeval32::ADDRESS previous = 0;
    for (const char* statement : withCode) {
        SCOPED_TRACE(statement);
        const std::uint32_t line = LineOf(text_, statement);
        ASSERT_NE(line, 0u);
        const dbeval32::ADDRESS at = session.LineCode(line);
        ASSERT_NE(at, 0u);
        EXPECT_NE(at, previous);
        previous = at;
        dbeval32::ADDRESS lineStart = 0;
        int length = 0;
        const CodePos back = session.evaluator->findSourceLine(at, &lineStart, &length);
        EXPECT_EQ(back.file_index, session.file);
        EXPECT_EQ(back.line_no, line);
        EXPECT_EQ(lineStart, at);
        EXPECT_GT(length, 0);
    }
    for (const char* empty : {"type", "TPoint = record", "var"}) {
        SCOPED_TRACE(empty);
        EXPECT_EQ(session.LineCode(LineOf(text_, empty)), 0u);
    }
}

// The walk program under its script.
TEST_F(WalkProgramTest, EachBreakpointShowsItsCallStackAndWatches) { RunScript(kWalkScript, std::size(kWalkScript)); }

// Values changed at a breakpoint reach the program's later output: an array element before the line
// that prints it, a record's field before the routine that moves it, a global the main block keeps
// in a register.
TEST_F(WalkProgramTest, AModifiedValueReachesTheOutput) {
    Session session(image_, exe_);
    ASSERT_TRUE(session.loaded) << session.Debuggee().error;
    ASSERT_GE(session.stab, 0);
    const dbeval32::ADDRESS at = session.LineCode(LineOf(text_, "writeln(P.X, ' ', P.Y, ' ', R[3], ' ', R[5]);"));
    ASSERT_TRUE(session.Debuggee().SetBreakpoint(at));
    ASSERT_EQ(session.Run(), Pe32Debuggee::Stop::BREAKPOINT) << session.Debuggee().error;
    const struct {
        const char* expression;
        const char* before;
        const char* value;
    } changes[] = {{"R[3]", "9", "100"}, {"P.X", "3", "10"}};
    for (const auto& change : changes) {
        SCOPED_TRACE(change.expression);
        int canModify = 0;
        EXPECT_EQ(session.Evaluate(change.expression, &canModify), change.before);
        EXPECT_EQ(canModify, 1);
        EXPECT_EQ(session.Modify(change.value), change.value);
        EXPECT_EQ(session.Evaluate(change.expression), change.value);
    }
    session.Debuggee().ClearBreakpoint(at);
    // A global the main block keeps in a register: the register changes.
    const dbeval32::ADDRESS later = session.LineCode(LineOf(text_, "Total := Total + 1;"));
    ASSERT_TRUE(session.Debuggee().SetBreakpoint(later));
    ASSERT_EQ(session.Run(), Pe32Debuggee::Stop::BREAKPOINT) << session.Debuggee().error;
    int canModify = 0;
    EXPECT_EQ(session.Evaluate("Total", &canModify), "10");
    EXPECT_EQ(canModify, 1);
    EXPECT_EQ(session.Modify("100"), "100");
    EXPECT_EQ(session.Evaluate("Total"), "100");
    session.Debuggee().ClearBreakpoint(later);
    ASSERT_EQ(session.Run(), Pe32Debuggee::Stop::EXITED) << session.Debuggee().error;
    EXPECT_EQ(session.Debuggee().output, "10 4 100 25\n12 2\n10\n120\n101\n");
}

// Each frame's address, as the call header answers it, is the stack slot of the return into its
// caller: the word there follows the call of the frame's routine, on the caller's line, and the
// frames' slots climb the stack. At stops inside nested calls and a recursion, and on the push of
// EBP by which SumTo hands its frame to the nested Add (SumTo's frame is open there already), the
// evaluator lists exactly the program's frames.
TEST_F(WalkProgramTest, EachFramesAddressHoldsTheReturnIntoItsCaller) {
    const struct {
        const char* line;
        std::size_t frames;
    } stops[] = {{"Add(J);", 2}, {"Acc := Acc + K;", 3}, {"Fact := 1", 6}};
    Session session(image_, exe_);
    ASSERT_TRUE(session.loaded) << session.Debuggee().error;
    ASSERT_GE(session.stab, 0);
    for (const auto& stop : stops) {
        SCOPED_TRACE(stop.line);
        const dbeval32::ADDRESS at = session.LineCode(LineOf(text_, stop.line));
        ASSERT_TRUE(session.Debuggee().SetBreakpoint(at));
        ASSERT_EQ(session.Run(), Pe32Debuggee::Stop::BREAKPOINT) << session.Debuggee().error;
        session.Debuggee().ClearBreakpoint(at);
        const Pe32Registers registers = session.Debuggee().Registers();
        ASSERT_EQ(registers.eip, at);
        const unsigned count = session.evaluator->getCallCount();
        ASSERT_EQ(count, stop.frames);
        // Frame i runs at code[i]: the current instruction, then the word at the frame before.
        std::vector<std::uint32_t> code{registers.eip};
        std::uint32_t below = registers.esp;
        for (unsigned i = 1; i <= count; ++i) {
            SCOPED_TRACE("frame " + std::to_string(i));
            char header[256] = "";
            dbeval32::ADDRESS slot = 0;
            session.evaluator->getCallHeader(i, header, sizeof header, &slot, 0);
            CodePos start{}, end{};
            int recursion = 0;
            const CodePos line = session.evaluator->getCallPos(i, &start, &end, &recursion);
            ASSERT_GE(slot, below) << header;
            below = std::uint32_t(slot) + 4;
            if (i > 1) {
                // The word at the frame before is a return address: the call before it targets
                // the routine of the frame before, and lies on this frame's line.
                const std::uint32_t ret = code.back();
                std::uint8_t call[5] = {};
                ASSERT_EQ(session.Debuggee().Read(ret - 5, call, sizeof call), sizeof call);
                ASSERT_EQ(call[0], 0xE8) << std::hex << ret;
                std::int32_t displacement = 0;
                std::memcpy(&displacement, call + 1, 4);
                EXPECT_EQ(ret + std::uint32_t(displacement),
                          session.evaluator->getFunctionAddress(code[code.size() - 2]))
                    << header;
                EXPECT_EQ(session.evaluator->findSourceLine(ret - 5, nullptr, nullptr).line_no, line.line_no) << header;
            }
            std::uint32_t word = 0;
            ASSERT_EQ(session.Debuggee().Read(std::uint32_t(slot), &word, 4), 4u);
            code.push_back(word);
        }
    }
}

}  // namespace

// The whole-programs corpus's strings program, its long strings changed at a breakpoint.
class StringsProgramTest : public ScriptedProgramTest {
protected:
    void SetUp() override {
        ScriptedProgramTest::SetUp();
        Load("Strings", fs::path(X86_PROGRAMS_CORPUS) / "strings.pas");
    }
};

// Long strings changed at a breakpoint reach the later output: a global before the line that
// prints it, a value parameter's copy before the function hands it back. A value of another type
// is refused with its reason and a failure's return code, the string left as it was.
TEST_F(StringsProgramTest, AModifiedLongStringReachesTheOutput) {
    if (!*X86_PROGRAMS_FPC) SKIP_OR_FAIL_MISSING("fpc");
    std::string expected = Reference();
    ASSERT_FALSE(expected.empty());
    Session session(image_, exe_);
    ASSERT_TRUE(session.loaded) << session.Debuggee().error;
    ASSERT_GE(session.stab, 0);
    const struct {
        const char* line;
        const char* expression;
        const char* before;
        const char* value;
        const char* printed;  // the output line the change replaces, whole
        const char* printedAfter;
    } changes[] = {
        {"writeln(L);", "L", "'bcdef-hello, world-bcdef'", "'changed'", "bcdef-hello, world-bcdef", "changed"},
        {"Twice := A;", "A", "'abab'", "'xy'", "<bcdef! abab", "<bcdef! xy"},
    };
    for (const auto& change : changes) {
        SCOPED_TRACE(change.line);
        const dbeval32::ADDRESS at = session.LineCode(LineOf(text_, change.line));
        ASSERT_TRUE(session.Debuggee().SetBreakpoint(at));
        ASSERT_EQ(session.Run(), Pe32Debuggee::Stop::BREAKPOINT) << session.Debuggee().error;
        int canModify = 0;
        EXPECT_EQ(session.Evaluate(change.expression, &canModify), change.before);
        EXPECT_EQ(canModify, 1);
        int code = -1;
        EXPECT_EQ(session.Modify("3.5", &code), "E2010 Incompatible types: 'string' and 'Extended'");
        EXPECT_EQ(code, 1);
        EXPECT_EQ(session.Evaluate(change.expression), change.before);
        EXPECT_EQ(session.Modify(change.value, &code), change.value);
        EXPECT_EQ(code, 0);
        EXPECT_EQ(session.Evaluate(change.expression), change.value);
        session.Debuggee().ClearBreakpoint(at);
        const std::string line = std::string("\n") + change.printed + "\n";
        const std::size_t where = expected.find(line);
        ASSERT_NE(where, std::string::npos) << change.printed;
        expected.replace(where + 1, line.size() - 2, change.printedAfter);
    }
    ASSERT_EQ(session.Run(), Pe32Debuggee::Stop::EXITED) << session.Debuggee().error;
    EXPECT_EQ(session.Debuggee().output, expected);
    EXPECT_EQ(session.Debuggee().exitCode, 0u);
}
