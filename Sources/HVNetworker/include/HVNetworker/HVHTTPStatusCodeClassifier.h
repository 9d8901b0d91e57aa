// HVHTTPStatusCodeClassifier.h: success statuses (200 to 299) and error
// statuses (every other, 1xx and 3xx included).
#pragma once

#include <HVBase/HVTestable.h>

#include <Foundation/NSString.h>
#include <ObjC/Id.h>

class NSHTTPURLResponse;

class HVHTTPStatusCodeClassifierDelegate {
    OBJC_PROTOCOL(HVHTTPStatusCodeClassifierDelegate, NSObjectProtocol)
public:
    virtual ~HVHTTPStatusCodeClassifierDelegate() = default;
    virtual void HTTPStatusCodeSuccess(NSInteger statusCode) = 0;
    virtual void HTTPStatusCodeError(NSInteger statusCode) = 0;
};

class HVHTTPStatusCodeClassifier : public NSObject, public HVTestable {
    OBJC_CLASS(HVHTTPStatusCodeClassifier, NSObject, HVTestable)
public:
    // initWithHTTPURLResponse: — NSInvalidArgumentException "HTTPURLResponse
    // cannot be  nil".
    explicit HVHTTPStatusCodeClassifier(NSHTTPURLResponse* response);
    ~HVHTTPStatusCodeClassifier() override;

    static bool isHTTPError(NSHTTPURLResponse* response);
    // Tells the delegate which kind the status is.
    void classifyStatusCode();

    NSHTTPURLResponse* HTTPURLResponse() const { return m_HTTPURLResponse.get(); }
    Id<HVHTTPStatusCodeClassifierDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const Id<HVHTTPStatusCodeClassifierDelegate>& delegate) { m_delegate = WeakId<HVHTTPStatusCodeClassifierDelegate>(delegate); }

private:
    Ref<NSHTTPURLResponse> m_HTTPURLResponse;
    WeakId<HVHTTPStatusCodeClassifierDelegate> m_delegate;
};
