// dynamic-inl.h: the inline parts of dynamic (construction and access).
#pragma once

#include <utility>

namespace mossbank {

inline dynamic::dynamic(std::nullptr_t) noexcept
    : type_(NULLT)
{
}

inline dynamic::dynamic(bool value) noexcept
    : type_(BOOL)
{
    u_.boolean = value;
}

inline dynamic::dynamic(double value) noexcept
    : type_(DOUBLE)
{
    u_.doubl = value;
}

inline dynamic::dynamic(int64_t value) noexcept
    : type_(INT64)
{
    u_.integer = value;
}

inline dynamic::dynamic(const char* value)
    : type_(STRING)
{
    new (&u_.string) hvstring(value);
}

inline dynamic::dynamic(const hvstring& value)
    : type_(STRING)
{
    new (&u_.string) hvstring(value);
}

inline dynamic::dynamic(hvstring&& value) noexcept
    : type_(STRING)
{
    new (&u_.string) hvstring(std::move(value));
}

inline dynamic::dynamic(const std::string& value)
    : type_(STRING)
{
    new (&u_.string) hvstring(value.data(), value.size());
}

inline dynamic::dynamic(Array value)
    : type_(ARRAY)
{
    new (&u_.array) Array(std::move(value));
}

inline dynamic::dynamic(const ObjectMap& value)
    : type_(OBJECT)
{
    u_.object = new ObjectMap(value);
}

inline dynamic dynamic::object()
{
    return dynamic(ObjectMap());
}

inline dynamic::dynamic(const dynamic& other)
    : type_(NULLT)
{
    copyFrom(other);
}

inline dynamic::dynamic(dynamic&& other) noexcept
    : type_(NULLT)
{
    moveFrom(std::move(other));
}

inline dynamic::~dynamic()
{
    destroy();
}

inline const hvstring& dynamic::getString() const
{
    if (type_ != STRING)
        throwTypeError("string");
    return u_.string;
}

inline hvstring& dynamic::getString()
{
    if (type_ != STRING)
        throwTypeError("string");
    return u_.string;
}

} // namespace mossbank
