// In the emulator, a call through an interface reference (the object plus the interface's
// offset) passes each compiled adjustor and reaches the implementing method with Self the object
// and its arguments and stack as the caller left them, for each convention and each way of
// dispatch; and an adjustor whose delegate comes back through a hidden result parameter calls
// the method on the delegate, keeps its result and releases the delegate once after the call.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "interface_entries.h"
#include "interface_tables_fixture.h"
#include "x86_emulator.h"

namespace {

using namespace interface_tables;

// The blocks from here to kThreadBlock share the emulator's data area and must stay apart. The
// virtual table takes 0x200 bytes from kVmt, the recorder fills 24 bytes from kRecord, and the
// getters store their Self at kRecord + 0x40, clear of those 24.
constexpr std::uint32_t kObject = X86Emulator::kDataBase + 0xC000;
constexpr std::uint32_t kVmt = X86Emulator::kDataBase + 0xC400;
constexpr std::uint32_t kMethodCode = X86Emulator::kDataBase + 0xE000;
constexpr std::uint32_t kReaderCode = X86Emulator::kDataBase + 0xE400;
constexpr std::uint32_t kRecord = X86Emulator::kDataBase + 0xD000;
constexpr std::uint32_t kThreadBlock = X86Emulator::kDataBase + 0xF000;
// The first stack argument. The return address lies one word below, at kStackTop - 0x100, so ESP
// equals kArgs after a plain return and kArgs + 12 after a method that removes three words.
constexpr std::uint32_t kArgs = X86Emulator::kStackTop - 0x100 + 4;
constexpr std::uint32_t kResult = 0x1234;

// Appends the value low byte first, as x86 reads immediates and absolute addresses: 0x1234 becomes
// 34 12 00 00.
void Put32(std::vector<std::uint8_t>& c, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) c.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Stores EAX, EDX, ECX and the three stack words above the return address at kRecord, answers
// kResult in EAX and returns removing bytes.
std::vector<std::uint8_t> Recorder(std::uint16_t bytes) {
    // EAX has to be stored first, because the loop below loads each stack word through it. EDX and
    // ECX are written with their own store instructions, so nothing is disturbed before it is
    // recorded.
    std::vector<std::uint8_t> c;
    c.push_back(0xA3);
    Put32(c, kRecord);
    c.insert(c.end(), {0x89, 0x15});
    Put32(c, kRecord + 4);
    c.insert(c.end(), {0x89, 0x0D});
    Put32(c, kRecord + 8);
    for (std::uint8_t k = 1; k <= 3; ++k) {
        // Loads [ESP + 4k]. The word at [ESP] is the return address, so k = 1 reads the first
        // argument and stores it at kRecord + 12, which becomes record[3].
        c.insert(c.end(), {0x8B, 0x44, 0x24, static_cast<std::uint8_t>(4 * k)});
        c.push_back(0xA3);
        Put32(c, kRecord + 8 + 4u * k);
    }
    c.push_back(0xB8);
    Put32(c, kResult);
    // RET with a 16-bit count, low byte first. A count of 0 is valid and removes the return
    // address alone, so one form serves the register and cdecl methods as well as those that pop
    // 12 bytes.
    c.insert(c.end(), {0xC2, static_cast<std::uint8_t>(bytes), static_cast<std::uint8_t>(bytes >> 8)});
    return c;
}

// One emulated call and what it left behind. The record holds EAX, EDX and ECX in words 0 to 2 and
// the first three stack words in 3 to 5, so a register method is checked against the first half
// and a stack method against the second. Each case uses a new one, so no memory or helper stub
// carries over.
struct AdjustorRun {
    X86Emulator m;
    X86Emulator::Regs out;
    std::uint32_t record[6] = {};
    std::uint32_t espAfter = 0;
};

// Runs the block's code from the adjustor at its offset: the block's symbol placed so that its
// labels resolve, the methods it names placed at kMethodCode.
void RunAdjustor(AdjustorRun& r, const Table& t, std::int32_t at, Symbol* method, std::uint16_t popBytes,
                 std::uint32_t self, bool selfInEax, std::uint32_t a, std::uint32_t b) {
    // Only the tail of the block from the adjustor on is loaded, so fixups before it are dropped
    // and the others move down with the code. With the adjustor at 9, a fixup at 13 goes in at 4.
    std::vector<X86Emulator::Fix> fixes;
    for (const BodyFix& f : t.fixes)
        if (f.offset >= at) fixes.push_back({f.offset - at, f.kind, f.target});
    // The symbol goes below the code base by the part cut off, so a reference to block offset x
    // still resolves to the byte loaded for x: (kCodeBase - at) + x is kCodeBase + (x - at).
    r.m.Place(t.symbol, X86Emulator::kCodeBase - static_cast<std::uint32_t>(at));
    if (method) r.m.Place(method, kMethodCode);
    r.m.Load(Bytes(t.code.begin() + at, t.code.end()), fixes);
    std::vector<std::uint8_t> recorder = Recorder(popBytes);
    r.m.Write(kMethodCode, recorder.data(), recorder.size());
    // The word at FS:[0] heads the thread's chain of exception frames, and 0xFFFFFFFF marks its
    // end. An adjustor that links a frame saves this value and has to put it back.
    std::uint32_t none = 0xFFFFFFFF;
    r.m.Write(kThreadBlock, &none, 4);
    r.m.SetFsBase(kThreadBlock);
    X86Emulator::Regs in;
    if (selfInEax) {
        in.eax = self;
        in.edx = a;
        in.ecx = b;
    } else {
        // Self takes the word next to the return address, where these conventions have it when no
        // hidden result comes first. The layout is the same for pascal: the adjustor has to leave
        // the other two words alone, whichever parameter each stands for.
        std::uint32_t words[3] = {self, a, b};
        r.m.Write(kArgs, words, sizeof words);
        in.edx = 0x0EDD;
        in.ecx = 0x0ECC;
    }
    r.out = r.m.Call(in);
    r.espAfter = r.m.Esp();
    std::vector<std::uint8_t> rec = r.m.Read(kRecord, sizeof r.record);
    std::memcpy(r.record, rec.data(), sizeof r.record);
}

// One interface with a method for each of the five conventions, implemented three times: by
// static, virtual and dynamic methods. The three Integers of TPad push the interface's slot away
// from the start of the object, so an adjustor that failed to correct Self would hand over a
// visibly different address.
const char kConventions[] =
    "unit U; interface\n"
    "type\n"
    "  IConv = interface\n"
    "    procedure R(A, B: Integer);\n"
    "    procedure S(A, B: Integer); stdcall;\n"
    "    procedure C(A, B: Integer); cdecl;\n"
    "    procedure P(A, B: Integer); pascal;\n"
    "    procedure X(A, B: Integer); safecall;\n"
    "  end;\n"
    "  TPad = class(TObject) F1, F2, F3: Integer; end;\n"
    "  TStatic = class(TPad, IConv)\n"
    "    procedure R(A, B: Integer); procedure S(A, B: Integer); stdcall; procedure C(A, B: Integer); cdecl;\n"
    "    procedure P(A, B: Integer); pascal; procedure X(A, B: Integer); safecall;\n"
    "  end;\n"
    "  TVirtual = class(TPad, IConv)\n"
    "    procedure R(A, B: Integer); virtual; procedure S(A, B: Integer); virtual; stdcall;\n"
    "    procedure C(A, B: Integer); virtual; cdecl; procedure P(A, B: Integer); virtual; pascal;\n"
    "    procedure X(A, B: Integer); virtual; safecall;\n"
    "  end;\n"
    "  TDynamic = class(TPad, IConv)\n"
    "    procedure R(A, B: Integer); dynamic; procedure S(A, B: Integer); dynamic; stdcall;\n"
    "    procedure C(A, B: Integer); dynamic; cdecl; procedure P(A, B: Integer); dynamic; pascal;\n"
    "    procedure X(A, B: Integer); dynamic; safecall;\n"
    "  end;\n"
    "implementation\n"
    "procedure TStatic.R(A, B: Integer); begin end; procedure TStatic.S(A, B: Integer); begin end;\n"
    "procedure TStatic.C(A, B: Integer); begin end; procedure TStatic.P(A, B: Integer); begin end;\n"
    "procedure TStatic.X(A, B: Integer); begin end;\n"
    "procedure TVirtual.R(A, B: Integer); begin end; procedure TVirtual.S(A, B: Integer); begin end;\n"
    "procedure TVirtual.C(A, B: Integer); begin end; procedure TVirtual.P(A, B: Integer); begin end;\n"
    "procedure TVirtual.X(A, B: Integer); begin end;\n"
    "procedure TDynamic.R(A, B: Integer); begin end; procedure TDynamic.S(A, B: Integer); begin end;\n"
    "procedure TDynamic.C(A, B: Integer); begin end; procedure TDynamic.P(A, B: Integer); begin end;\n"
    "procedure TDynamic.X(A, B: Integer); begin end;\n"
    "end.";

// Walks the class's own member list and takes the first exact match. The comparison is
// case-sensitive, and the list of an ancestor is not searched.
Symbol* MemberOf(TypeRecord* cls, const char* name) {
    for (Symbol* m = cls->st.members; m; m = m->next)
        if (std::strcmp(m->name, name) == 0) return m;
    return nullptr;
}

// Takes each adjustor's address from the compiled interface table, as a caller going through the
// interface would, then runs it with Self at the interface's address and compares what the
// recorder saw. The dispatch differs by class: a direct jump for TStatic, a table slot for
// TVirtual and the stubbed helper for TDynamic.
TEST_F(InterfaceTablesTest, CallsThroughTheInterfaceReachTheMethodWithSelfTheObjectAndArgumentsIntact) {
    Source("U", kConventions);
    UnitRecord* unit = Compile("U");
    ASSERT_NE(unit, nullptr) << ::testing::PrintToString(Messages());
    std::map<std::string, int> slots = SlotsOf(Own(unit, "IConv")->type);
    // Self and two Integers make three words, so stdcall, pascal and safecall methods remove 12
    // bytes. The register method has all three in registers, and a cdecl method leaves them to its
    // caller, so both remove none.
    const struct {
        const char* method;
        bool inEax;
        std::uint16_t calleePops;  // beside the return address
    } conventions[] = {{"R", true, 0}, {"S", false, 12}, {"C", false, 0}, {"P", false, 12}, {"X", false, 12}};
    for (const char* cls : {"TStatic", "TVirtual", "TDynamic"}) {
        ASSERT_TRUE(tables.count(cls)) << cls;
        const Table& t = tables[cls];
        TypeRecord* type = Own(unit, cls)->type;
        // The table's offset is that of the entry count. The first entry starts 4 bytes later with
        // a 16-byte GUID, then the method table's address at 16 and the interface's offset in the
        // object at 20.
        std::uint32_t ioffset = Dword(t.code, t.offset + 4 + 20);
        ASSERT_EQ(ioffset, static_cast<std::uint32_t>(InterfaceSlotOffsetOf(type->st.interfaces)));
        ASSERT_GE(ioffset, 12u) << "the interface lies behind the fields";
        std::uint32_t methodTable = Dword(t.code, t.offset + 4 + 16);
        for (const auto& c : conventions) {
            std::string what = std::string(cls) + "." + c.method;
            Symbol* method = MemberOf(type, c.method);
            ASSERT_NE(method, nullptr) << what;
            // The pointers in the table are fixups against the block's own symbol, so the raw
            // words read here are offsets within the block and can index its code directly.
            std::int32_t thunk =
                static_cast<std::int32_t>(Dword(t.code, static_cast<std::int32_t>(methodTable) + 4 * slots[c.method]));
            AdjustorRun r;
            // The object's first word points into the table, slots on both sides of it.
            std::uint32_t vmt[128] = {};
            // The two dispatch bits are 0x40 for a virtual method. Slots may be negative, so the
            // table pointer aims at the middle of the array: slot 5 is element 69, which lies at
            // vmtPointer + 20. The other elements stay zero, so a wrong slot does not lead to the
            // recorder.
            if ((method->flags & 0xC0) == 0x40) {
                ASSERT_GE(method->slot, -64);
                ASSERT_LT(method->slot, 64);
                vmt[64 + method->slot] = kMethodCode;
            }
            r.m.Write(kVmt, vmt, sizeof vmt);
            std::uint32_t vmtPointer = kVmt + 64 * 4;
            r.m.Write(kObject, &vmtPointer, 4);
            std::uint32_t dynamicIndex = 0, dynamicSelf = 0;
            // Stands in for the run-time search for a dynamic method: Self arrives in EAX, the
            // index in DX, and the method's address goes back in EAX. The adjustor loads just the
            // low half of EDX, so the upper half is whatever was there and is masked off.
            r.m.behaviours["@FindDynaInst"] = [&](X86Emulator::HelperState& s) {
                dynamicIndex = s.edx & 0xFFFF;
                dynamicSelf = s.eax;
                s.eax = kMethodCode;
            };
            RunAdjustor(r, t, thunk, method, c.calleePops, kObject + ioffset, c.inEax, 11, 22);
            // This comes before the other checks because the registers and the record mean nothing
            // if the emulator stopped on an error.
            ASSERT_EQ(r.m.error, "") << what;
            if (c.inEax) {
                EXPECT_EQ(r.record[0], kObject) << what;
                // For TDynamic this also shows that EDX was saved around the lookup, since the
                // adjustor itself overwrites DX with the method's index.
                EXPECT_EQ(r.record[1], 11u) << what;
                EXPECT_EQ(r.record[2], 22u) << what;
            } else {
                EXPECT_EQ(r.record[3], kObject) << what;
                EXPECT_EQ(r.record[4], 11u) << what;
                EXPECT_EQ(r.record[5], 22u) << what;
            }
            EXPECT_EQ(r.out.eax, kResult) << what;
            // Since the adjustor leaves by a jump, the method's own return goes straight to the
            // caller. With S that gives kArgs + 12, with C just kArgs. A word left behind by the
            // adjustor would shift the result.
            EXPECT_EQ(r.espAfter, kArgs + c.calleePops) << what << ": the stack as the method left it";
            if ((method->flags & 0xC0) >= 0x80) {
                EXPECT_EQ(dynamicSelf, kObject) << what;
                // Dynamic indexes can be negative while the helper sees 16 unsigned bits, so the
                // slot is narrowed the same way: -3 compares as 0xFFFD.
                EXPECT_EQ(dynamicIndex, static_cast<std::uint16_t>(method->slot)) << what;
            }
        }
    }
}

// Because GetD returns an interface, the adjustor owns a reference and must regain control after
// the method to release it. It therefore calls the method instead of jumping to it, and has to
// pass the arguments on, keep EAX over the release and remove the caller's arguments itself.
TEST_F(InterfaceTablesTest, ADelegateThroughAHiddenResultIsCalledOnAndReleasedOnceAfterTheCall) {
    Source("U",
           "unit U; interface\n"
           "type\n"
           "  IDel = interface procedure Run(A: Integer); end;\n"
           "  TF = class(TObject, IDel)\n"
           "    function GetD: IDel;\n"
           "    procedure Run(A: Integer);\n"
           "    function RunR(A, B: Integer): Integer;\n"
           "    function RunS(A, B: Integer): Integer; stdcall;\n"
           "    function RunC(A, B: Integer): Integer; cdecl;\n"
           "    property D: IDel read GetD;\n"
           "  end;\n"
           "implementation\n"
           "function TF.GetD: IDel; begin Result := nil; end;\n"
           "procedure TF.Run(A: Integer); begin end;\n"
           "function TF.RunR(A, B: Integer): Integer; begin Result := 0; end;\n"
           "function TF.RunS(A, B: Integer): Integer; begin Result := 0; end;\n"
           "function TF.RunC(A, B: Integer): Integer; begin Result := 0; end;\n"
           "end.");
    // The adjustors of three methods called on the delegate D yields, the interface at 8.
    static std::vector<std::int32_t> starts;
    // The list is static so that the lambda can reach it without a capture. It then outlives the
    // test body, and a repeated run in the same process would find old offsets without this clear.
    starts.clear();
    extraBlocks["TF"] = [](TypeRecord* cls, const AdjustorStream& holder) {
        Symbol* property = MemberOf(cls, "D");
        for (const char* name : {"RunR", "RunS", "RunC"}) {
            // The start is noted before the adjustor is generated and made relative to the block,
            // because RunAdjustor counts from the block's first byte.
            starts.push_back(CodeOffset() - holder.blockStart);
            // The 8 is chosen here and not taken from the layout of TF, so the run below must
            // enter with Self at kObject + 8.
            x86::GenIntfAdjustor(&holder, cls, nullptr, 8, MemberOf(cls, name), property);
        }
    };
    UnitRecord* unit = Compile("U");
    ASSERT_NE(unit, nullptr) << ::testing::PrintToString(Messages());
    ASSERT_TRUE(tables.count("TF+"));
    const Table& t = tables["TF+"];
    TypeRecord* type = Own(unit, "TF")->type;
    Symbol* reader = MemberOf(type, "GetD");
    ASSERT_NE(reader, nullptr);
    ASSERT_EQ(starts.size(), 3u);
    // The first is framed and protected: push ebp; mov ebp, esp; push esi; xor esi, esi; push esi.
    EXPECT_EQ(t.code[static_cast<std::size_t>(starts[0])], 0x55);
    // Differs from both the object and the interface address kObject + 8, so the recorded Self
    // tells which of the three the method got. The recorder never reads through it.
    constexpr std::uint32_t kDelegate = kObject + 0x40;
    // The rows must keep the order of the names in the lambda above, since row i is run from
    // starts[i].
    const struct {
        const char* method;
        bool inEax;
        std::uint16_t calleePops;
        std::uint16_t callerPops;
    } rows[] = {{"RunR", true, 0, 0}, {"RunS", false, 12, 0}, {"RunC", false, 0, 0}};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& row = rows[i];
        AdjustorRun r;
        // The reader: Self in EAX, the result's address in EDX; it stores the delegate there.
        std::vector<std::uint8_t> code = {0xA3};
        Put32(code, kRecord + 0x40);
        // Stores a 32-bit constant through EDX. This is the one place the delegate is handed over,
        // as the getter leaves EAX unchanged.
        code.insert(code.end(), {0xC7, 0x02});
        Put32(code, kDelegate);
        code.push_back(0xC3);
        r.m.Place(reader, kReaderCode);
        r.m.Write(kReaderCode, code.data(), code.size());
        int clears = 0;
        std::uint32_t cleared = 0, clearedAddress = 0, methodRanBefore = 0;
        // Stands in for the release. EAX carries the address of the variable and not the delegate
        // itself, so the delegate is read through it. Using EAX for this also means the method's
        // result has to be kept elsewhere meanwhile.
        r.m.behaviours["@IntfClear"] = [&](X86Emulator::HelperState& s) {
            ++clears;
            clearedAddress = s.eax;
            std::vector<std::uint8_t> v = r.m.Read(s.eax, 4);
            std::memcpy(&cleared, v.data(), 4);
            // The emulator's memory is read while the release runs, which gives the order of the
            // two calls: the first recorded word is filled once the method has been entered. In
            // the register row it is the delegate.
            std::vector<std::uint8_t> rec = r.m.Read(kRecord, 4);
            std::memcpy(&methodRanBefore, rec.data(), 4);
        };
        RunAdjustor(r, t, starts[i], MemberOf(type, row.method), row.calleePops, kObject + 8, row.inEax, 11, 22);
        ASSERT_EQ(r.m.error, "") << row.method;
        std::vector<std::uint8_t> readerSelf = r.m.Read(kRecord + 0x40, 4);
        std::uint32_t seen = 0;
        std::memcpy(&seen, readerSelf.data(), 4);
        EXPECT_EQ(seen, kObject) << row.method << ": the reader runs on the object";
        if (row.inEax) {
            EXPECT_EQ(r.record[0], kDelegate) << row.method;
            EXPECT_EQ(r.record[1], 11u) << row.method;
            EXPECT_EQ(r.record[2], 22u) << row.method;
        } else {
            EXPECT_EQ(r.record[3], kDelegate) << row.method;
            EXPECT_EQ(r.record[4], 11u) << row.method;
            EXPECT_EQ(r.record[5], 22u) << row.method;
        }
        EXPECT_EQ(clears, 1) << row.method;
        EXPECT_EQ(cleared, kDelegate) << row.method;
        EXPECT_NE(methodRanBefore, 0u) << row.method << ": the delegate is released after the call";
        // The return address is at kStackTop - 0x100 and the saved EBP 4 below it, where EBP then
        // points. The saved ESI is at EBP - 4 and the zero pushed after it at EBP - 8, which is
        // the slot given to the getter.
        EXPECT_EQ(clearedAddress, X86Emulator::kStackTop - 0x100 - 4 - 8) << row.method << ": the frame's slot";
        EXPECT_EQ(r.out.eax, kResult) << row.method << ": the method's result survives the release";
        std::uint32_t argBytes = row.inEax ? 0 : 12;
        // The fourth letter of the name picks out RunC, whose 12 bytes of arguments stay for the
        // caller. RunS must end at kArgs + 12 although the adjustor, not the method, returns to
        // the caller.
        EXPECT_EQ(r.espAfter, kArgs + (row.method[3] == 'C' ? 0 : argBytes)) << row.method;
        std::vector<std::uint8_t> head = r.m.Read(kThreadBlock, 4);
        // The AND of the four bytes is 0xFF just when each of them is, so this compares the
        // chain's head with the 0xFFFFFFFF that RunAdjustor wrote.
        EXPECT_EQ(head[0] & head[1] & head[2] & head[3], 0xFF) << row.method << ": the exception frame unlinked";
    }
}

}  // namespace

