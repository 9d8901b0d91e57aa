// dynamic.cpp: copying, equality, hashing and conversions of dynamic values.
#include <mossbank/dynamic.h>

#include <glog/logging.h>

#include <cmath>
#include <functional>

namespace mossbank {

const char* dynamic::typeName(Type type)
{
    switch (type) {
    case NULLT:
        return "null";
    case ARRAY:
        return "array";
    case BOOL:
        return "boolean";
    case DOUBLE:
        return "double";
    case INT64:
        return "int64";
    case OBJECT:
        return "object";
    case STRING:
        return "string";
    }
    CHECK(0);
}

const char* dynamic::typeName() const
{
    return typeName(type_);
}

void dynamic::throwTypeError(const char* expected) const
{
    throw TypeError(std::string("TypeError: expected dynamic type `") + expected + "', but had type `" + typeName()
        + "'");
}

void dynamic::destroy() noexcept
{
    switch (type_) {
    case NULLT:
    case BOOL:
    case DOUBLE:
    case INT64:
        break;
    case ARRAY:
        u_.array.~Array();
        break;
    case OBJECT:
        delete u_.object;
        break;
    case STRING:
        u_.string.~hvstring();
        break;
    }
    type_ = NULLT;
    u_.nul = nullptr;
}

void dynamic::copyFrom(const dynamic& other)
{
    switch (other.type_) {
    case NULLT:
        u_.nul = nullptr;
        break;
    case ARRAY:
        new (&u_.array) Array(other.u_.array);
        break;
    case BOOL:
        u_.boolean = other.u_.boolean;
        break;
    case DOUBLE:
        u_.doubl = other.u_.doubl;
        break;
    case INT64:
        u_.integer = other.u_.integer;
        break;
    case OBJECT:
        u_.object = new ObjectMap(*other.u_.object);
        break;
    case STRING:
        new (&u_.string) hvstring(other.u_.string);
        break;
    default:
        CHECK(0);
    }
    type_ = other.type_;
}

void dynamic::moveFrom(dynamic&& other) noexcept
{
    // Takes the other's storage; the other is left null.
    switch (other.type_) {
    case ARRAY:
        new (&u_.array) Array(std::move(other.u_.array));
        break;
    case OBJECT:
        u_.object = other.u_.object;
        other.type_ = NULLT;
        other.u_.nul = nullptr;
        type_ = OBJECT;
        return;
    case STRING:
        new (&u_.string) hvstring(std::move(other.u_.string));
        break;
    case NULLT:
        u_.nul = nullptr;
        break;
    case BOOL:
        u_.boolean = other.u_.boolean;
        break;
    case DOUBLE:
        u_.doubl = other.u_.doubl;
        break;
    case INT64:
        u_.integer = other.u_.integer;
        break;
    }
    type_ = other.type_;
    other.destroy();
}

dynamic& dynamic::operator=(const dynamic& other)
{
    if (&other == this)
        return *this;
    // Copy first: `other` may live inside this value.
    dynamic copy(other);
    destroy();
    moveFrom(std::move(copy));
    return *this;
}

dynamic& dynamic::operator=(dynamic&& other) noexcept
{
    if (&other == this)
        return *this;
    destroy();
    moveFrom(std::move(other));
    return *this;
}

bool dynamic::operator==(const dynamic& other) const
{
    if (type_ != other.type_) {
        if (type_ == INT64 && other.type_ == DOUBLE)
            return static_cast<double>(u_.integer) == other.u_.doubl;
        if (type_ == DOUBLE && other.type_ == INT64)
            return u_.doubl == static_cast<double>(other.u_.integer);
        return false;
    }
    switch (type_) {
    case NULLT:
        return true;
    case ARRAY:
        return u_.array == other.u_.array;
    case BOOL:
        return u_.boolean == other.u_.boolean;
    case DOUBLE:
        return u_.doubl == other.u_.doubl;
    case INT64:
        return u_.integer == other.u_.integer;
    case OBJECT: {
        if (u_.object->size() != other.u_.object->size())
            return false;
        for (const auto& [key, value] : *u_.object) {
            auto it = other.u_.object->find(key);
            if (it == other.u_.object->end() || !(it->second == value))
                return false;
        }
        return true;
    }
    case STRING:
        return u_.string == other.u_.string;
    }
    CHECK(0);
}

size_t dynamic::hash() const
{
    switch (type_) {
    case NULLT:
    case ARRAY:
    case OBJECT:
        throwTypeError("not null/object/array");
    case BOOL:
        return u_.boolean ? 1 : 0;
    case DOUBLE: {
        double value = u_.doubl;
        if (value == 0.0)
            return 0;
        // A whole number hashes as the int64 it equals, so that equal
        // values (3 and 3.0) hash alike.
        if (std::trunc(value) == value && value >= -0x1p63 && value < 0x1p63)
            return std::hash<int64_t>()(static_cast<int64_t>(value));
        return std::hash<double>()(value);
    }
    case INT64:
        return std::hash<int64_t>()(u_.integer);
    case STRING:
        return u_.string.hash();
    }
    CHECK(0);
}

hvstring dynamic::asString() const
{
    switch (type_) {
    case STRING:
        return u_.string;
    case INT64:
        return to<hvstring>(u_.integer);
    case BOOL:
        return to<hvstring>(u_.boolean);
    case DOUBLE:
        return to<hvstring>(u_.doubl);
    case NULLT:
    case ARRAY:
    case OBJECT:
        break;
    }
    throwTypeError("int/double/bool/string");
}

int64_t dynamic::asInt() const
{
    switch (type_) {
    case BOOL:
        return u_.boolean ? 1 : 0;
    case INT64:
        return u_.integer;
    case DOUBLE:
        return to<int64_t>(u_.doubl);
    case STRING:
        return to<int64_t>(u_.string);
    case NULLT:
    case ARRAY:
    case OBJECT:
        break;
    }
    throwTypeError("int/double/bool/string");
}

double dynamic::asDouble() const
{
    switch (type_) {
    case BOOL:
        return u_.boolean ? 1.0 : 0.0;
    case DOUBLE:
        return u_.doubl;
    case INT64:
        return to<double>(u_.integer);
    case STRING:
        return to<double>(u_.string);
    case NULLT:
    case ARRAY:
    case OBJECT:
        break;
    }
    throwTypeError("int/double/bool/string");
}

bool dynamic::asBool() const
{
    switch (type_) {
    case BOOL:
        return u_.boolean;
    case INT64:
        return to<bool>(u_.integer);
    case DOUBLE:
        return to<bool>(u_.doubl);
    case STRING:
        return to<bool>(u_.string);
    case NULLT:
    case ARRAY:
    case OBJECT:
        break;
    }
    throwTypeError("int/double/bool/string");
}

const dynamic::Array& dynamic::getArray() const
{
    if (type_ != ARRAY)
        throwTypeError("array");
    return u_.array;
}

const dynamic::ObjectMap& dynamic::getObject() const
{
    if (type_ != OBJECT)
        throwTypeError("object");
    return *u_.object;
}

dynamic::ObjectMap& dynamic::getObject()
{
    if (type_ != OBJECT)
        throwTypeError("object");
    return *u_.object;
}

} // namespace mossbank
