// HVHTTPContentTypeDataValidator.cpp
#include <HVNetworker/HVHTTPContentTypeDataValidator.h>

#include <HVBase/NSObject+HVBase.h>

#include <Foundation/NSDictionary.h>
#include <Foundation/NSError.h>
#include <Foundation/NSException.h>
#include <Foundation/NSSet.h>
#include <Foundation/NSURLResponse.h>

OBJC_REGISTER_CLASS(HVHTTPContentTypeDataValidator)

HVHTTPContentTypeDataValidator::HVHTTPContentTypeDataValidator(NSSet* contentTypes)
{
    if (!contentTypes)
        NSException::raise(NSInvalidArgumentException, "contentTypes must not be nil.");
    if (!contentTypes->count())
        NSException::raise(NSInvalidArgumentException, "contentTypes must contain more than zero types.");
    m_contentTypes = contentTypes->copy();
}

HVHTTPContentTypeDataValidator::~HVHTTPContentTypeDataValidator() = default;

bool HVHTTPContentTypeDataValidator::validateData(NSData*, HVResponseProcessor* processor, Ref<NSError>* error)
{
    NSDictionary* fields = processor && processor->HTTPURLResponse() ? processor->HTTPURLResponse()->allHeaderFields() : nullptr;
    NSString* contentType = nullptr;
    if (fields) {
        for (NSObject* key : *fields) {
            auto* name = dyn_cast<NSString>(key);
            if (name && name->lowercaseString()->isEqualToString(NSSTR("content-type"))) {
                contentType = dyn_cast<NSString>(fields->objectForKey(key));
                break;
            }
        }
    }
    Ref<NSMutableDictionary> info = NSMutableDictionary::dictionary();
    if (!contentType) {
        info->setObject(NSSTR("No HTTP content type header found in the response's headers."), NSLocalizedDescriptionKey);
        info->setObject(NSSTR("The validator looked through the response's headers and found no content type header."), NSLocalizedFailureReasonErrorKey);
    } else {
        NSRange semicolon = contentType->rangeOfString(NSSTR(";"));
        Ref<NSString> type = semicolon.location == NSNotFound ? Ref<NSString>(contentType) : contentType->substringToIndex(semicolon.location);
        if (m_contentTypes->containsObject(type))
            return true;
        info->setObject(NSSTR("The response's HTTP content type does not contain a valid type."), NSLocalizedDescriptionKey);
        info->setObject(NSString::stringWithFormat("The validator looked through the responses headers, found a content type header with the value of '%@' but it did not match one of the following types: %@.",
                            type, m_contentTypes),
            NSLocalizedFailureReasonErrorKey);
    }
    if (error) {
        if (processor)
            info->setObject(processor, HVResponseProcessorErrorKey);
        *error = NSError::errorWithDomain(HVValidationDomain, 1, info);
    }
    return false;
}

Ref<NSString> HVHTTPContentTypeDataValidator::description() const
{
    return hv::hv_description(this, NSDictionary::dictionaryWithObject(m_contentTypes, NSSTR("contentTypes")));
}