namespace {

using namespace interface_tables;

// A getter of the convention that records the Self it got at kRecord + 0x40, clobbers EDX and
// ECX and answers the delegate.
std::vector<std::uint8_t> Getter(int cc, std::uint32_t delegate) {
    std::vector<std::uint8_t> c;
    // Every convention but register (0) passes Self on the stack, in the word above the return
    // address. It is loaded into EAX so that one store serves all of them.
    if (cc != 0) c.insert(c.end(), {0x8B, 0x44, 0x24, 0x04});
    c.push_back(0xA3);
    Put32(c, kRecord + 0x40);
    // XOR EDX, EDX and XOR ECX, ECX. An adjustor that failed to save the caller's arguments around
    // the getter would pass zeros on in place of 11 and 22.
    c.insert(c.end(), {0x31, 0xD2, 0x31, 0xC9});
    if (cc == 4) {
        // The result through the out slot, S_OK in EAX.
        c.insert(c.end(), {0x8B, 0x44, 0x24, 0x08, 0xC7, 0x00});
        Put32(c, delegate);
        c.insert(c.end(), {0x31, 0xC0, 0xC2, 0x08, 0x00});
        return c;
    }
    c.push_back(0xB8);
    Put32(c, delegate);
    // Pascal (2) and stdcall (3) getters remove the Self word themselves. A cdecl getter (1)
    // leaves it, so there the adjustor has to drop it before going on.
    if (cc == 2 || cc == 3)
        c.insert(c.end(), {0xC2, 0x04, 0x00});
    else
        c.push_back(0xC3);
    return c;
}

// These getters return a class and not an interface, so no reference has to be released and the
// adjustor can jump to the method once Self is replaced. Six getters, each with a register and a
// stdcall method, give twelve adjustors.
TEST_F(InterfaceTablesTest, DelegatesFromGettersOfEachConventionReplaceSelfWithoutAFrame) {
    Source("U",
           "unit U; interface\n"
           "type\n"
           "  TImpl = class(TObject)\n"
           "    procedure MR(A, B: Integer);\n"
           "    procedure MS(A, B: Integer); stdcall;\n"
           "  end;\n"
           "  TG = class(TObject)\n"
           "    FPad: Integer;\n"
           "    function GetR: TImpl;\n"
           "    function GetS: TImpl; stdcall;\n"
           "    function GetC: TImpl; cdecl;\n"
           "    function GetP: TImpl; pascal;\n"
           "    function GetX: TImpl; safecall;\n"
           "    function GetV: TImpl; virtual;\n"
           "    property R: TImpl read GetR; property S: TImpl read GetS; property C: TImpl read GetC;\n"
           "    property P: TImpl read GetP; property X: TImpl read GetX; property V: TImpl read GetV;\n"
           "  end;\n"
           "  IAny = interface procedure Q; end;\n"
           "  THolder = class(TObject, IAny) procedure Q; end;\n"
           "implementation\n"
           "procedure TImpl.MR(A, B: Integer); begin end; procedure TImpl.MS(A, B: Integer); begin end;\n"
           "function TG.GetR: TImpl; begin Result := nil; end; function TG.GetS: TImpl; begin Result := nil; end;\n"
           "function TG.GetC: TImpl; begin Result := nil; end; function TG.GetP: TImpl; begin Result := nil; end;\n"
           "function TG.GetX: TImpl; begin Result := nil; end; function TG.GetV: TImpl; begin Result := nil; end;\n"
           "procedure THolder.Q; begin end;\n"
           "end.");
    // The numbers are the calling conventions as Getter reads them. GetV uses the register
    // convention like GetR and differs in being reached through the virtual table.
    const struct {
        const char* property;
        const char* getter;
        int cc;
    } getters[] = {{"R", "GetR", 0}, {"S", "GetS", 3}, {"C", "GetC", 1},
                   {"P", "GetP", 2}, {"X", "GetX", 4}, {"V", "GetV", 0}};
    static std::vector<std::int32_t> starts;
    starts.clear();
    // Each getter's adjustor for the register method and for the stdcall one, the interface at 4.
    extraBlocks["THolder"] = [](TypeRecord*, const AdjustorStream& holder) {
        // THolder lends just its block of code. The getters belong to TG and the methods to TImpl,
        // so both types are looked up by name while that block is being generated.
        TypeRecord* g = InCurrentScope("TG")->type;
        TypeRecord* impl = InCurrentScope("TImpl")->type;
        // The run below steps through starts in this same order, getters outside and methods
        // inside: GetC with MS is entry 2 * 2 + 1 = 5. A change to either list must be made in
        // both.
        for (const char* property : {"R", "S", "C", "P", "X", "V"})
            for (const char* method : {"MR", "MS"}) {
                starts.push_back(CodeOffset() - holder.blockStart);
                x86::GenIntfAdjustor(&holder, g, nullptr, 4, MemberOf(impl, method), MemberOf(g, property));
            }
    };
    UnitRecord* unit = Compile("U");
    ASSERT_NE(unit, nullptr) << ::testing::PrintToString(Messages());
    ASSERT_TRUE(tables.count("THolder+"));
    ASSERT_EQ(starts.size(), 12u);
    const Table& t = tables["THolder+"];
    TypeRecord* g = Own(unit, "TG")->type;
    TypeRecord* impl = Own(unit, "TImpl")->type;
    constexpr std::uint32_t kDelegate = kObject + 0x80;
    std::size_t at = 0;
    for (const auto& getter : getters) {
        for (const char* method : {"MR", "MS"}) {
            std::string what = std::string(getter.getter) + " then " + method;
            bool inEax = method[1] == 'R';
            AdjustorRun r;
            Symbol* reader = MemberOf(g, getter.getter);
            ASSERT_NE(reader, nullptr) << what;
            std::vector<std::uint8_t> code = Getter(getter.cc, kDelegate);
            std::uint32_t vmt[128] = {};
            // The virtual getter's symbol is deliberately given no address, so its code can be
            // reached through the object's table alone. The others are called directly and need
            // the symbol placed.
            if ((reader->flags & 0xC0) == 0x40) {
                ASSERT_GE(reader->slot, -64);
                ASSERT_LT(reader->slot, 64);
                vmt[64 + reader->slot] = kReaderCode;
            } else {
                r.m.Place(reader, kReaderCode);
            }
            r.m.Write(kVmt, vmt, sizeof vmt);
            std::uint32_t vmtPointer = kVmt + 64 * 4;
            r.m.Write(kObject, &vmtPointer, 4);
            r.m.Write(kReaderCode, code.data(), code.size());
            // The counter moves once per pair, so each pass of the inner loop has to get here
            // exactly once. Self enters as kObject + 4, matching the offset the adjustors were
            // generated with.
            RunAdjustor(r, t, starts[at++], MemberOf(impl, method), inEax ? 0 : 12, kObject + 4, inEax, 11, 22);
            ASSERT_EQ(r.m.error, "") << what;
            std::vector<std::uint8_t> seen = r.m.Read(kRecord + 0x40, 4);
            std::uint32_t readerSelf = 0;
            std::memcpy(&readerSelf, seen.data(), 4);
            EXPECT_EQ(readerSelf, kObject) << what << ": the getter runs on the object";
            if (inEax) {
                EXPECT_EQ(r.record[0], kDelegate) << what;
                EXPECT_EQ(r.record[1], 11u) << what << ": EDX survives the getter";
                EXPECT_EQ(r.record[2], 22u) << what << ": ECX survives the getter";
            } else {
                // The recorder counts from ESP at the method's entry, so this also proves that the
                // words pushed for the getter are gone. One left over would move the delegate out
                // of record[3].
                EXPECT_EQ(r.record[3], kDelegate) << what;
                EXPECT_EQ(r.record[4], 11u) << what;
                EXPECT_EQ(r.record[5], 22u) << what;
            }
            EXPECT_EQ(r.espAfter, kArgs + (inEax ? 0 : 12)) << what;
        }
    }
}

}  // namespace
