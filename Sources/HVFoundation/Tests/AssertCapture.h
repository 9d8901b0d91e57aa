// AssertCapture.h: a fixture that turns non-fatal assertions on and records
// the messages they hand to the exception handler.
#pragma once

#include <HVBase/HVAssert.h>

#include <ObjC/Lock.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

class HVFoundationAssertRecorder : public NSObject, public HVSoftAssertLogging {
    OBJC_CLASS(HVFoundationAssertRecorder, NSObject, HVSoftAssertLogging)
public:
    bool isAssertLoggingSupported() const override { return true; }
    bool writeSoftAssertFile(const char*, int, NSString* message, NSDictionary*) override
    {
        Locker locker { m_lock };
        m_messages.push_back(message ? message->utf8() : "<nil>");
        return true;
    }
    std::vector<std::string> take()
    {
        Locker locker { m_lock };
        return std::exchange(m_messages, {});
    }

private:
    Lock m_lock;
    std::vector<std::string> m_messages GUARDED_BY(m_lock);
};

class AssertCapture : public testing::Test {
protected:
    void SetUp() override
    {
        m_recorder = make<HVFoundationAssertRecorder>();
        HVSetCurrentExceptionHandler(m_recorder.get());
        HVAssertionsEnabled = true;
    }
    void TearDown() override
    {
        HVAssertionsEnabled = false;
        HVSetCurrentExceptionHandler(nullptr);
    }

    // The messages reported since the last call, without the
    // "*** Assertion failure: " prefix.
    std::vector<std::string> takeAssertions()
    {
        std::vector<std::string> messages = m_recorder->take();
        static const std::string prefix = "*** Assertion failure: ";
        for (std::string& message : messages) {
            if (message.starts_with(prefix))
                message.erase(0, prefix.size());
        }
        return messages;
    }

    Ref<HVFoundationAssertRecorder> m_recorder;
};
