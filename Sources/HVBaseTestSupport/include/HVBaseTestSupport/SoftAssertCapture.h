// SoftAssertCapture.h: recording the non-fatal assertions of a test.
//
//   using HVSessionTest = SoftAssertCapture;        // a fixture
//   TEST_F(HVSessionTest, ReportsAMissingSession)
//   {
//       NSObject* session = nullptr;
//       HVAssert(session);
//       EXPECT_EQ(takeAssertions(), (std::vector<std::string> { "*** Assertion failure: (session)" }));
//   }
//
//   ScopedSoftAssertCapture capture;                // inside one test body
//   HVAssert(session);
//   EXPECT_EQ(capture.takeAssertionReasons(), (std::vector<std::string> { "(session)" }));
//
// While a capture lives, non-fatal assertions are on and a recorder is the
// installed exception handler; both go back to what they were when it ends.
// Assertions may come from any thread.
#pragma once

#include <HVBase/HVAssert.h>

#include <Foundation/NSDictionary.h>
#include <ObjC/Lock.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

// The exception handler of a capture: keeps each soft-assert record handed
// to it.
class SoftAssertRecorder : public NSObject, public HVSoftAssertLogging {
    OBJC_CLASS(SoftAssertRecorder, NSObject, HVSoftAssertLogging)
public:
    struct Record {
        std::string sourcePath;
        int line;
        std::string message; // "<nil>" for a nil message
        Ref<NSDictionary> extra;
    };

    bool isAssertLoggingSupported() const override EXCLUDES(m_lock);
    bool writeSoftAssertFile(const char* sourcePath, int line, NSString* message, NSDictionary* extra) override EXCLUDES(m_lock);

    // What the recorder answers as a handler: YES to both by default. A
    // recorder that does not support logging is handed no records.
    void setAssertLoggingSupported(bool supported) EXCLUDES(m_lock);
    void setWriteResult(bool result) EXCLUDES(m_lock);

    // The records (or their messages) handed over since the last take.
    std::vector<Record> takeRecords() EXCLUDES(m_lock);
    std::vector<std::string> takeMessages() EXCLUDES(m_lock);

private:
    mutable Lock m_lock;
    std::vector<Record> m_records GUARDED_BY(m_lock);
    bool m_isSupported GUARDED_BY(m_lock) { true };
    bool m_writeResult GUARDED_BY(m_lock) { true };
};

class ScopedSoftAssertCapture {
public:
    ScopedSoftAssertCapture();
    ~ScopedSoftAssertCapture();
    ScopedSoftAssertCapture(const ScopedSoftAssertCapture&) = delete;
    ScopedSoftAssertCapture& operator=(const ScopedSoftAssertCapture&) = delete;

    SoftAssertRecorder& recorder() const { return *m_recorder; }
    // The messages reported since the last take, as handed to the handler
    // ("*** Assertion failure: ...").
    std::vector<std::string> takeAssertions() { return m_recorder->takeMessages(); }
    // The same without the "*** Assertion failure: " prefix.
    std::vector<std::string> takeAssertionReasons();

private:
    const Ref<SoftAssertRecorder> m_recorder;
    const Id<HVSoftAssertLogging> m_previousHandler;
    const bool m_previousAssertionsEnabled;
};

// The fixture form: a capture from SetUp to TearDown.
class SoftAssertCapture : public testing::Test {
protected:
    void SetUp() override { m_capture.emplace(); }
    void TearDown() override { m_capture.reset(); }

    SoftAssertRecorder& recorder() const { return m_capture->recorder(); }
    std::vector<std::string> takeAssertions() { return m_capture->takeAssertions(); }
    std::vector<std::string> takeAssertionReasons() { return m_capture->takeAssertionReasons(); }

private:
    std::optional<ScopedSoftAssertCapture> m_capture;
};
