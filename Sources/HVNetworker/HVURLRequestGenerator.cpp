// HVURLRequestGenerator.cpp
#include <HVNetworker/HVURLRequestGenerator.h>

#include <HVNetworker/HVDNSCache.h>
#include <HVNetworker/HVLocaleMap.h>
#include <HVNetworker/HVRequestDeviceAPIContext.h>
#include <HVNetworker/_HVPOSTBodyGenerator.h>

#include <HVBase/HVAssert.h>
#include <HVBase/HVEnumeration.h>
#include <HVBase/HVQueryString.h>
#include <HVBase/HVTelephonyCache.h>
#include <HVBase/HVTrace.h>
#include <HVBase/HVURL.h>
#include <HVBase/NSString+HVBase.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSData.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSException.h>
#include <Foundation/NSJSONSerialization.h>
#include <Foundation/NSMutableString.h>
#include <Foundation/NSNull.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSURL.h>
#include <Foundation/NSURLRequest.h>
#include <UIKit/UIApplication.h>

OBJC_REGISTER_CLASS(HVURLRequestGenerator)

namespace {

Lock& sharedGeneratorLock()
{
    static Lock* const lock = new Lock;
    return *lock;
}

Ref<HVURLRequestGenerator>& sharedGeneratorSlot() REQUIRES(sharedGeneratorLock())
{
    static Ref<HVURLRequestGenerator>* const slot = new Ref<HVURLRequestGenerator>;
    return *slot;
}

void addTraceComment(NSString* comment, NSDictionary* info)
{
    HVThreadTraceAddEventComment(HVTraceEventTypeComment, comment, info);
}

NSObject* valueOrNull(NSObject* value)
{
    return value ? value : NSNull::null();
}

void setContentLength(NSMutableURLRequest* URLRequest, NSData* body)
{
    URLRequest->setValueForHTTPHeaderField(NSString::stringWithFormat("%d", static_cast<int>(body ? body->length() : 0)).get(), NSSTR("Content-Length"));
}

}

HVURLRequestGenerator::HVURLRequestGenerator(NSString* appSecret, NSString* appVersion)
    : HVURLRequestGenerator(appSecret, appVersion, make<HVRadioTechnologyFetcher>().get())
{
}

HVURLRequestGenerator::HVURLRequestGenerator(NSString* appSecret, NSString* appVersion, HVRadioTechnologyFetcher* fetcher)
    : m_appSecret(appSecret ? appSecret->copy() : nullptr)
    , m_appVersion(appVersion ? appVersion->copy() : nullptr)
{
    Locker locker { m_fetcherLock };
    m_fetcher = fetcher;
}

HVURLRequestGenerator::~HVURLRequestGenerator() = default;

Ref<HVURLRequestGenerator> HVURLRequestGenerator::sharedURLRequestGenerator()
{
    Locker locker(sharedGeneratorLock());
    return sharedGeneratorSlot();
}

void HVURLRequestGenerator::setURLRequestGenerator(HVURLRequestGenerator* generator)
{
    Ref<HVURLRequestGenerator> previous;
    Locker locker(sharedGeneratorLock());
    previous = std::exchange(sharedGeneratorSlot(), Ref<HVURLRequestGenerator>(generator));
}

Ref<HVRadioTechnologyFetcher> HVURLRequestGenerator::fetcher() const
{
    Locker locker { m_fetcherLock };
    return m_fetcher;
}

void HVURLRequestGenerator::setFetcher(HVRadioTechnologyFetcher* fetcher)
{
    Locker locker { m_fetcherLock };
    m_fetcher = fetcher;
}

Ref<NSString> HVURLRequestGenerator::description() const
{
    return NSString::stringWithFormat("<%s: %p; appVersion = %@>", getClass()->name(), this, m_appVersion.get());
}

Ref<NSMutableURLRequest> HVURLRequestGenerator::URLRequestForRequest(const Id<HVRequest>& request, NSString* connectionType, bool)
{
    return URLRequestForRequest(request, connectionType, false, false, NSDictionary::dictionary().get());
}

