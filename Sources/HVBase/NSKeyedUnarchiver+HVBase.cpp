#include <HVBase/NSKeyedUnarchiver+HVBase.h>

#include <Foundation/NSData.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSError.h>
#include <Foundation/NSException.h>

NSString* const HVUnarchiverErrorDomain = NSString::constantString("HVUnarchiverErrorDomain");
NSString* const HVUnarchiverErrorExceptionKey = NSString::constantString("HVUnarchiverErrorException");

namespace {

// Runs the operation; an NSException becomes an error and `failure`.
template<class Result, class Operation>
Result guarded(Ref<NSError>* error, Result failure, const Operation& operation)
{
    try {
        Result result = operation();
        if (error)
            *error = nullptr;
        return result;
    } catch (const ObjCException& raised) {
        if (error) {
            Ref<NSDictionary> userInfo = NSDictionary::dictionaryWithObject(raised.exception(), HVUnarchiverErrorExceptionKey);
            *error = NSError::errorWithDomain(HVUnarchiverErrorDomain, HVUnarchiverErrorCodeException, userInfo);
        }
        return failure;
    } catch (...) {
        if (error)
            *error = nullptr;
        throw;
    }
}

Ref<NSObject> noData(Ref<NSError>* error)
{
    if (error)
        *error = NSError::errorWithDomain(HVUnarchiverErrorDomain, HVUnarchiverErrorCodeNoData, nullptr);
    return nullptr;
}

}

namespace hv {

Ref<NSObject> hv_unarchiveObjectWithData(NSData* data, Ref<NSError>* error)
{
    if (!data)
        return noData(error);
    return guarded(error, Ref<NSObject>(), [&] { return NSKeyedUnarchiver::unarchiveObjectWithData(data); });
}

Ref<NSObject> hv_unarchiveObjectWithFile(NSString* path, Ref<NSError>* error)
{
    if (!path)
        return noData(error);
    return guarded(error, Ref<NSObject>(), [&] { return NSKeyedUnarchiver::unarchiveObjectWithFile(path); });
}

Ref<NSKeyedUnarchiver> hv_initForReadingWithData(NSData* data, Ref<NSError>* error)
{
    return guarded(error, Ref<NSKeyedUnarchiver>(), [&] { return make<NSKeyedUnarchiver>(data); });
}

Ref<NSObject> hv_decodeObjectForKey(NSKeyedUnarchiver* unarchiver, NSString* key, Ref<NSError>* error)
{
    if (!unarchiver)
        return nullptr;
    return guarded(error, Ref<NSObject>(), [&] { return unarchiver->decodeObjectForKey(key); });
}

bool hv_decodeBoolForKey(NSKeyedUnarchiver* unarchiver, NSString* key, Ref<NSError>* error)
{
    if (!unarchiver)
        return false;
    return guarded(error, false, [&] { return unarchiver->decodeBoolForKey(key); });
}

int hv_decodeIntForKey(NSKeyedUnarchiver* unarchiver, NSString* key, Ref<NSError>* error)
{
    if (!unarchiver)
        return 0;
    return guarded(error, 0, [&] { return unarchiver->decodeIntForKey(key); });
}

int32_t hv_decodeInt32ForKey(NSKeyedUnarchiver* unarchiver, NSString* key, Ref<NSError>* error)
{
    if (!unarchiver)
        return 0;
    return guarded(error, int32_t(0), [&] { return unarchiver->decodeInt32ForKey(key); });
}

int64_t hv_decodeInt64ForKey(NSKeyedUnarchiver* unarchiver, NSString* key, Ref<NSError>* error)
{
    if (!unarchiver)
        return 0;
    return guarded(error, int64_t(0), [&] { return unarchiver->decodeInt64ForKey(key); });
}

float hv_decodeFloatForKey(NSKeyedUnarchiver* unarchiver, NSString* key, Ref<NSError>* error)
{
    if (!unarchiver)
        return 0;
    return guarded(error, 0.0f, [&] { return unarchiver->decodeFloatForKey(key); });
}

double hv_decodeDoubleForKey(NSKeyedUnarchiver* unarchiver, NSString* key, Ref<NSError>* error)
{
    if (!unarchiver)
        return 0;
    return guarded(error, 0.0, [&] { return unarchiver->decodeDoubleForKey(key); });
}

const uint8_t* hv_decodeBytesForKey(NSKeyedUnarchiver* unarchiver, NSString* key, NSUInteger* returnedLength, Ref<NSError>* error)
{
    if (!unarchiver)
        return nullptr;
    return guarded(error, static_cast<const uint8_t*>(nullptr), [&] { return unarchiver->decodeBytesForKey(key, returnedLength); });
}

} // namespace hv
