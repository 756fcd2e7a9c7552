/*
 * Gives the debug information tests a minimal System unit to compile against and a way to write a
 * block into the in-memory host and read it back. Types come either from a real compile through
 * CompileTypes and TypeOf or from zeroed records made by NewType and NewSym. TypesBlock pushes
 * such types through the writer by numbering them inside a unit's symbol callback. The type table,
 * name pool and compiled units are global state, which TearDown clears after each test.
 */
#include "debug_info_fixture.h"

#include <cstring>

#include "compiler_files.h"
#include "debug_names.h"
#include "debug_symbol_records.h"
#include "debug_type_table.h"
#include "linker_output.h"
#include "symbol.h"
#include "target_pointer.h"
#include "type_records.h"

namespace {

// TObject's virtual methods take the slots below the table's start, as a real System's do: the
// target's count of them (fourteen on x64, eleven on x86).
std::string SystemSource() {
    // Declarations and bodies are built side by side because each virtual method declared in the
    // class also needs an implementation.
    std::string declared, bodies;
    // The count follows the target's pointer size, so the first virtual method a test class adds
    // starts at the table's slot 0 on either target.
    for (int i = 1; i <= (kTargetPointerBytes == 8 ? 14 : 11); ++i) {
        declared += " procedure V" + std::to_string(i) + "; virtual;";
        bodies += "procedure TObject.V" + std::to_string(i) + "; begin end;\n";
    }
    return "unit System;\ninterface\ntype\n  TObject = class" + declared +
           " end;\n  TClass = class of TObject;\n"
           "  IInterface = interface procedure A; procedure B; procedure C; end;\n"
           "var HInstance: NativeUInt;\nimplementation\n" +
           bodies + "end.\n";
}

}  // namespace

void DebugInfoTest::SetUp() {
    CompileTest::SetUp();
    // Both sources must be in the host before a test's first compile, which draws on them.
    Source("System", SystemSource());
    Source("SysInit", "unit SysInit; interface implementation end.");
}

void DebugInfoTest::TearDown() {
    ShutdownTypeTab();
    ShutdownNamePool();
    ReleaseCompiledUnits();
    CompileTest::TearDown();
}

std::string DebugInfoTest::WriteBlock(const DebugBlockSource& source, DebugBases bases, std::uint32_t sectionRva,
                                      std::uint32_t fileOffset, std::uint32_t* result) {
    // The order matters: the linker's output is reset and bound to the new file before writing,
    // and flushed before it is shut down and the file closed. Otherwise buffered bytes would be
    // absent from the string returned.
    FileHandle file = FileCreate("block.qds");
    ResetLinkerIO();
    InitLinkerIO(file, "block.qds");
    // Stays 0 when a fatal error cuts WriteDebugInfo short, so a caller should look at lastTrap
    // before trusting the result.
    std::uint32_t r = 0;
    lastTrap = Protected(
        [&] { r = WriteDebugInfo(source, bases.code, bases.initCode, bases.data, bases.bss, sectionRva, fileOffset); });
    FlushBuffer();
    ShutdownLinkerIO();
    FileClose(file);
    if (result) *result = r;
    return host.files["block.qds"];
}

DebugInfoReader DebugInfoTest::TypesBlock(const std::vector<TypeRecord*>& types, std::vector<std::uint32_t>* indices) {
    DebugBlockSource source;
    DebugUnitSource unit;
    unit.name = "U";
    unit.start[kDbgText] = 0x1000;
    unit.size[kDbgText] = 16;
    // The callback holds a reference to the caller's types, which is sound because WriteBlock runs
    // it before TypesBlock returns.
    unit.writeSymbols = [&types, indices](const DebugBases&) {
        DebugSymbolsContent c;
        c.procedures = DebugBytes(DebugFirstSymbolOffset(true));
        c.unitLevel = DebugBytes(DebugFirstSymbolOffset(true));
        for (TypeRecord* t : types) {
            // Types get their indices here, while the block is being written, in the order of the
            // vector. Types they refer to may be numbered along with them, so callers should use
            // the returned indices rather than assume consecutive ones.
            std::uint32_t index = GenType(t);
            if (indices) indices->push_back(index);
            PutTypeName(c.unitLevel, index, true, GenName("T"));
        }
        c.unitName = GenUnitName("U");
        return WriteSymbolsSubsection(c);
    };
    source.units.push_back(unit);
    std::string block = WriteBlock(source, {0x1000, 0, 0x2000, 0x3000});
    return DebugInfoReader(block, kPacked);
}

UnitRecord* DebugInfoTest::CompileTypes(const std::string& types, const std::string& vars,
                                        const std::string& implementation) {
    // Units of an earlier call go first, so symbol and type pointers taken from them are no longer
    // valid. Clearing the messages makes Messages report this compile alone.
    ReleaseCompiledUnits();
    host.messages.clear();
    std::string text = "unit U;\ninterface\n";
    // The section keyword is added only with content, since a bare "type" or "var" with no
    // declaration after it is a syntax error.
    if (!types.empty()) text += "type\n" + types + "\n";
    if (!vars.empty()) text += "var\n" + vars + "\n";
    text += "implementation\n" + implementation + "\nend.\n";
    Source("U", text);
    return Compile("U");
}

TypeRecord* DebugInfoTest::TypeOf(const char* name) {
    // A missing main unit or an unknown name gives null rather than a crash, so tests should check
    // the result.
    Symbol* s = main ? Own(main, name) : nullptr;
    return s ? s->type : nullptr;
}

TypeRecord* DebugInfoTest::NewType(std::uint8_t form, std::int32_t size) {
    // A deque keeps earlier elements in place as it grows, so pointers handed out before stay
    // valid.
    TypeRecord& t = types_.emplace_back();
    std::memset(static_cast<void*>(&t), 0, sizeof t);
    t.form = form;
    t.size = size;
    return &t;
}

Symbol* DebugInfoTest::NewSym(std::uint8_t kind, const char* name, TypeRecord* type) {
    // The name is stored inline at the end of the record, so the allocation depends on its length:
    // "Foo" needs the fixed size plus 4 bytes with its NUL.
    std::size_t n = static_cast<std::size_t>(kSymFixedSize) + std::strlen(name) + 1;
    // The vector may move its owning pointers as it grows, but the buffers they own, and so the
    // returned symbols, stay put.
    symbols_.push_back(std::make_unique<std::uint8_t[]>(n));
    auto* s = reinterpret_cast<Symbol*>(symbols_.back().get());
    std::memset(static_cast<void*>(s), 0, n);
    s->kind = kind;
    s->type = type;
    std::memcpy(s->name, name, std::strlen(name) + 1);
    return s;
}

std::vector<std::string> DebugInfoTest::Messages() const {
    std::vector<std::string> out;
    for (const HostMessage& m : host.messages) out.push_back(m.text);
    return out;
}