Ref<NSMutableURLRequest> HVURLRequestGenerator::URLRequestForRequest(const Id<HVRequest>& request, NSString* connectionType, bool allowDNSCache,
    bool skipCookies, NSDictionary* defaultParameters)
{
    Ref<NSMutableURLRequest> URLRequest;
    if (auto generation = Id<HVURLRequestGeneration>(request.object())) {
        Ref<NSString> secret = appSecret();
        URLRequest = HVURLRequestGenerateURLRequest(generation, defaultParameters, secret.get(), m_appVersion.get(), allowDNSCache, skipCookies);
    } else if (auto batch = Id<HVURLRequestBatchGeneration>(request.object())) {
        URLRequest = HVURLRequestGenerateBatchURLRequest(batch, defaultParameters, m_appVersion.get(), batch->flush(), allowDNSCache, batch->rollbackOnFailure());
    } else if (auto plain = Id<HVURLRequestProtocol>(request.object())) {
        URLRequest = NSMutableURLRequest::requestWithURL(plain->URL());
        if (URLRequest) {
            addTraceComment(NSSTR("http_params"), NSDictionary::dictionaryWithKeysAndObjects({
                { NSSTR("host"), valueOrNull(plain->URL() ? plain->URL()->host().get() : nullptr) },
                { NSSTR("path"), valueOrNull(plain->URL() ? plain->URL()->relativePath().get() : nullptr) },
            }).get());
        }
    }
    if (!URLRequest)
        return nullptr;

    if (connectionType) {
        Ref<HVRadioTechnologyFetcher> radioFetcher = fetcher();
        Ref<NSString> radio = radioFetcher ? radioFetcher->radioTechnology() : nullptr;
        if (radio && radio->length()) {
            URLRequest->setValueForHTTPHeaderField(NSString::stringWithFormat("%@.%@", connectionType, radio.get()).get(), NSSTR("X-HV-Connection-Type"));
            addTraceComment(NSSTR("connection"), NSDictionary::dictionaryWithKeysAndObjects({ { NSSTR("type"), connectionType }, { NSSTR("radio"), radio.get() } }).get());
        } else {
            URLRequest->setValueForHTTPHeaderField(connectionType, NSSTR("X-HV-Connection-Type"));
            addTraceComment(NSSTR("connection"), NSDictionary::dictionaryWithObject(connectionType, NSSTR("type")).get());
        }
    }
    if (NSString* UUID = request->requestUUID(); UUID && UUID->length())
        URLRequest->setValueForHTTPHeaderField(UUID, NSSTR("X-HV-Request-UUID"));
    if (UIApplication* application = UIApplication::sharedApplication(); application && application->applicationState() == UIApplicationStateBackground)
        URLRequest->setValueForHTTPHeaderField(NSSTR("1"), NSSTR("X-HV-Background-State"));
    URLRequest->setCachePolicy(request->cachePolicy());
    return URLRequest;
}

Ref<NSMutableURLRequest> HVURLRequestGenerateURLRequest(const Id<HVURLRequestGeneration>& request, NSDictionary* defaultParameters, NSString* appSecret,
    NSString* appVersion, bool allowDNSCache, bool skipCookies)
{
    Ref<NSMutableDictionary> parameters = request->parameters() ? request->parameters()->mutableCopy() : NSMutableDictionary::dictionary();
    if (defaultParameters)
        parameters->addEntriesFromDictionary(defaultParameters);
    parameters->setObject(NSSTR("json"), NSSTR("format"));
    parameters->setObject(NSSTR("ios"), NSSTR("sdk"));
    parameters->setObject(NSSTR("3"), NSSTR("sdk_version"));
    parameters->setObject(valueOrNull(appVersion), NSSTR("app_version"));
    parameters->setObject(HVLocaleMap::sharedMap()->preferredHVLocale().get(), NSSTR("locale"));
    if (auto signable = Id<HVSignableRequest>(request.object()); signable && signable->isSignedRequest()) {
        parameters->setObject(valueOrNull(signable->method()), NSSTR("method"));
        Ref<NSString> signature = HVURLRequestSignature(parameters.get(), appSecret);
        HVAssert(signature);
        if (signature)
            parameters->setObject(signature.get(), NSSTR("sig"));
    }
    Ref<NSString> path = NSString::stringWithFormat("/%@", request->relativePath());
    NSString* method = request->httpMethod();
    bool isPOST = method && method->isEqualToString(NSSTR("POST"));

    Ref<NSString> hostForHeader;
    Ref<NSString> host = HVURLRequestResolveHost(request->subdomain(), allowDNSCache, &hostForHeader);
    addTraceComment(NSSTR("http_params"), NSDictionary::dictionaryWithKeysAndObjects({
        { NSSTR("host"), valueOrNull(host.get()) },
        { NSSTR("path"), valueOrNull(request->relativePath()) },
    }).get());
    Ref<NSURL> URL = HVURLWithHost(host.get(), isPOST ? nullptr : parameters.get(), path.get());
    if (!URL)
        return nullptr;
    Ref<NSMutableURLRequest> URLRequest = NSMutableURLRequest::requestWithURL(URL.get(), NSURLRequestReloadIgnoringLocalCacheData, 0);
    if (hostForHeader)
        URLRequest->setValueForHTTPHeaderField(hostForHeader.get(), NSSTR("Host"));
    URLRequest->setHTTPShouldHandleCookies(!skipCookies);
    URLRequest->setHTTPMethod(method);
    if (isPOST) {
        Ref<NSData> body = HVGeneratePOSTBody(parameters.get(), URLRequest.get(), Id<HVRequest>(request.object()));
        URLRequest->setHTTPBody(body.get());
        setContentLength(URLRequest.get(), body.get());
    }
    return URLRequest;
}

