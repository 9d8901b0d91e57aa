// HTTPHeaders.cpp: the ordered header list.
#include <ti/quintar/lib/http/HTTPHeaders.h>

#include <glog/logging.h>

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace halvora::quintar {

namespace {

constexpr size_t kInitialCapacity = 16;

const std::string& emptyString()
{
    static const std::string* empty = new std::string();
    return *empty;
}

bool sameNameIgnoringCase(const std::string& stored, const std::string& name)
{
    return stored.size() == name.size() && strncasecmp(stored.data(), name.data(), name.size()) == 0;
}

} // namespace

// Room is made by the first entry: many lists stay empty.
HTTPHeaders::HTTPHeaders() = default;

HTTPHeaders::HTTPHeaders(const HTTPHeaders& other)
    : HTTPHeaders()
{
    copyFrom(other);
}

HTTPHeaders::HTTPHeaders(HTTPHeaders&& other) noexcept
    : codes_(std::move(other.codes_))
    , headerNames_(std::move(other.headerNames_))
    , headerValues_(std::move(other.headerValues_))
    , deletedCount_(other.deletedCount_)
{
    other.codes_.clear();
    other.headerNames_.clear();
    other.headerValues_.clear();
    other.deletedCount_ = 0;
}

HTTPHeaders& HTTPHeaders::operator=(const HTTPHeaders& other)
{
    if (this == &other)
        return *this;
    releaseOwnedNames();
    codes_.clear();
    headerNames_.clear();
    headerValues_.clear();
    deletedCount_ = 0;
    copyFrom(other);
    return *this;
}

HTTPHeaders& HTTPHeaders::operator=(HTTPHeaders&& other) noexcept
{
    if (this == &other)
        return *this;
    releaseOwnedNames();
    codes_ = std::move(other.codes_);
    headerNames_ = std::move(other.headerNames_);
    headerValues_ = std::move(other.headerValues_);
    deletedCount_ = other.deletedCount_;
    other.codes_.clear();
    other.headerNames_.clear();
    other.headerValues_.clear();
    other.deletedCount_ = 0;
    return *this;
}

HTTPHeaders::~HTTPHeaders()
{
    releaseOwnedNames();
}

void HTTPHeaders::copyFrom(const HTTPHeaders& other)
{
    codes_.reserve(other.codes_.size());
    headerNames_.reserve(other.codes_.size());
    headerValues_.reserve(other.codes_.size());
    for (size_t i = 0; i < other.codes_.size(); ++i) {
        HeaderCode code = other.codes_[i];
        const std::string* name = other.headerNames_[i];
        if (code == HEADER_OTHER)
            name = new std::string(*name);
        codes_.push_back(code);
        headerNames_.push_back(name);
        headerValues_.push_back(other.headerValues_[i]);
    }
    deletedCount_ = other.deletedCount_;
}

void HTTPHeaders::releaseOwnedNames() noexcept
{
    // Removed entries released their name when they were removed.
    for (size_t i = 0; i < codes_.size(); ++i) {
        if (codes_[i] == HEADER_OTHER) {
            delete headerNames_[i];
            headerNames_[i] = nullptr;
        }
    }
}

void HTTPHeaders::appendEntry(HeaderCode code, const char* name, size_t length, std::string&& value)
{
    // Make room in all three arrays first so that a failed allocation leaves
    // them the same length and the owned name is not leaked.
    size_t needed = codes_.size() + 1;
    if (codes_.capacity() < needed || headerNames_.capacity() < needed || headerValues_.capacity() < needed) {
        size_t room = std::max(kInitialCapacity, 2 * codes_.size());
        codes_.reserve(room);
        headerNames_.reserve(room);
        headerValues_.reserve(room);
    }
    const std::string* storedName
        = code == HEADER_OTHER ? new std::string(name, length) : &headerNameForCode(code);
    codes_.push_back(code);
    headerNames_.push_back(storedName);
    headerValues_.push_back(std::move(value));
}

void HTTPHeaders::add(const std::string& name, const std::string& value)
{
    add(name.data(), name.size(), std::string(value));
}

void HTTPHeaders::add(const std::string& name, std::string&& value)
{
    add(name.data(), name.size(), std::move(value));
}

void HTTPHeaders::add(const char* name, size_t length, std::string&& value)
{
    appendEntry(headerCodeForName(name, length), name, length, std::move(value));
}

void HTTPHeaders::addByCode(HeaderCode code, const std::string& value)
{
    addByCode(code, std::string(value));
}

void HTTPHeaders::addByCode(HeaderCode code, std::string&& value)
{
    CHECK(code >= kHeaderCodeCommonFirst && code <= kHeaderCodeCommonLast) << "not a common header code: " << int(code);
    appendEntry(code, nullptr, 0, std::move(value));
}

void HTTPHeaders::addByCode(HeaderCode code, const char* value)
{
    addByCode(code, std::string(value));
}

bool HTTPHeaders::exists(const std::string& name) const
{
    HeaderCode code = headerCodeForName(name);
    if (code != HEADER_OTHER)
        return existsByCode(code);
    for (size_t i = 0; i < codes_.size(); ++i) {
        if (codes_[i] == HEADER_OTHER && sameNameIgnoringCase(*headerNames_[i], name))
            return true;
    }
    return false;
}

bool HTTPHeaders::existsByCode(HeaderCode code) const
{
    // Code 0 marks removed entries, which do not exist.
    return code != HEADER_NONE && !codes_.empty() && memchr(codes_.data(), code, codes_.size()) != nullptr;
}

bool HTTPHeaders::remove(const std::string& name)
{
    HeaderCode code = headerCodeForName(name);
    if (code != HEADER_OTHER)
        return removeByCode(code);
    bool removed = false;
    for (size_t i = 0; i < codes_.size(); ++i) {
        if (codes_[i] != HEADER_OTHER || !sameNameIgnoringCase(*headerNames_[i], name))
            continue;
        delete headerNames_[i];
        headerNames_[i] = &headerNameForCode(HEADER_NONE);
        codes_[i] = HEADER_NONE;
        ++deletedCount_;
        removed = true;
    }
    return removed;
}

bool HTTPHeaders::removeByCode(HeaderCode code)
{
    if (code == HEADER_NONE)
        return false;
    bool removed = false;
    for (size_t i = 0; i < codes_.size(); ++i) {
        if (codes_[i] != code)
            continue;
        if (code == HEADER_OTHER) {
            delete headerNames_[i];
            headerNames_[i] = &headerNameForCode(HEADER_NONE);
        }
        codes_[i] = HEADER_NONE;
        ++deletedCount_;
        removed = true;
    }
    return removed;
}

const std::string& HTTPHeaders::getSingleValue(HeaderCode code) const
{
    if (code == HEADER_NONE)
        return emptyString();
    const std::string* found = nullptr;
    for (size_t i = 0; i < codes_.size(); ++i) {
        if (codes_[i] != code)
            continue;
        if (found)
            return emptyString();
        found = &headerValues_[i];
    }
    return found ? *found : emptyString();
}

void HTTPHeaders::copyTo(HTTPHeaders& other) const
{
    if (&other == this) {
        // Appending while walking the same list would never end.
        HTTPHeaders snapshot(*this);
        snapshot.copyTo(other);
        return;
    }
    forEach([&other](HeaderCode code, const std::string& name, const std::string& value) {
        other.appendEntry(code, name.data(), name.size(), std::string(value));
    });
}

} // namespace halvora::quintar
