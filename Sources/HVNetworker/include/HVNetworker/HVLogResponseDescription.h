// HVLogResponseDescription.h: a response and its content as the text of a
// debug file: "%@\n%@" of their descriptions.
#pragma once

#include <Foundation/NSString.h>

class NSHTTPURLResponse;

class HVLogResponseDescription : public NSObject {
    OBJC_CLASS(HVLogResponseDescription, NSObject)
public:
    HVLogResponseDescription(NSHTTPURLResponse* response, NSObject* content);
    ~HVLogResponseDescription() override;

    NSHTTPURLResponse* response() const { return m_response.get(); }
    void setResponse(NSHTTPURLResponse* response);
    NSObject* content() const { return m_content.get(); }
    void setContent(NSObject* content) { m_content = content; }

    Ref<NSString> formattedResponseAndContent() const;

private:
    Ref<NSHTTPURLResponse> m_response;
    Ref<NSObject> m_content;
};
