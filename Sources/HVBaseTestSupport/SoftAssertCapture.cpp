// SoftAssertCapture.cpp: the recorder and the scoped capture.
#include <HVBaseTestSupport/SoftAssertCapture.h>

#include <string_view>
#include <utility>

OBJC_REGISTER_CLASS(SoftAssertRecorder)

bool SoftAssertRecorder::isAssertLoggingSupported() const
{
    Locker locker { m_lock };
    return m_isSupported;
}

bool SoftAssertRecorder::writeSoftAssertFile(const char* sourcePath, int line, NSString* message, NSDictionary* extra)
{
    Record record { sourcePath ? sourcePath : "", line, message ? message->utf8() : "<nil>", extra };
    Locker locker { m_lock };
    m_records.push_back(std::move(record));
    return m_writeResult;
}

void SoftAssertRecorder::setAssertLoggingSupported(bool supported)
{
    Locker locker { m_lock };
    m_isSupported = supported;
}

void SoftAssertRecorder::setWriteResult(bool result)
{
    Locker locker { m_lock };
    m_writeResult = result;
}

std::vector<SoftAssertRecorder::Record> SoftAssertRecorder::takeRecords()
{
    Locker locker { m_lock };
    return std::exchange(m_records, {});
}

std::vector<std::string> SoftAssertRecorder::takeMessages()
{
    std::vector<std::string> messages;
    for (Record& record : takeRecords())
        messages.push_back(std::move(record.message));
    return messages;
}

ScopedSoftAssertCapture::ScopedSoftAssertCapture()
    : m_recorder(make<SoftAssertRecorder>())
    , m_previousHandler(HVCurrentExceptionHandler())
    , m_previousAssertionsEnabled(HVAssertionsEnabled.load())
{
    HVSetCurrentExceptionHandler(m_recorder.get());
    HVAssertionsEnabled = true;
}

ScopedSoftAssertCapture::~ScopedSoftAssertCapture()
{
    HVAssertionsEnabled = m_previousAssertionsEnabled;
    HVSetCurrentExceptionHandler(m_previousHandler);
}

std::vector<std::string> ScopedSoftAssertCapture::takeAssertionReasons()
{
    static constexpr std::string_view prefix = "*** Assertion failure: ";
    std::vector<std::string> messages = takeAssertions();
    for (std::string& message : messages) {
        if (message.starts_with(prefix))
            message.erase(0, prefix.size());
    }
    return messages;
}
