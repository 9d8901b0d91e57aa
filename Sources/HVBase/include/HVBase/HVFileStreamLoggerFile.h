// HVFileStreamLoggerFile.h: one file written by HVFileStreamLogger.
// Immutable; any thread.
#pragma once

#include <Foundation/NSDate.h>
#include <Foundation/NSURL.h>

#include <cstdint>

// One written file.
class HVFileStreamLoggerFile : public NSObject {
    OBJC_CLASS(HVFileStreamLoggerFile, NSObject)
public:
    HVFileStreamLoggerFile(NSURL* logPath, uint32_t size, NSDate* logCreationDate);

    NSURL* logPath() const { return m_logPath.get(); }
    uint32_t size() const { return m_size; }
    NSDate* logCreationDate() const { return m_logCreationDate.get(); }

private:
    Ref<NSURL> m_logPath;
    uint32_t m_size;
    Ref<NSDate> m_logCreationDate;
};
