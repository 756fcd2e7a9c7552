// The bytes of one piece of the symbolic debug information (a record, a subsection) as they are
// built: little-endian fields, the numeric leaves of the type records, and the two-byte gaps that
// put a 32-bit field on a 4-byte offset. The x86 build writes its records packed: there the gaps
// are left out and a long numeric leaf takes 6 bytes instead of 8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#ifdef QX_TARGET_X86
constexpr bool kDebugRecordsPacked = true;
// Bytes of one entry of the global types' offset table.
constexpr std::uint32_t kDebugTypeOffsetBytes = 4;
#else
constexpr bool kDebugRecordsPacked = false;
constexpr std::uint32_t kDebugTypeOffsetBytes = 8;
#endif

// The mark of a numeric leaf too large for its 16-bit short form, and the pad after a numeric
// leaf inside a field list.
constexpr std::uint16_t kDebugLongNumeric = 0x8003;
constexpr std::uint16_t kDebugNumericPad = 0xF1F2;
constexpr std::uint64_t kDebugShortNumericMax = 0x7FFF;

class DebugBytes {
public:
    // base: the offset the first byte will have in its subsection, so that records can name the
    // offsets of other records before the subsection is written.
    explicit DebugBytes(std::uint32_t base = 0, bool packed = kDebugRecordsPacked) : base_(base), packed_(packed) {}

    void U8(std::uint8_t v) { bytes_.push_back(v); }
    void U16(std::uint16_t v);
    void U32(std::uint32_t v);
    void Append(const void* data, std::size_t length);
    void Zeros(std::size_t length) { bytes_.insert(bytes_.end(), length, 0); }
    // The two unnamed bytes after a 16-bit field; absent in packed records.
    void Gap() {
        if (!packed_) Zeros(2);
    }
    // A numeric leaf: the value itself when it is at most 0x7FFF as an unsigned number, else the
    // long mark and the low 32 bits (so negative values always take the long form).
    void Numeric(std::int64_t value);
    // A numeric leaf inside a field list, followed by the pad word.
    void PaddedNumeric(std::int64_t value) {
        Numeric(value);
        U16(kDebugNumericPad);
    }
    void PadTo4() { Zeros((4 - bytes_.size() % 4) % 4); }

    // Starts a record with a placeholder length and its kind; the offset of the record.
    std::uint32_t Begin(std::uint16_t kind);
    // Sets the length of the record begun at that offset to the bytes after its length field.
    void End(std::uint32_t recordOffset);

    void Patch16(std::uint32_t offset, std::uint16_t v);
    void Patch32(std::uint32_t offset, std::uint32_t v);

    // The offset (in the subsection) of the next byte.
    std::uint32_t Offset() const { return base_ + static_cast<std::uint32_t>(bytes_.size()); }
    std::uint32_t Size() const { return static_cast<std::uint32_t>(bytes_.size()); }
    bool Packed() const { return packed_; }
    const std::vector<std::uint8_t>& Data() const { return bytes_; }
    void Clear() { bytes_.clear(); }

private:
    std::vector<std::uint8_t> bytes_;
    std::uint32_t base_;
    bool packed_;
};
