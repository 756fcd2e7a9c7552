#pragma once
// The ".qrs" listing of a resource file: resource-script text that the Windows resource compiler
// reads, so that the compiler's resources (the resource strings above all) can be translated and
// bound again. Text is written in pieces of about 250 characters, so a long string stays on one
// line.

#include <cstdint>
#include <cstdio>
#include <string>

struct Resource;

class ResourceListing {
public:
    explicit ResourceListing(std::FILE* file) : file_(file) {}
    ~ResourceListing() { Flush(); }
    ResourceListing(const ResourceListing&) = delete;
    ResourceListing& operator=(const ResourceListing&) = delete;

    void Header();
    void Write(const Resource* resource);
    // One comment line per resource file a unit of the image binds; a missing one is x1026.
    void BoundFiles();
    void Flush();

    // The literals, each followed by a newline: a narrow one in the listing's code page, a wide one
    // (L"...") of UTF-16 units; a wide length of -1 ends at the first NUL.
    void NarrowLiteral(const char* text, std::int32_t length);
    void WideLiteral(const char16_t* text, std::int32_t length);

private:
    void Put(const std::string& text);
    void Put(char c);
    void PutEscape(std::uint32_t value, int digits);
    void WriteData(const Resource* resource);
    void WriteStrings(const Resource* resource);

    std::FILE* file_;
    std::string pending_;
};
