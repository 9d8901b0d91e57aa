// HVNonNilDataValidator.cpp
#include <HVNetworker/HVNonNilDataValidator.h>

#include <Foundation/NSData.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSError.h>

OBJC_REGISTER_CLASS(HVNonNilDataValidator)

bool HVNonNilDataValidator::validateData(NSData* data, HVResponseProcessor* processor, Ref<NSError>* error)
{
    if (data && data->length())
        return true;
    if (error) {
        Ref<NSMutableDictionary> info = NSMutableDictionary::dictionaryWithKeysAndObjects({
            { NSLocalizedDescriptionKey, NSSTR("Zero length or nil response.") },
            { NSLocalizedFailureReasonErrorKey, NSSTR("A byte stream which contains valid data is required to process a response.") },
        });
        if (processor)
            info->setObject(processor, HVResponseProcessorErrorKey);
        *error = NSError::errorWithDomain(HVValidationDomain, 1, info);
    }
    return false;
}
