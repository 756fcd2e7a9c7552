#include "asm_block_fixture.h"

#include <pthread.h>

#include <cstdio>
#include <sstream>

#include "branch_records.h"
#include "code_emitters.h"
#include "emission_buffer.h"
#include "fixups.h"
#include "nesting_depth.h"
#include "symbol.h"
#include "tree_nodes.h"
#include "unit.h"
#include "unit_code_tables.h"

namespace {

AsmBlockTest* active = nullptr;

void EmitTree(Node* n) {
    if (!n) return;
    if (n->kind == kNodeStmtList) {
        for (Node* s = n->op1; s; s = s->op4) EmitTree(s);
        return;
    }
    if (n->kind == kNodeAsmStmt) EmitAsm(n);
}

void Describe(const Node* n, std::vector<std::string>* out) {
    if (!n) return;
    if (n->kind == kNodeStmtList) {
        for (const Node* s = n->op1; s; s = s->op4) Describe(s, out);
        return;
    }
    if (n->kind == kNodeAsmStmt) {
        out->push_back(DescribeAsmNode(n));
        return;
    }
    std::string text = std::to_string(n->kind);
    if ((n->kind == 184 || n->kind == 185) && n->op1)
        text += std::string(" ") + reinterpret_cast<const Symbol*>(n->op1)->name;
    out->push_back(text);
}

}  // namespace

std::string Hex(const std::vector<std::uint8_t>& bytes) {
    std::string out;
    char b[4];
    for (std::uint8_t x : bytes) {
        std::snprintf(b, sizeof b, "%s%02X", out.empty() ? "" : " ", x);
        out += b;
    }
    return out;
}

void AsmBlockTest::SetUp() {
    CompileTest::SetUp();
    Source("System",
           "unit System; interface type TObject = class end; var HInstance: NativeUInt;\n"
           "implementation end.");
    Source("SysInit", "unit SysInit; interface implementation end.");
    saved = blockServices;
    active = this;
    blockServices.genBody = [](Node* tree, Symbol* routine, std::uint8_t) {
        if (!routine || !EmissionOpen()) return;
        AsmRoutineCode& code = active->routines[routine->name];
        code.statements.clear();
        Describe(tree, &code.statements);
        code.start = CodeOffset();
        StartProc(routine, 0);
        const auto& pro = active->prologues[routine->name];
        if (!pro.empty()) GenBlock(pro.data(), static_cast<std::int32_t>(pro.size()));
        EmitTree(tree);
        const auto& epi = active->epilogues[routine->name];
        if (!epi.empty()) GenBlock(epi.data(), static_cast<std::int32_t>(epi.size()));
        EndProcInTable(routine, 0, nullptr);
        code.end = CodeOffset();
        GenFixEnd();
    };
}

void AsmBlockTest::TearDown() {
    blockServices = saved;
    active = nullptr;
    CompileTest::TearDown();
}

UnitRecord* AsmBlockTest::CompileUnit(const std::string& implementation, const std::string& interfacePart) {
    Source("U", "unit U;\ninterface\n" + interfacePart + "implementation\n" + implementation + "\nend.\n");
    unit = Compile("U");
    return unit;
}

UnitRecord* AsmBlockTest::CompileUnitOnSmallStack(const std::string& implementation) {
    Source("U", "unit U;\ninterface\nimplementation\n" + implementation + "\nend.\n");
    struct Job {
        AsmBlockTest* self;
        UnitRecord* unit;
    } job{this, nullptr};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, kSmallestHostStack);
    pthread_t thread;
    int rc = pthread_create(
        &thread, &attr,
        [](void* arg) -> void* {
            auto* j = static_cast<Job*>(arg);
            j->unit = j->self->Compile("U");
            return nullptr;
        },
        &job);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        ADD_FAILURE() << "no thread for the compile";
        return nullptr;
    }
    pthread_join(thread, nullptr);
    unit = job.unit;
    return unit;
}

