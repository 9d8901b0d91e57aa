// HVStringFromDataResponseSerializer.cpp
#include <HVNetworker/HVStringFromDataResponseSerializer.h>

#include <Foundation/NSData.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSError.h>

NSString* const HVDataSerializerDomain = NSString::constantString("HVDataSerializerDomain");

OBJC_REGISTER_CLASS(HVStringFromDataResponseSerializer)

Ref<NSObject> HVStringFromDataResponseSerializer::serialize(NSData* data, HVResponseProcessor*, Ref<NSError>* error)
{
    Ref<NSString> text = data ? NSString::stringWithUTF8String(data->view()) : nullptr;
    if (text)
        return text;
    if (error) {
        *error = NSError::errorWithDomain(HVDataSerializerDomain, 1, NSDictionary::dictionaryWithKeysAndObjects({
            { NSLocalizedDescriptionKey, NSSTR("Expected to convert an NSString from data.") },
            { NSLocalizedFailureReasonErrorKey, NSSTR("The StringFromData response serializer expected to convert NSData to NSString from the incoming data. This could mean you incorrectly configured the serializer or the server responded with the wrong data type.") },
        }));
    }
    return nullptr;
}
