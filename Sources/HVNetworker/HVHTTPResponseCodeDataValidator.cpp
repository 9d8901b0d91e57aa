// HVHTTPResponseCodeDataValidator.cpp
#include <HVNetworker/HVHTTPResponseCodeDataValidator.h>

#include <HVBase/NSObject+HVBase.h>

#include <Foundation/NSDictionary.h>
#include <Foundation/NSError.h>
#include <Foundation/NSException.h>
#include <Foundation/NSIndexSet.h>
#include <Foundation/NSURLResponse.h>

OBJC_REGISTER_CLASS(HVHTTPResponseCodeDataValidator)

HVHTTPResponseCodeDataValidator::HVHTTPResponseCodeDataValidator(NSIndexSet* range)
{
    if (!range)
        NSException::raise(NSInvalidArgumentException, "range cannot be nil");
    m_range = static_ref_cast<NSIndexSet>(range->copy());
}

HVHTTPResponseCodeDataValidator::~HVHTTPResponseCodeDataValidator() = default;

bool HVHTTPResponseCodeDataValidator::validateData(NSData*, HVResponseProcessor* processor, Ref<NSError>* error)
{
    NSInteger status = processor && processor->HTTPURLResponse() ? processor->HTTPURLResponse()->statusCode() : 0;
    if (status >= 0 && m_range->containsIndex(static_cast<NSUInteger>(status)))
        return true;
    if (error) {
        Ref<NSMutableDictionary> info = NSMutableDictionary::dictionaryWithKeysAndObjects({
            { NSLocalizedDescriptionKey, NSSTR("Invalid HTTP response code.") },
            { NSLocalizedFailureReasonErrorKey, NSString::stringWithFormat("The HTTP response code of %d was expected to fall in range %@.", status, m_range) },
        });
        if (processor)
            info->setObject(processor, HVResponseProcessorErrorKey);
        *error = NSError::errorWithDomain(HVValidationDomain, 1, info);
    }
    return false;
}

Ref<NSString> HVHTTPResponseCodeDataValidator::description() const
{
    return hv::hv_description(this, NSDictionary::dictionaryWithObject(m_range, NSSTR("range")));
}
