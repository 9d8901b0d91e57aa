// HVResponseProcessor.h: the chain of stages a response body passes: data
// hooks, data validators, the serializer, content validators, content
// hooks, the interpreter (optional), response hooks; error hooks on the
// failure path. One run per body (or per chunk of a streamed body), on the
// thread that calls it (the requester's queue); every run ends in exactly
// one delegate call. The stages come from a configuration given with each
// run; the processor keeps no state between runs.
#pragma once

#include <HVNetworker/HVRequest.h>

#include <HVBase/HVTestable.h>

class HVResponseProcessor;
class HVResponseProcessorConfiguration;
class NSData;
class NSError;
class NSHTTPURLResponse;
class NSOrderedSet;

// The error domain of the validators (data validators code 1, content
// validators code 2) and the key of the processor that ran them.
extern NSString* const HVValidationDomain;
extern NSString* const HVResponseProcessorErrorKey;

// The stages. A stage that takes an error slot may fill it; the run shares
// one slot.
class HVDataHooking {
    OBJC_PROTOCOL(HVDataHooking, NSObjectProtocol)
public:
    virtual ~HVDataHooking() = default;
    // hookResponseProcessor:withData:
    virtual void hookResponseProcessorWithData(HVResponseProcessor* processor, NSData* data) = 0;
};

class HVDataValidating {
    OBJC_PROTOCOL(HVDataValidating, NSObjectProtocol)
public:
    virtual ~HVDataValidating() = default;
    // validateData:responseProcessor:error:
    virtual bool validateData(NSData* data, HVResponseProcessor* processor, Ref<NSError>* error) = 0;
};

class HVDataSerializing {
    OBJC_PROTOCOL(HVDataSerializing, NSObjectProtocol)
public:
    virtual ~HVDataSerializing() = default;
    // serialize:responseProcessor:error: — the content, or nil.
    virtual Ref<NSObject> serialize(NSData* data, HVResponseProcessor* processor, Ref<NSError>* error) = 0;
};

class HVContentValidating {
    OBJC_PROTOCOL(HVContentValidating, NSObjectProtocol)
public:
    virtual ~HVContentValidating() = default;
    // validateContent:responseProcessor:error:
    virtual bool validateContent(NSObject* content, HVResponseProcessor* processor, Ref<NSError>* error) = 0;
};

class HVContentHooking {
    OBJC_PROTOCOL(HVContentHooking, NSObjectProtocol)
public:
    virtual ~HVContentHooking() = default;
    // hookResponseProcessor:withContent:
    virtual void hookResponseProcessorWithContent(HVResponseProcessor* processor, NSObject* content) = 0;
};

class HVContentInterpreting {
    OBJC_PROTOCOL(HVContentInterpreting, NSObjectProtocol)
public:
    virtual ~HVContentInterpreting() = default;
    // interpret:responseProcessor:error: — the response, or nil.
    virtual Ref<NSObject> interpret(NSObject* content, HVResponseProcessor* processor, Ref<NSError>* error) = 0;
};

class HVResponseHooking {
    OBJC_PROTOCOL(HVResponseHooking, NSObjectProtocol)
public:
    virtual ~HVResponseHooking() = default;
    // hookResponseProcessor:withResponse:
    virtual void hookResponseProcessorWithResponse(HVResponseProcessor* processor, NSObject* response) = 0;
};

class HVErrorHooking {
    OBJC_PROTOCOL(HVErrorHooking, NSObjectProtocol)
public:
    virtual ~HVErrorHooking() = default;
    // hookResponseProcessor:withError:
    virtual void hookResponseProcessorWithError(HVResponseProcessor* processor, NSError* error) = 0;
};

class HVResponseProcessorDelegate {
    OBJC_PROTOCOL(HVResponseProcessorDelegate, NSObjectProtocol)
public:
    virtual ~HVResponseProcessorDelegate() = default;
    // responseProcessor:didProcessResponse:
    virtual void responseProcessorDidProcessResponse(HVResponseProcessor* processor, NSObject* response) = 0;
    // responseProcessor:didFailWithError: (the error may be nil: a stage
    // failed without one).
    virtual void responseProcessorDidFailWithError(HVResponseProcessor* processor, NSError* error) = 0;
};

// What a processing handler and a configuration let callers add.
class HVConfigurableResponseProcessing {
    OBJC_PROTOCOL(HVConfigurableResponseProcessing, NSObjectProtocol)
public:
    virtual ~HVConfigurableResponseProcessing() = default;
    virtual void addDataValidator(const Id<HVDataValidating>& validator) = 0;
    virtual void addContentValidator(const Id<HVContentValidating>& validator) = 0;
    virtual void addDataHook(const Id<HVDataHooking>& hook) = 0;
    virtual void addContentHook(const Id<HVContentHooking>& hook) = 0;
    virtual void addResponseHook(const Id<HVResponseHooking>& hook) = 0;
    virtual void addErrorHook(const Id<HVErrorHooking>& hook) = 0;
};

class HVResponseProcessor : public NSObject, public HVTestable {
    OBJC_CLASS(HVResponseProcessor, NSObject, HVTestable)
public:
    // initWithRequest:dataSerializer:contentInterpreter:HTTPURLResponse: —
    // NSInvalidArgumentException "Request cannot be nil.", "Response
    // serializer cannot be nil.", "HTTPURLResponse cannot be nil." (in that
    // order); the interpreter may be nil.
    HVResponseProcessor(const Id<HVRequest>& request, const Id<HVDataSerializing>& dataSerializer, const Id<HVContentInterpreting>& contentInterpreter,
        NSHTTPURLResponse* HTTPURLResponse);
    ~HVResponseProcessor() override;

    // One run; the outcome goes to the delegate.
    void processData(NSData* data, HVResponseProcessorConfiguration* configuration);
    // The failure path: every error hook, then the delegate.
    void _propagateError(NSError* error, NSOrderedSet* errorHooks);

    const Id<HVRequest>& request() const { return m_request; }
    const Id<HVDataSerializing>& dataSerializer() const { return m_dataSerializer; }
    const Id<HVContentInterpreting>& contentInterpreter() const { return m_contentInterpreter; }
    NSHTTPURLResponse* HTTPURLResponse() const { return m_HTTPURLResponse.get(); }
    Id<HVResponseProcessorDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const Id<HVResponseProcessorDelegate>& delegate) { m_delegate = WeakId<HVResponseProcessorDelegate>(delegate); }

    Ref<NSString> description() const override;

private:
    const Id<HVRequest> m_request;
    const Id<HVDataSerializing> m_dataSerializer;
    const Id<HVContentInterpreting> m_contentInterpreter;
    const Ref<NSHTTPURLResponse> m_HTTPURLResponse;
    WeakId<HVResponseProcessorDelegate> m_delegate;
};
