#pragma once
// OMF object modules built record by record for the reader's tests: each record gets its type,
// its length and a checksum byte that makes the record's bytes sum to zero.

#include <cstdint>
#include <string>
#include <vector>

class OmfImage {
public:
    // A record's body as the builder collects it.
    struct Body {
        std::string bytes;
        Body& B(std::uint32_t v) {
            bytes += static_cast<char>(v);
            return *this;
        }
        Body& W(std::uint32_t v) { return B(v & 0xFF).B((v >> 8) & 0xFF); }
        Body& L(std::uint32_t v) { return W(v & 0xFFFF).W(v >> 16); }
        Body& Name(const std::string& s) {
            B(static_cast<std::uint32_t>(s.size()));
            bytes += s;
            return *this;
        }
        Body& Raw(const std::string& s) {
            bytes += s;
            return *this;
        }
    };

    OmfImage& Record(std::uint8_t type, const Body& body) {
        std::string r;
        r += static_cast<char>(type);
        std::size_t length = body.bytes.size() + 1;
        r += static_cast<char>(length & 0xFF);
        r += static_cast<char>(length >> 8);
        r += body.bytes;
        std::uint8_t sum = 0;
        for (char c : r) sum = static_cast<std::uint8_t>(sum + static_cast<std::uint8_t>(c));
        r += static_cast<char>(-sum);
        bytes += r;
        return *this;
    }
    OmfImage& Header(const std::string& module) { return Record(0x80, Body().Name(module)); }
    OmfImage& Names(const std::vector<std::string>& names) {
        Body b;
        for (const std::string& n : names) b.Name(n);
        return Record(0x96, b);
    }
    // A 32-bit segment (attribute bit 0 set) of that alignment field, length and name index.
    OmfImage& Segment(std::uint32_t length, std::uint8_t nameIndex, std::uint8_t align = 5, bool use32 = true) {
        return Record(
            0x99, Body().B(static_cast<std::uint8_t>((align << 5) | (use32 ? 1 : 0))).L(length).B(nameIndex).B(0).B(0));
    }
    OmfImage& Public(std::uint8_t segment, const std::string& name, std::uint32_t offset) {
        return Record(0x91, Body().B(0).B(segment).Name(name).L(offset).B(0));
    }
    OmfImage& Extern(const std::vector<std::string>& names) {
        Body b;
        for (const std::string& n : names) b.Name(n).B(0);
        return Record(0x8C, b);
    }
    OmfImage& Data(std::uint8_t segment, std::uint32_t offset, const std::string& data) {
        return Record(0xA1, Body().B(segment).L(offset).Raw(data));
    }
    // One iterated block of literal bytes.
    OmfImage& Iterated(std::uint8_t segment, std::uint32_t offset, std::int32_t repeat, const std::string& data) {
        return Record(0xA3, Body().B(segment).L(offset).L(static_cast<std::uint32_t>(repeat)).W(0).Name(data));
    }
    // A 32-bit offset fixup at that offset of the last data record: self-relative unless absolute,
    // to an external (target method 2) or to a segment (method 0), frame of the target.
    OmfImage& Fix(std::uint16_t offset, bool absolute, bool external, std::uint8_t target) {
        std::uint16_t locat = static_cast<std::uint16_t>(0x8000 | (absolute ? 0x4000 : 0) | (9 << 10) | offset);
        return Record(0x9D, Body().B(locat >> 8).B(locat & 0xFF).B(external ? 0x56 : 0x54).B(target));
    }
    OmfImage& End() { return Record(0x8B, Body().B(0)); }

    std::string bytes;
};
