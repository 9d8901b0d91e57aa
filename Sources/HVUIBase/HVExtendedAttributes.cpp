#include <HVUIBase/HVExtendedAttributes.h>

#include <Foundation/NSData.h>
#include <Foundation/NSNumber.h>

#include <cstring>
#include <string>
#include <sys/xattr.h>
#include <vector>

// The platform's attribute names have no namespace; Linux keeps the ones a
// user may set under "user.".
static std::string attributeName(NSString* name)
{
    return "user." + name->utf8();
}

bool HVGetExtendedAttributeBytes(NSString* path, NSString* name, void* buffer, size_t length)
{
    if (!path || !name || !buffer)
        return false;
    ssize_t read = getxattr(path->utf8().c_str(), attributeName(name).c_str(), buffer, length);
    return read >= 0 && size_t(read) == length;
}

bool HVSetExtendedAttributeBytes(NSString* path, NSString* name, const void* bytes, size_t length)
{
    if (!path || !name || !bytes || !length)
        return false;
    return setxattr(path->utf8().c_str(), attributeName(name).c_str(), bytes, length, 0) == 0;
}

Ref<NSData> HVExtendedAttributeData(NSString* path, NSString* name)
{
    if (!path || !name)
        return nullptr;
    ssize_t size = getxattr(path->utf8().c_str(), attributeName(name).c_str(), nullptr, 0);
    if (size < 0)
        return nullptr;
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    if (!size)
        return make<NSData>();
    if (!HVGetExtendedAttributeBytes(path, name, bytes.data(), bytes.size()))
        return nullptr;
    return make<NSData>(std::move(bytes));
}

bool HVSetExtendedAttributeData(NSString* path, NSString* name, NSData* data)
{
    if (!data)
        return false;
    return HVSetExtendedAttributeBytes(path, name, data->bytes(), data->length());
}

Ref<NSData> HVDataFromValue(NSValue* value)
{
    if (!value)
        return nullptr;
    std::vector<uint8_t> bytes(value->valueSize());
    value->getValue(bytes.data(), NSUInteger(bytes.size()));
    return make<NSData>(std::move(bytes));
}

template<class T>
static T readInteger(NSString* path, NSString* name)
{
    Ref<NSData> data = HVExtendedAttributeData(path, name);
    T result = 0;
    if (data && data->length() >= sizeof(T))
        memcpy(&result, data->bytes(), sizeof(T));
    return result;
}

uint32_t HVExtendedAttributeUInt32(NSString* path, NSString* name)
{
    return readInteger<uint32_t>(path, name);
}

uint64_t HVExtendedAttributeUInt64(NSString* path, NSString* name)
{
    return readInteger<uint64_t>(path, name);
}

bool HVSetExtendedAttributeInt32(NSString* path, NSString* name, int32_t value)
{
    Ref<NSData> data = HVDataFromValue(NSNumber::numberWithInt(value).get());
    return HVSetExtendedAttributeData(path, name, data.get());
}

bool HVSetExtendedAttributeUInt64(NSString* path, NSString* name, uint64_t value)
{
    Ref<NSData> data = HVDataFromValue(NSNumber::numberWithUnsignedLongLong(value).get());
    return HVSetExtendedAttributeData(path, name, data.get());
}
