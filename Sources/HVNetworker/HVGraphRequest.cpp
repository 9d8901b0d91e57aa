// HVGraphRequest.cpp
#include <HVNetworker/HVGraphRequest.h>

#include <HVNetworker/HVJSONResponseHandler.h>
#include <HVNetworker/HVReceivedDataMemoryBuffer.h>

#include "HVRedaction.h"

#include <HVBase/HVBaseFunctions.h>
#include <HVBase/HVEnumeration.h>
#include <HVBase/HVURL.h>

#include <Foundation/NSDictionary.h>
#include <Foundation/NSException.h>
#include <Foundation/NSNull.h>

#include <bit>

OBJC_REGISTER_CLASS(HVGraphRequest)

namespace {

uint32_t hashOf(const NSObject* object)
{
    return object ? static_cast<uint32_t>(object->hash()) : 0;
}

bool bothNilOrEqual(const NSObject* a, const NSObject* b)
{
    return a == b || (a && b && a->isEqual(b));
}

}

HVGraphRequest::HVGraphRequest(NSString* path, NSDictionary* parameters, NSString* httpMethod, NSString* friendlyName, Class callerClass)
    : m_httpMethod(httpMethod ? httpMethod->copy() : nullptr)
{
    if (!path || !path->length() || !HVIsValidHTTPMethod(httpMethod))
        NSException::raise(NSInvalidArgumentException, "Unable to initialize instance of %@. Method: %@, httpMethod: %@", description().get(), path, httpMethod);
    m_relativePath = path->copy();
    m_parameters = HVDictionaryFilteredByTest(parameters, [](NSObject*, NSObject* value) { return !dyn_cast<NSNull>(value); });
    if (friendlyName || callerClass) {
        Ref<NSMutableDictionary> withNames = m_parameters ? m_parameters->mutableCopy() : NSMutableDictionary::dictionary();
        if (friendlyName)
            withNames->setObject(friendlyName, NSSTR("hv_api_req_friendly_name"));
        if (callerClass)
            withNames->setObject(NSString::stringWithUTF8String(callerClass->name()).get(), NSSTR("hv_api_caller_class"));
        m_parameters = withNames->copy();
    }
    setQueryParameter(NSSTR("0"), NSSTR("pretty"));
    setResponseHandlerFactory(JSONResponseHandlerFactory());
}

HVGraphRequest::~HVGraphRequest() = default;

HVResponseHandlerFactory HVGraphRequest::JSONResponseHandlerFactory()
{
    return [](const Id<HVRequest>& request, NSHTTPURLResponse* response) -> Id<HVResponseHandling> {
        Ref<HVReceivedDataMemoryBuffer> buffer = make<HVReceivedDataMemoryBuffer>();
        return Id<HVResponseHandling>(make<HVJSONResponseHandler>(request, Id<HVReceivedDataBufferProtocol>(buffer), response));
    };
}

void HVGraphRequest::setParameters(NSDictionary* parameters)
{
    m_parameters = parameters ? parameters->copy() : nullptr;
}

void HVGraphRequest::setRelativePath(NSString* path)
{
    m_relativePath = path ? path->copy() : nullptr;
}

void HVGraphRequest::setQueryParameter(NSObject* value, NSString* key)
{
    if (dyn_cast<NSNull>(value))
        return;
    Ref<NSMutableDictionary> parameters = m_parameters ? m_parameters->mutableCopy() : NSMutableDictionary::dictionary();
    parameters->setObject(value, key);
    setParameters(parameters.get());
}

void HVGraphRequest::removeQueryParameterForKey(NSString* key)
{
    if (!m_parameters)
        return;
    Ref<NSMutableDictionary> parameters = m_parameters->mutableCopy();
    parameters->removeObjectForKey(key);
    setParameters(parameters.get());
}

void HVGraphRequest::setIncludeMigrationBundle(bool include)
{
    if (include)
        setQueryParameter(NSSTR("20130409"), NSSTR("migration_bundle"));
    else
        removeQueryParameterForKey(NSSTR("migration_bundle"));
}

bool HVGraphRequest::includeMigrationBundle() const
{
    auto* value = m_parameters ? dyn_cast<NSString>(m_parameters->objectForKey(NSSTR("migration_bundle"))) : nullptr;
    return value && value->isEqualToString(NSSTR("20130409"));
}

int32_t HVGraphRequest::subdomain() const
{
    return m_useZeroRatedHost ? HVHostKindBootstrapGraph : HVHostKindGraph;
}

Ref<NSObject> HVGraphRequest::copyWithZone() const
{
    Ref<HVGraphRequest> copy = make<HVGraphRequest>(m_relativePath.get(), m_parameters.get(), m_httpMethod.get());
    copy->copyMembersFromRequest(this);
    return copy;
}

void HVGraphRequest::copyMembersFromRequest(const HVGraphRequest* source)
{
    setName(source->name());
    setNeedsResultInBatch(source->needsResultInBatch());
    setAccessTokenOverride(source->accessTokenOverride());
    setIncludeAccessToken(source->includeAccessToken());
    setCachePolicy(source->cachePolicy());
    setSentUDPPrimingPacket(source->sentUDPPrimingPacket());
    if (Id<HVRequest> parent = source->parentRequest())
        setParentRequest(parent, parent->needsResultInBatch());
}

bool HVGraphRequest::isEqual(const NSObject* other) const
{
    if (!other)
        return false;
    if (other == this)
        return true;
    auto* request = dyn_cast<HVGraphRequest>(other);
    if (!request)
        return false;
    return bothNilOrEqual(m_relativePath.get(), request->m_relativePath.get()) && bothNilOrEqual(m_httpMethod.get(), request->m_httpMethod.get())
        && bothNilOrEqual(m_parameters.get(), request->m_parameters.get());
}

NSUInteger HVGraphRequest::hash() const
{
    return hashOf(m_relativePath.get()) ^ std::rotl(hashOf(m_httpMethod.get()), 16) ^ std::rotl(hashOf(m_parameters.get()), 10);
}

Ref<NSString> HVGraphRequest::description() const
{
    return NSString::stringWithFormat("%@ method:%@ relativePath:%@", HVNetworkRequest::description().get(), m_httpMethod.get(), m_relativePath.get());
}

Ref<NSString> HVGraphRequest::debugDescription() const
{
    return NSString::stringWithFormat("%@ httpMethod:%@ relativePath:%@ parameters:%@", description().get(), m_httpMethod.get(), m_relativePath.get(),
        HVRedactedValue(m_parameters.get()).get());
}
