#pragma once
// The parser's code-insight contexts: one linked list of records, each owned by the parser frame
// that installs it, the innermost the active one. A request at the insight point reads the
// active context.

#include <cstdint>
#include <memory>

struct Node;
struct Symbol;
struct TypeRecord;

// The most argument places a context keeps: the called routine's name, then the first 32
// arguments.
constexpr std::int32_t kTamblorArgPlaces = 33;

struct TamblorContext {
    TamblorContext* outer;  // the context that was active before this one
    // 3 a call's arguments, 4 a standard routine's, 6 a value of expectedType, 7 a type cast, 8 a
    // constant of expectedType, 9 type arguments.
    std::uint8_t kind;
    Symbol* overloads;  // the first routine of the overload set called (a standard routine)
    void* reserved;     // cleared when a request copies a call's overloads
    std::int32_t argIndex;
    Node** argListHead;  // the head of the list of the arguments parsed so far
    TypeRecord* instanceType;
    std::int32_t filter;  // a standard routine's argument mask
    TypeRecord* expectedType;
    // Entry 0: the called routine's name; entries 1..32: where each argument starts.
    struct {
        std::uint16_t line;
        std::uint16_t column;
    } argPos[kTamblorArgPlaces];
    // 1 inside a set or open-array constructor, 3 qualified type names allowed, 4 a record's
    // fields.
    std::uint8_t mode;
};

constexpr std::uint8_t kTamblorModeConstructor = 1;
constexpr std::uint8_t kTamblorModeQualifiedType = 3;
constexpr std::uint8_t kTamblorModeRecordField = 4;

// The active context (null: none).
extern TamblorContext* tamblorContext;

// Installs a zero-filled context of the kind, mode and expected type, linked to the one active
// before, for as long as it lives; install false leaves the list alone (outside code insight). The
// record is made only when installed, so that an ordinary compile's deep descents keep their
// frames small.
class TamblorContextFrame {
public:
    explicit TamblorContextFrame(std::uint8_t kind, std::uint8_t mode = 0, TypeRecord* expected = nullptr,
                                 bool install = true);
    ~TamblorContextFrame();
    TamblorContextFrame(const TamblorContextFrame&) = delete;
    TamblorContextFrame& operator=(const TamblorContextFrame&) = delete;

    bool Installed() const { return record_ != nullptr; }
    // Only while installed.
    TamblorContext& Record() { return *record_; }

private:
    std::unique_ptr<TamblorContext> record_;
};

// Inside a set or open-array constructor: the active context (if any) has mode 1 for as long as
// this lives, so that code insight lists what the constructor's items may be.
class TamblorConstructorMode {
public:
    TamblorConstructorMode();
    ~TamblorConstructorMode();
    TamblorConstructorMode(const TamblorConstructorMode&) = delete;
    TamblorConstructorMode& operator=(const TamblorConstructorMode&) = delete;

private:
    TamblorContext* context_;
    std::uint8_t savedMode_;
};

// The active context when it is of the kind (null otherwise).
TamblorContext* ActiveTamblorContext(std::uint8_t kind);
