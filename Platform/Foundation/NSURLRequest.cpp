// NSURLRequest.cpp
#include <Foundation/NSURLRequest.h>

#include <Foundation/NSData.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSStream.h>
#include <Foundation/NSURL.h>

OBJC_REGISTER_CLASS(NSURLRequest)
OBJC_REGISTER_CLASS(NSMutableURLRequest)

namespace {

bool sameObjects(const NSObject* a, const NSObject* b)
{
    return a == b || (a && b && a->isEqual(b));
}

// A CR or LF that is not part of a folded line (CR LF, then a space or a
// tab): such a value would end the header early, and the platform leaves
// the request unchanged instead.
bool breaksHeaderLine(const NSString* value)
{
    const std::u16string& characters = value->characters();
    for (size_t i = 0; i < characters.size(); ++i) {
        char16_t c = characters[i];
        if (c == u'\r' && i + 2 < characters.size() && characters[i + 1] == u'\n'
            && (characters[i + 2] == u' ' || characters[i + 2] == u'\t')) {
            i += 2;
            continue;
        }
        if (c == u'\r' || c == u'\n')
            return true;
    }
    return false;
}
}

NSURLRequest::NSURLRequest(NSURL* URL)
    : m_URL(URL)
    , m_HTTPMethod(NSSTR("GET"))
{
}

NSURLRequest::NSURLRequest(NSURL* URL, NSURLRequestCachePolicy cachePolicy, NSTimeInterval timeoutInterval)
    : m_URL(URL)
    , m_cachePolicy(cachePolicy)
    , m_timeoutInterval(timeoutInterval)
    , m_HTTPMethod(NSSTR("GET"))
{
}

NSURLRequest::NSURLRequest(const NSURLRequest& other)
    : NSObject()
    , m_URL(other.m_URL)
    , m_cachePolicy(other.m_cachePolicy)
    , m_timeoutInterval(other.m_timeoutInterval)
    , m_mainDocumentURL(other.m_mainDocumentURL)
    , m_HTTPMethod(other.m_HTTPMethod)
    , m_headerFields(other.m_headerFields)
    , m_HTTPBody(other.m_HTTPBody)
    , m_HTTPBodyStream(other.m_HTTPBodyStream)
    , m_HTTPShouldHandleCookies(other.m_HTTPShouldHandleCookies)
    , m_HTTPShouldUsePipelining(other.m_HTTPShouldUsePipelining)
    , m_properties(other.m_properties ? other.m_properties->mutableCopy() : nullptr)
{
}

NSURLRequest::~NSURLRequest() = default;
NSMutableURLRequest::~NSMutableURLRequest() = default;

ptrdiff_t NSURLRequest::indexOfHeaderField(const NSString* field) const
{
    if (!field)
        return -1;
    for (size_t i = 0; i < m_headerFields.size(); ++i) {
        if (m_headerFields[i].name->caseInsensitiveCompare(field) == NSOrderedSame)
            return static_cast<ptrdiff_t>(i);
    }
    return -1;
}

Ref<NSDictionary> NSURLRequest::allHTTPHeaderFields() const
{
    if (m_headerFields.empty())
        return nullptr;
    Ref<NSMutableDictionary> fields = NSMutableDictionary::dictionary();
    for (const HeaderField& field : m_headerFields)
        fields->setObject(field.value, field.name);
    return fields->copy();
}

Ref<NSString> NSURLRequest::valueForHTTPHeaderField(const NSString* field) const
{
    ptrdiff_t index = indexOfHeaderField(field);
    return index < 0 ? nullptr : m_headerFields[static_cast<size_t>(index)].value;
}

