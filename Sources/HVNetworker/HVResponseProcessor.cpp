// HVResponseProcessor.cpp: one run of the stages.
#include <HVNetworker/HVResponseProcessor.h>

#include <HVNetworker/HVResponseProcessorConfiguration.h>

#include <HVBase/NSObject+HVBase.h>

#include <Foundation/NSData.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSError.h>
#include <Foundation/NSException.h>
#include <Foundation/NSOrderedSet.h>
#include <Foundation/NSURLResponse.h>

NSString* const HVValidationDomain = NSString::constantString("HVValidationDomain");
NSString* const HVResponseProcessorErrorKey = NSString::constantString("HVResponseProcessorErrorKey");

OBJC_REGISTER_CLASS(HVResponseProcessor)

HVResponseProcessor::HVResponseProcessor(const Id<HVRequest>& request, const Id<HVDataSerializing>& dataSerializer,
    const Id<HVContentInterpreting>& contentInterpreter, NSHTTPURLResponse* HTTPURLResponse)
    : m_request(request)
    , m_dataSerializer(dataSerializer)
    , m_contentInterpreter(contentInterpreter)
    , m_HTTPURLResponse(HTTPURLResponse)
{
    if (!request)
        NSException::raise(NSInvalidArgumentException, "Request cannot be nil.");
    if (!dataSerializer)
        NSException::raise(NSInvalidArgumentException, "Response serializer cannot be nil.");
    if (!HTTPURLResponse)
        NSException::raise(NSInvalidArgumentException, "HTTPURLResponse cannot be nil.");
}

HVResponseProcessor::~HVResponseProcessor() = default;

void HVResponseProcessor::processData(NSData* data, HVResponseProcessorConfiguration* configuration)
{
    Ref<HVResponseProcessor> protectedThis(this);
    Ref<NSError> error;
    for (NSObject* stage : *configuration->dataHooks()) {
        if (auto* hook = dyn_cast<HVDataHooking>(stage))
            hook->hookResponseProcessorWithData(this, data);
    }
    for (NSObject* stage : *configuration->dataValidators()) {
        auto* validator = dyn_cast<HVDataValidating>(stage);
        if (validator && !validator->validateData(data, this, &error)) {
            _propagateError(error, configuration->errorHooks());
            return;
        }
    }
    Ref<NSObject> content = m_dataSerializer->serialize(data, this, &error);
    if (!content) {
        _propagateError(error, configuration->errorHooks());
        return;
    }
    for (NSObject* stage : *configuration->contentValidators()) {
        auto* validator = dyn_cast<HVContentValidating>(stage);
        if (validator && !validator->validateContent(content, this, &error)) {
            _propagateError(error, configuration->errorHooks());
            return;
        }
    }
    for (NSObject* stage : *configuration->contentHooks()) {
        if (auto* hook = dyn_cast<HVContentHooking>(stage))
            hook->hookResponseProcessorWithContent(this, content);
    }
    Ref<NSObject> response = content;
    if (m_contentInterpreter) {
        response = m_contentInterpreter->interpret(content, this, &error);
        if (!response) {
            _propagateError(error, configuration->errorHooks());
            return;
        }
    }
    for (NSObject* stage : *configuration->responseHooks()) {
        if (auto* hook = dyn_cast<HVResponseHooking>(stage))
            hook->hookResponseProcessorWithResponse(this, response);
    }
    if (Id<HVResponseProcessorDelegate> delegate = this->delegate())
        delegate->responseProcessorDidProcessResponse(this, response);
}

void HVResponseProcessor::_propagateError(NSError* error, NSOrderedSet* errorHooks)
{
    Ref<NSError> failure(error);
    if (errorHooks) {
        for (NSObject* stage : *errorHooks) {
            if (auto* hook = dyn_cast<HVErrorHooking>(stage))
                hook->hookResponseProcessorWithError(this, failure);
        }
    }
    if (Id<HVResponseProcessorDelegate> delegate = this->delegate())
        delegate->responseProcessorDidFailWithError(this, failure);
}

Ref<NSString> HVResponseProcessor::description() const
{
    Ref<NSString> interpreter = m_contentInterpreter ? m_contentInterpreter.object()->description() : Ref<NSString>(NSSTR(""));
    return hv::hv_description(this, NSDictionary::dictionaryWithKeysAndObjects({
        { NSSTR("dataSerializer"), m_dataSerializer.object() },
        { NSSTR("contentInterpreter"), interpreter },
        { NSSTR("request"), m_request.object() },
        { NSSTR("HTTPURLResponse"), m_HTTPURLResponse },
    }));
}
