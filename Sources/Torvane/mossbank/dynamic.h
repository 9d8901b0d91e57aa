// dynamic.h: a loosely typed value: null, bool, double, int64, string,
// array or object (a hash map from dynamic to dynamic).
//
// Type errors are mossbank::TypeError; conversions between kinds follow
// Conv.h (exact or throwing).
#pragma once

#include <mossbank/Conv.h>
#include <mossbank/HVString.h>

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace mossbank {

class TypeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class dynamic {
public:
    enum Type : uint32_t {
        NULLT = 0,
        ARRAY = 1,
        BOOL = 2,
        DOUBLE = 3,
        INT64 = 4,
        OBJECT = 5,
        STRING = 6,
    };

    using Array = std::vector<dynamic>;
    class ObjectMap;

    dynamic(std::nullptr_t = nullptr) noexcept;
    dynamic(bool value) noexcept;
    dynamic(double value) noexcept;
    dynamic(int64_t value) noexcept;
    /// Any other integer is held as an int64.
    template <class T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, int64_t>, int> = 0>
    dynamic(T value) noexcept
        : dynamic(static_cast<int64_t>(value))
    {
    }
    dynamic(const char* value);
    dynamic(const hvstring& value);
    dynamic(hvstring&& value) noexcept;
    dynamic(const std::string& value);
    dynamic(Array value);
    dynamic(const ObjectMap& value);
    /// An empty OBJECT.
    static dynamic object();

    dynamic(const dynamic& other);
    dynamic(dynamic&& other) noexcept;
    dynamic& operator=(const dynamic& other);
    dynamic& operator=(dynamic&& other) noexcept;
    ~dynamic();

    Type type() const { return type_; }
    const char* typeName() const;
    static const char* typeName(Type type);
    bool isNull() const { return type_ == NULLT; }
    bool isString() const { return type_ == STRING; }

    /// Equality by content; an INT64 equals a DOUBLE of the same value.
    bool operator==(const dynamic& other) const;
    /// Throws a TypeError for null, arrays and objects.
    size_t hash() const;

    hvstring asString() const;
    int64_t asInt() const;
    double asDouble() const;
    bool asBool() const;
    const hvstring& getString() const;
    hvstring& getString();

    /// The elements and entries; TypeError for other kinds.
    const Array& getArray() const;
    const ObjectMap& getObject() const;
    ObjectMap& getObject();

private:
    void destroy() noexcept;
    void copyFrom(const dynamic& other);
    void moveFrom(dynamic&& other) noexcept;
    [[noreturn]] void throwTypeError(const char* expected) const;

    Type type_;
    union Data {
        Data() noexcept
            : nul(nullptr)
        {
        }
        ~Data() {}
        std::nullptr_t nul;
        Array array;
        bool boolean;
        double doubl;
        int64_t integer;
        ObjectMap* object;
        hvstring string;
    } u_;
};

struct DynamicHasher {
    size_t operator()(const dynamic& value) const { return value.hash(); }
};

class dynamic::ObjectMap : public std::unordered_map<dynamic, dynamic, DynamicHasher> {
public:
    using std::unordered_map<dynamic, dynamic, DynamicHasher>::unordered_map;
};

} // namespace mossbank

template <>
struct std::hash<mossbank::dynamic> {
    size_t operator()(const mossbank::dynamic& value) const { return value.hash(); }
};

#include <mossbank/dynamic-inl.h>
