// Reading a compiled unit's blocks.

#include "unit_blocks.h"

#include "fixups.h"
#include "symbol.h"
#include "unit.h"
#include "unit_code_tables.h"

std::vector<Block> Blocks(const UnitRecord* unit) {
    std::vector<Block> blocks;
    auto* ls = static_cast<const LinkSymbolRecord*>(unit->emitted[kEmitLinkSymbols].data);
    auto* sections = static_cast<const SectionRecord*>(unit->emitted[kEmitSections].data);
    std::size_t n = static_cast<std::size_t>(unit->emitted[kEmitLinkSymbols].length) / sizeof(LinkSymbolRecord);
    for (std::size_t i = 0; i < n; ++i)
        blocks.push_back({ls[i].symbol ? ls[i].symbol->name : "", sections[ls[i].section].name,
                          static_cast<std::int32_t>(ls[i].codeOffset), static_cast<std::int32_t>(ls[i].size),
                          ls[i].alignCode});
    return blocks;
}
std::vector<UnitFix> Fixups(const UnitRecord* unit) {
    std::vector<UnitFix> fixes;
    auto* f = static_cast<const FixupRecord*>(unit->emitted[kEmitFixups].data);
    std::size_t n = static_cast<std::size_t>(unit->emitted[kEmitFixups].length) / sizeof(FixupRecord);
    std::int32_t at = 0;
    for (std::size_t i = 0; i < n; ++i) {
        at += static_cast<std::int32_t>(FixupDelta(f[i].deltaAndKind));
        fixes.push_back({at, FixupKindOf(f[i].deltaAndKind), f[i].target});
    }
    return fixes;
}
Bytes CodeOf(const UnitRecord* unit, const Block& b) {
    const auto* code = static_cast<const std::uint8_t*>(unit->emitted[kEmitCode].data);
    return Bytes(code + b.offset, code + b.offset + b.size);
}
std::vector<std::pair<std::int32_t, std::string>> FixupsIn(const UnitRecord* unit, const Block& b) {
    std::vector<std::pair<std::int32_t, std::string>> in;
    for (const UnitFix& f : Fixups(unit))
        if (f.kind == fixRel32 && f.offset >= b.offset && f.offset < b.offset + b.size)
            in.push_back({f.offset - b.offset, f.target ? f.target->name : "-"});
    return in;
}
const Block* Find(const std::vector<Block>& blocks, std::int32_t size, const char* section) {
    for (const Block& b : blocks)
        if (b.size == size && b.section == section) return &b;
    return nullptr;
}
const Block* Named(const std::vector<Block>& blocks, const std::string& name) {
    for (const Block& b : blocks)
        if (b.name == name) return &b;
    return nullptr;
}
