// HTTPHeaders.h: the ordered header list of an HTTP message.
//
// Entries keep insertion order and duplicates. Common names are stored as
// codes pointing at the shared canonical spelling (HTTPHeaderCode.h); other
// names are owned copies compared ignoring ASCII case. Removal only marks an
// entry (code HEADER_NONE); readers skip marked entries and nothing moves.
//
// A list belongs to one message or request and is used by one thread at a
// time.
#pragma once

#include <ti/quintar/lib/http/HTTPHeaderCode.h>

#include <cstdint>
#include <string>
#include <vector>

namespace halvora::quintar {

class HTTPHeaders {
public:
    /// An empty list; the first entry makes room for 16.
    HTTPHeaders();
    HTTPHeaders(const HTTPHeaders& other);
    HTTPHeaders(HTTPHeaders&& other) noexcept;
    HTTPHeaders& operator=(const HTTPHeaders& other);
    /// Takes the source's entries; the source is left empty and reusable.
    HTTPHeaders& operator=(HTTPHeaders&& other) noexcept;
    ~HTTPHeaders();

    /// Appends a header; a common name is stored in its canonical spelling.
    void add(const std::string& name, const std::string& value);
    void add(const std::string& name, std::string&& value);
    void add(const char* name, size_t length, std::string&& value);

    /// Appends a common header (code 2 to 125) by code.
    void addByCode(HeaderCode code, const std::string& value);
    void addByCode(HeaderCode code, std::string&& value);
    void addByCode(HeaderCode code, const char* value);

    bool exists(const std::string& name) const;
    bool existsByCode(HeaderCode code) const;

    /// Removes every entry with the name (ASCII case ignored); returns
    /// whether anything was removed.
    bool remove(const std::string& name);
    bool removeByCode(HeaderCode code);

    /// Number of live entries.
    uint32_t size() const { return static_cast<uint32_t>(codes_.size()) - deletedCount_; }

    /// The value of the only live entry with the code; the empty string when
    /// there is none or there are several.
    const std::string& getSingleValue(HeaderCode code) const;

    /// Calls `visitor(HeaderCode code, const std::string& name, const
    /// std::string& value)` for every live entry, in order.
    template <class Visitor>
    void forEach(Visitor&& visitor) const
    {
        for (size_t i = 0; i < codes_.size(); ++i) {
            if (codes_[i] == HEADER_NONE)
                continue;
            visitor(codes_[i], *headerNames_[i], headerValues_[i]);
        }
    }

    /// Appends every live entry to `other`, whose entries stay.
    void copyTo(HTTPHeaders& other) const;

private:
    void appendEntry(HeaderCode code, const char* name, size_t length, std::string&& value);
    void copyFrom(const HTTPHeaders& other);
    void releaseOwnedNames() noexcept;

    std::vector<HeaderCode> codes_;
    // The shared canonical name for common codes; an owned copy for
    // HEADER_OTHER (released on removal and destruction).
    std::vector<const std::string*> headerNames_;
    std::vector<std::string> headerValues_;
    uint32_t deletedCount_ {0};
};

} // namespace halvora::quintar