bool NSURLRequest::isEqual(const NSObject* other) const
{
    auto* request = dyn_cast<NSURLRequest>(other);
    if (!request)
        return false;
    if (request == this)
        return true;
    if (!sameObjects(m_URL, request->m_URL) || !sameObjects(m_HTTPMethod, request->m_HTTPMethod)
        || !sameObjects(m_HTTPBody, request->m_HTTPBody) || m_HTTPBodyStream != request->m_HTTPBodyStream || !sameObjects(m_mainDocumentURL, request->m_mainDocumentURL)
        || !sameObjects(m_properties, request->m_properties) || m_cachePolicy != request->m_cachePolicy
        || m_timeoutInterval != request->m_timeoutInterval || m_HTTPShouldHandleCookies != request->m_HTTPShouldHandleCookies
        || m_headerFields.size() != request->m_headerFields.size())
        return false;
    for (size_t i = 0; i < m_headerFields.size(); ++i) {
        if (!m_headerFields[i].name->isEqualToString(request->m_headerFields[i].name)
            || !m_headerFields[i].value->isEqualToString(request->m_headerFields[i].value))
            return false;
    }
    return true;
}

NSUInteger NSURLRequest::hash() const
{
    return m_URL ? m_URL->hash() : 0;
}

Ref<NSString> NSURLRequest::description() const
{
    return NSString::stringWithFormat("%@ { URL: %@ }", NSObject::description(), m_URL ? m_URL->absoluteString() : nullptr);
}

Ref<NSObject> NSURLRequest::copyWithZone() const
{
    return Ref<NSObject>(const_cast<NSURLRequest*>(this));
}

Ref<NSObject> NSURLRequest::mutableCopyWithZone() const
{
    return make<NSMutableURLRequest>(*this);
}

Ref<NSURLRequest> NSURLRequest::copy() const
{
    return static_ref_cast<NSURLRequest>(copyWithZone());
}

Ref<NSMutableURLRequest> NSURLRequest::mutableCopy() const
{
    return static_ref_cast<NSMutableURLRequest>(mutableCopyWithZone());
}

Ref<NSObject> NSMutableURLRequest::copyWithZone() const
{
    return make<NSURLRequest>(*this);
}

void NSMutableURLRequest::setURL(NSURL* URL)
{
    m_URL = URL;
}

void NSMutableURLRequest::setMainDocumentURL(NSURL* URL)
{
    m_mainDocumentURL = URL;
}

void NSMutableURLRequest::setHTTPMethod(NSString* method)
{
    if (method)
        m_HTTPMethod = method->copy();
}

void NSMutableURLRequest::setAllHTTPHeaderFields(const NSDictionary* fields)
{
    m_headerFields.clear();
    if (!fields)
        return;
    for (NSObject* key : *fields) {
        auto* name = dyn_cast<NSString>(key);
        auto* value = dyn_cast<NSString>(fields->objectForKey(key));
        if (name && value)
            setValueForHTTPHeaderField(value, name);
    }
}

void NSMutableURLRequest::setValueForHTTPHeaderField(NSString* value, NSString* field)
{
    if (!field)
        return;
    ptrdiff_t index = indexOfHeaderField(field);
    if (!value) {
        if (index >= 0)
            m_headerFields.erase(m_headerFields.begin() + index);
        return;
    }
    if (breaksHeaderLine(value))
        return;
    if (index >= 0)
        m_headerFields[static_cast<size_t>(index)].value = value->copy();
    else
        m_headerFields.push_back({ field->copy(), value->copy() });
}

void NSMutableURLRequest::addValueForHTTPHeaderField(NSString* value, NSString* field)
{
    if (!field || !value || breaksHeaderLine(value))
        return;
    ptrdiff_t index = indexOfHeaderField(field);
    if (index < 0) {
        m_headerFields.push_back({ field->copy(), value->copy() });
        return;
    }
    HeaderField& existing = m_headerFields[static_cast<size_t>(index)];
    existing.value = NSString::stringWithFormat("%@,%@", existing.value, value);
}

void NSMutableURLRequest::setHTTPBody(NSData* body)
{
    m_HTTPBody = body ? body->copy() : nullptr;
    m_HTTPBodyStream = nullptr;
}

void NSMutableURLRequest::setHTTPBodyStream(NSInputStream* stream)
{
    m_HTTPBodyStream = stream;
    m_HTTPBody = nullptr;
}
