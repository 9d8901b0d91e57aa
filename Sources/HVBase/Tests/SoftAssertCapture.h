// SoftAssertCapture.h: a fixture that turns non-fatal assertions on and
// records the messages they hand to the exception handler.
#pragma once

#include <HVBase/HVAssert.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

class SoftAssertCaptureHandler : public NSObject, public HVSoftAssertLogging {
    OBJC_CLASS(SoftAssertCaptureHandler, NSObject, HVSoftAssertLogging)
public:
    bool isAssertLoggingSupported() const override { return true; }
    bool writeSoftAssertFile(const char*, int, NSString* message, NSDictionary*) override
    {
        messages.push_back(message ? message->utf8() : "<nil>");
        return true;
    }

    std::vector<std::string> messages;
};

class SoftAssertCapture : public testing::Test {
protected:
    void SetUp() override
    {
        m_handler = make<SoftAssertCaptureHandler>();
        HVSetCurrentExceptionHandler(m_handler.get());
        HVAssertionsEnabled = true;
    }
    void TearDown() override
    {
        HVAssertionsEnabled = false;
        HVSetCurrentExceptionHandler(nullptr);
    }

    // The messages reported so far, cleared.
    std::vector<std::string> takeAssertions() { return std::exchange(m_handler->messages, {}); }

    Ref<SoftAssertCaptureHandler> m_handler;
};