Ref<NSString> HVURLRequestSignature(NSDictionary* parameters, NSString* appSecret)
{
    Ref<NSArray> keys = parameters->allKeys()->sortedArrayUsingComparator([](NSObject* a, NSObject* b) {
        auto* first = dyn_cast<NSString>(a);
        auto* second = dyn_cast<NSString>(b);
        if (!first || !second)
            return NSOrderedSame;
        return first->caseInsensitiveCompare(second);
    });
    Ref<NSMutableString> text = NSMutableString::string();
    for (NSUInteger i = 0; i < keys->count(); ++i) {
        NSObject* key = keys->objectAtIndex(i);
        if (auto* value = dyn_cast<NSString>(parameters->objectForKey(key)))
            text->appendFormat("%@=%@", key, value);
    }
    if (appSecret)
        text->appendString(appSecret);
    return hv::md5HexDigest(text.get());
}

Ref<NSString> HVURLRequestResolveHost(int32_t hostKind, bool allowDNSCache, Ref<NSString>* hostForHeader)
{
    Ref<NSString> name = HVHostForHostKind(static_cast<HVHostKind>(hostKind));
    if (allowDNSCache && name) {
        if (Ref<HVDNSCacheHost> cached = HVDNSCache::sharedCache()->cachedHostForNamedHost(name.get())) {
            Ref<NSString> address = cached->type() == HVDNSCacheHostTypeIPv6 ? NSString::stringWithFormat("[%@]", cached->address()) : Ref<NSString>(cached->address());
            // A name with a port ("host:8443") keeps it.
            std::string text = name->utf8();
            if (size_t colon = text.rfind(':'); colon != std::string::npos && text.find(':') == colon)
                address = NSString::stringWithFormat("%@%s", address.get(), text.substr(colon).c_str());
            if (hostForHeader)
                *hostForHeader = name;
            return address;
        }
    }
    if (hostForHeader)
        *hostForHeader = nullptr;
    return name;
}

Ref<NSMutableURLRequest> HVURLRequestGenerateBatchURLRequest(const Id<HVURLRequestBatchGeneration>& batch, NSDictionary* defaultParameters,
    NSString* appVersion, bool flush, bool allowDNSCache, bool rollbackOnFailure)
{
    Ref<NSArray> requests = batch->requests();
    HVAssert(requests && requests->count());
    if (!requests || !requests->count())
        return nullptr;
    Id<HVURLRequestGeneration> first(requests->objectAtIndex(0));
    Ref<NSString> hostForHeader;
    Ref<NSString> host = HVURLRequestResolveHost(first ? first->subdomain() : HVHostKindGraph, allowDNSCache, &hostForHeader);
    addTraceComment(NSSTR("http_params"), NSDictionary::dictionaryWithKeysAndObjects({
        { NSSTR("host"), valueOrNull(host.get()) },
        { NSSTR("batch"), NSNumber::numberWithBool(true).get() },
    }).get());
    Ref<NSURL> URL = HVURLWithHost(host.get(), nullptr, nullptr);
    if (!URL)
        return nullptr;
    Ref<NSMutableURLRequest> URLRequest = NSMutableURLRequest::requestWithURL(URL.get(), NSURLRequestReloadIgnoringLocalCacheData, 0);
    URLRequest->setHTTPMethod(NSSTR("POST"));
    if (hostForHeader)
        URLRequest->setValueForHTTPHeaderField(hostForHeader.get(), NSSTR("Host"));

    Ref<NSDictionary> parameters = defaultParameters ? Ref<NSDictionary>(defaultParameters) : NSDictionary::dictionary();
    if (Ref<HVRequestDeviceAPIContext> context = batch->deviceAPIContext()) {
        Ref<NSDictionary> contextParameters = context->requestParameters();
        Ref<NSMutableDictionary> merged = contextParameters ? contextParameters->mutableCopy() : NSMutableDictionary::dictionary();
        merged->addEntriesFromDictionary(parameters.get());
        parameters = merged;
    }
    Ref<NSDictionary> bodyParameters = HVBatchRequestBodyParameters(requests.get(), parameters.get(), appVersion,
        HVLocaleMap::sharedMap()->preferredHVLocale().get(), flush, rollbackOnFailure);
    Ref<NSData> body = HVGeneratePOSTBody(bodyParameters.get(), URLRequest.get(), Id<HVRequest>(batch.object()));
    URLRequest->setHTTPBody(body.get());
    setContentLength(URLRequest.get(), body.get());
    return URLRequest;
}

