// NSError.cpp
#include <Foundation/NSError.h>

#include "CodingSupport.h"

#include <Foundation/NSArray.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSException.h>

#include <cstring>

NSString* const NSCocoaErrorDomain = NSString::constantString("NSCocoaErrorDomain");
NSString* const NSPOSIXErrorDomain = NSString::constantString("NSPOSIXErrorDomain");
NSString* const NSOSStatusErrorDomain = NSString::constantString("NSOSStatusErrorDomain");
NSString* const NSURLErrorDomain = NSString::constantString("NSURLErrorDomain");

NSString* const NSLocalizedDescriptionKey = NSString::constantString("NSLocalizedDescription");
NSString* const NSLocalizedFailureReasonErrorKey = NSString::constantString("NSLocalizedFailureReason");
NSString* const NSLocalizedRecoverySuggestionErrorKey = NSString::constantString("NSLocalizedRecoverySuggestion");
NSString* const NSLocalizedRecoveryOptionsErrorKey = NSString::constantString("NSLocalizedRecoveryOptions");
NSString* const NSUnderlyingErrorKey = NSString::constantString("NSUnderlyingError");
NSString* const NSFilePathErrorKey = NSString::constantString("NSFilePath");
NSString* const NSStringEncodingErrorKey = NSString::constantString("NSStringEncoding");
NSString* const NSURLErrorKey = NSString::constantString("NSURL");
NSString* const NSHelpAnchorErrorKey = NSString::constantString("NSHelpAnchor");
NSString* const NSDebugDescriptionErrorKey = NSString::constantString("NSDebugDescription");
NSString* const NSURLErrorFailingURLErrorKey = NSString::constantString("NSErrorFailingURLKey");
NSString* const NSURLErrorFailingURLStringErrorKey = NSString::constantString("NSErrorFailingURLStringKey");
NSString* const NSURLErrorFailingURLPeerTrustErrorKey = NSString::constantString("NSURLErrorFailingURLPeerTrustErrorKey");
NSString* const NSErrorFailingURLStringKey = NSString::constantString("NSErrorFailingURLStringKey");

OBJC_REGISTER_CLASS(NSError)

NSError::NSError(NSString* domain, NSInteger code, NSDictionary* userInfo)
    : m_domain(domain ? domain->copy() : nullptr)
    , m_code(code)
    , m_userInfo(userInfo && userInfo->count() ? userInfo->copy() : nullptr)
{
    if (!domain)
        NSException::raise(NSInvalidArgumentException, "*** -[NSError initWithDomain:code:userInfo:]: nil domain");
}

NSError::~NSError() = default;

Ref<NSError> NSError::errorWithDomain(NSString* domain, NSInteger code, NSDictionary* userInfo)
{
    return make<NSError>(domain, code, userInfo);
}

NSDictionary* NSError::userInfo() const
{
    if (m_userInfo)
        return m_userInfo;
    static NSDictionary* const empty = make<NSDictionary>().leakRef();
    return empty;
}

static Ref<NSString> stringForKey(NSDictionary* userInfo, NSString* key)
{
    if (!userInfo)
        return nullptr;
    Ref<NSObject> value = userInfo->objectForKey(key);
    return Ref<NSString>(dyn_cast<NSString>(value.get()));
}

Ref<NSString> NSError::localizedDescription() const
{
    if (Ref<NSString> description = stringForKey(m_userInfo, NSLocalizedDescriptionKey))
        return description;
    if (Ref<NSString> reason = stringForKey(m_userInfo, NSLocalizedFailureReasonErrorKey))
        return NSString::stringWithFormat("The operation couldn’t be completed. %@", reason);
    if (m_domain->isEqualToString(NSPOSIXErrorDomain) && m_code > 0)
        return NSString::stringWithFormat("The operation couldn’t be completed. %s", strerror(m_code));
    NSString* domainName = m_domain;
    if (m_domain->isEqualToString(NSCocoaErrorDomain))
        domainName = NSSTR("Cocoa");
    else if (m_domain->isEqualToString(NSOSStatusErrorDomain))
        domainName = NSSTR("OSStatus");
    return NSString::stringWithFormat("The operation couldn’t be completed. (%@ error %ld.)", domainName, m_code);
}

Ref<NSString> NSError::localizedFailureReason() const
{
    return stringForKey(m_userInfo, NSLocalizedFailureReasonErrorKey);
}

Ref<NSString> NSError::localizedRecoverySuggestion() const
{
    return stringForKey(m_userInfo, NSLocalizedRecoverySuggestionErrorKey);
}

Ref<NSString> NSError::description() const
{
    Ref<NSString> text = NSString::stringWithFormat("Error Domain=%@ Code=%ld \"%@\"", m_domain, m_code, localizedDescription());
    if (!m_userInfo)
        return text;
    std::u16string pairs;
    Ref<NSArray> keys = m_userInfo->allKeys();
    for (NSUInteger i = 0; i < keys->count(); ++i) {
        Ref<NSObject> key = keys->objectAtIndex(i);
        Ref<NSObject> value = m_userInfo->objectForKey(key);
        if (!pairs.empty())
            pairs += u", ";
        pairs += NSString::stringWithFormat("%@=%@", key, value)->characters();
    }
    return NSString::stringWithFormat("%@ UserInfo=%p {%@}", text, m_userInfo.get(), make<NSString>(std::move(pairs)));
}

// MARK: - NSCoding

void NSError::encodeWithCoder(NSCoder* coder) const
{
    coder->encodeInteger(m_code, NSSTR("NSCode"));
    coder->encodeObject(m_domain, NSSTR("NSDomain"));
    coder->encodeObject(userInfo(), NSSTR("NSUserInfo"));
}

static Ref<NSObject> errorWithCoder(NSCoder* coder)
{
    NSInteger code = coder->decodeIntegerForKey(NSSTR("NSCode"));
    Ref<NSString> domain = Coding::decodeRequired<NSString>(coder, NSSTR("NSDomain"));
    Ref<NSObject> userInfo = coder->decodeObjectOfClass(NSDictionary::classObject(), NSSTR("NSUserInfo"));
    return NSError::errorWithDomain(domain, code, cast<NSDictionary>(userInfo.get()));
}
OBJC_REGISTER_CODING_WITH(NSError, &errorWithCoder)