std::string AsmBlockTest::MessageLines() const {
    std::string out;
    for (const HostMessage& m : host.messages) {
        if (!out.empty()) out += "\n";
        out += std::to_string(m.line) + ": " + m.text;
    }
    return out;
}

std::string AsmBlockTest::Statements(const char* routine) const {
    auto it = routines.find(routine);
    if (it == routines.end()) return "(not generated)";
    std::string out;
    for (const std::string& s : it->second.statements) out += (out.empty() ? "" : "\n") + s;
    return out;
}

std::string DescribeAsmNode(const Node* node) {
    char b[32];
    std::snprintf(b, sizeof b, "asm %X", AsmNodeRegisterFlags(node));
    std::string out = b;
    for (const AsmBlk* k = AsmNodeBlocks(node); k; k = k->next) {
        out += " [";
        switch (k->kind) {
            case kAsmBlkBytes: out += std::to_string(k->code.count) + " bytes"; break;
            case kAsmBlkJump:
                std::snprintf(b, sizeof b, "jump %02X ", k->jump.opcode);
                out += b + std::string(k->jump.target->name);
                break;
            case kAsmBlkLabel: out += std::string("label ") + k->label->name; break;
            case kAsmBlkReference:
                out += "ref " + std::to_string(k->reference.cls) + " " + k->reference.symbol->name + " " +
                       std::to_string(k->reference.addend) + " w" + std::to_string(k->reference.width);
                break;
            case kAsmBlkAlign: out += "align " + std::to_string(k->value); break;
            case kAsmBlkStack: out += "stack " + std::to_string(k->value); break;
            case kAsmBlkPush: out += "push " + std::to_string(k->value); break;
            case kAsmBlkFrame:
                out += "frame " + std::to_string(k->frame.directive) + " " + std::to_string(k->frame.value);
                break;
            default: out += "?"; break;
        }
        out += " @" + std::to_string(k->line) + "]";
    }
    return out;
}

std::vector<std::uint8_t> AsmBlockTest::Code() const {
    if (!unit) return {};
    const auto* code = static_cast<const std::uint8_t*>(unit->emitted[kEmitCode].data);
    return std::vector<std::uint8_t>(code, code + unit->emitted[kEmitCode].length);
}

std::string AsmBlockTest::CodeOf(const char* routine) const {
    auto it = routines.find(routine);
    if (it == routines.end()) return "(not generated)";
    std::vector<std::uint8_t> all = Code();
    std::size_t from = static_cast<std::size_t>(it->second.start);
    auto pro = prologues.find(routine);
    auto epi = epilogues.find(routine);
    from += pro == prologues.end() ? 0 : pro->second.size();
    std::size_t to = static_cast<std::size_t>(it->second.end) - (epi == epilogues.end() ? 0 : epi->second.size());
    if (to > all.size() || from > to) return "(out of the code table)";
    return Hex(std::vector<std::uint8_t>(all.begin() + static_cast<std::ptrdiff_t>(from),
                                         all.begin() + static_cast<std::ptrdiff_t>(to)));
}

std::vector<AsmFixupAt> AsmBlockTest::FixupsOf(const char* routine) const {
    std::vector<AsmFixupAt> out;
    auto it = routines.find(routine);
    if (!unit || it == routines.end()) return out;
    const auto* f = static_cast<const FixupRecord*>(unit->emitted[kEmitFixups].data);
    std::size_t n = static_cast<std::size_t>(unit->emitted[kEmitFixups].length) / sizeof *f;
    std::int32_t at = 0;
    for (std::size_t i = 0; i < n; ++i) {
        at += static_cast<std::int32_t>(FixupDelta(f[i].deltaAndKind));
        std::uint8_t kind = FixupKindOf(f[i].deltaAndKind);
        if (kind == fixBlockStart || kind == fixUnitEnd) continue;
        if (at >= it->second.start && at < it->second.end) out.push_back({at, kind, f[i].target});
    }
    return out;
}