Ref<NSDictionary> HVBatchRequestBodyParameters(NSArray* requests, NSDictionary* parameters, NSString* appVersion, NSString* locale, bool flush,
    bool rollbackOnFailure)
{
    Ref<NSMutableDictionary> body = parameters ? parameters->mutableCopy() : NSMutableDictionary::dictionary();
    if (flush)
        body->setObject(NSSTR("1"), NSSTR("flush"));
    if (rollbackOnFailure)
        body->setObject(NSSTR("true"), NSSTR("rollback_on_failure"));
    body->setObject(valueOrNull(locale), NSSTR("locale"));
    body->setObject(valueOrNull(appVersion), NSSTR("app_version"));
    Ref<NSMutableArray> items = NSMutableArray::array();
    for (NSUInteger i = 0; requests && i < requests->count(); ++i) {
        Id<HVURLRequestGeneration> request(requests->objectAtIndex(i));
        if (!request)
            continue;
        Ref<NSDictionary> files;
        Ref<NSDictionary> item = HVBatchRequestItem(request, &files);
        if (files)
            body->addEntriesFromDictionary(files.get());
        items->addObject(item.get());
    }
    Ref<NSData> JSON = NSJSONSerialization::dataWithJSONObject(items.get(), NSJSONWritingOptions(0), nullptr);
    body->setObject(JSON ? NSString::stringWithUTF8String(JSON->view()).get() : NSSTR("[]"), NSSTR("batch"));
    return body;
}

Ref<NSDictionary> HVBatchRequestItem(const Id<HVURLRequestGeneration>& request, Ref<NSDictionary>* files)
{
    Ref<NSMutableDictionary> item = NSMutableDictionary::dictionary();
    NSString* method = request->httpMethod();
    item->setObject(valueOrNull(method), NSSTR("method"));
    Ref<NSMutableDictionary> textParameters = NSMutableDictionary::dictionary();
    Ref<NSMutableDictionary> fileValues = NSMutableDictionary::dictionary();
    Ref<NSMutableArray> fileKeys = NSMutableArray::array();
    if (NSDictionary* parameters = request->parameters()) {
        parameters->enumerateKeysAndObjectsUsingBlock([&](NSObject* key, NSObject* value, bool*) {
            if (dyn_cast<NSString>(value)) {
                textParameters->setObject(value, key);
            } else if (auto* array = dyn_cast<NSArray>(value)) {
                for (NSUInteger i = 0; i < array->count(); ++i)
                    HVAssert(dyn_cast<NSString>(array->objectAtIndex(i)));
                textParameters->setObject(value, key);
            } else {
                fileValues->setObject(value, key);
                fileKeys->addObject(key);
            }
        });
    }
    if (fileKeys->count())
        item->setObject(fileKeys->componentsJoinedByString(NSSTR(",")).get(), NSSTR("attached_files"));
    Ref<NSString> query = textParameters->count() ? HVURLQueryStringFromDictionary(textParameters.get()) : nullptr;
    NSString* relativePath = request->relativePath();
    if (!relativePath)
        NSException::raise(NSInvalidArgumentException, "Request: %@ has no relative path", request.object());
    bool isPOST = method && method->isEqualToString(NSSTR("POST"));
    if (isPOST || !query)
        item->setObject(relativePath, NSSTR("relative_url"));
    else
        item->setObject(NSString::stringWithFormat("%@?%@", relativePath, query.get()).get(), NSSTR("relative_url"));
    if (NSString* name = request->name()) {
        HVAssert(name->length());
        item->setObject(name, NSSTR("name"));
    }
    if (Id<HVRequest> parent = request->parentRequest(); parent && parent->name())
        item->setObject(parent->name(), NSSTR("depends_on"));
    if (NSString* expression = request->continueIfTruthy())
        item->setObject(expression, NSSTR("continue_if_truthy"));
    if (request->needsResultInBatch())
        item->setObject(NSNumber::numberWithBool(false).get(), NSSTR("omit_response_on_success"));
    if (isPOST && query)
        item->setObject(query.get(), NSSTR("body"));
    if (files)
        *files = fileValues->count() ? Ref<NSDictionary>(fileValues) : nullptr;
    return item;
}
