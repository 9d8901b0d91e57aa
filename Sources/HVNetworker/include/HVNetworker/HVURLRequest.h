// HVURLRequest.h: a request for a plain URL, sent as a GET of that URL.
#pragma once

#include <HVNetworker/HVNetworkRequest.h>

class HVURLRequest : public HVNetworkRequest, public HVURLRequestProtocol {
    OBJC_CLASS(HVURLRequest, HVNetworkRequest, HVURLRequestProtocol)
public:
    // initWithURL: — a null URL raises a non-fatal assertion.
    explicit HVURLRequest(NSURL* URL);
    ~HVURLRequest() override;

    NSURL* URL() const override { return m_URL.get(); }

    // Same class (or subclass) and equal URLs.
    bool isEqual(const NSObject* other) const override;
    NSUInteger hash() const override;
    // "%@ URL:%@"
    Ref<NSString> debugDescription() const override;

private:
    const Ref<NSURL> m_URL;
};
