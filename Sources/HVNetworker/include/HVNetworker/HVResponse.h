// HVResponse.h: one result as a value: the request it answers, the
// response's headers and the content (nil, a parsed value, or an error).
#pragma once

#include <HVNetworker/HVRequest.h>

#include <HVBase/HVTestable.h>

class HVResponse : public NSObject, public HVTestable {
    OBJC_CLASS(HVResponse, NSObject, HVTestable)
public:
    // initWithRequest:headers:content: — NSInvalidArgumentException "request
    // cannot be nil." then "headers cannot be nil."; the headers are copied.
    HVResponse(const Id<HVRequest>& request, NSDictionary* headers, NSObject* content);
    ~HVResponse() override;

    const Id<HVRequest>& request() const { return m_request; }
    void setRequest(const Id<HVRequest>& request) { m_request = request; }
    NSDictionary* headers() const { return m_headers.get(); }
    void setHeaders(NSDictionary* headers);
    NSObject* content() const { return m_content.get(); }
    void setContent(NSObject* content) { m_content = content; }

    Ref<NSString> description() const override;

private:
    Id<HVRequest> m_request;
    Ref<NSDictionary> m_headers;
    Ref<NSObject> m_content;
};
