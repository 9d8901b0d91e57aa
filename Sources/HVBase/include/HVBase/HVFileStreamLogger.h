// HVFileStreamLogger.h: a short history of data blobs for one module, one
// numbered file per blob in the module's own directory under the caches
// directory; the oldest files go once they are too old, too many or too
// large together. logData may be called from any thread; writing and
// clean-up run on the logger's serial low-priority queue.
#pragma once

#include <HVBase/HVFileStreamLoggerFile.h>
#include <HVBase/Mutex.h>

#include <Foundation/NSData.h>
#include <Foundation/NSDate.h>
#include <Foundation/NSURL.h>
#include <dispatch/queue.h>

#include <atomic>
#include <cstdint>
#include <vector>

class NSFileManager;

class HVFileStreamLogger : public NSObject {
    OBJC_CLASS(HVFileStreamLogger, NSObject)
public:
    // initWithModule:. Empties (or makes) the module's directory. A nil or
    // empty module is a programming error (non-fatal assertion): the logger
    // then has no directory, touches no files and drops every blob.
    explicit HVFileStreamLogger(NSString* module);

    // Writes the data to the next numbered file, asynchronously.
    void logData(NSData* data);

    // The setters run the clean-up on the queue and wait for it.
    NSTimeInterval logsTTL() const { return m_logsTTL.load(); }
    void setLogsTTL(NSTimeInterval logsTTL);
    uint32_t logsBytesLimit() const { return m_logsBytesLimit.load(); }
    void setLogsBytesLimit(uint32_t logsBytesLimit);
    uint32_t logsCountLimit() const { return m_logsCountLimit.load(); }
    void setLogsCountLimit(uint32_t logsCountLimit);

    NSString* module() const { return m_module.get(); }
    dispatch_queue_s* queue() const { return m_queue.get(); }
    // Used instead of the current date when set.
    Ref<NSDate> overrideTimestamp() const EXCLUDES(m_lock);
    void setOverrideTimestamp(NSDate* timestamp) EXCLUDES(m_lock);

    NSUInteger logFileCount() const EXCLUDES(m_lock);
    NSURL* logDirectoryPath() const { return m_path.get(); }

    Ref<NSString> _fileNameForIndex(uint32_t index) const;
    Ref<NSURL> _URLPathForIndex(uint32_t index) const;
    Ref<NSDate> _timestamp() const;
    // On the queue only.
    void _cleanupLogs();

private:
    void cleanupAndWait();

    dispatch_queue_t m_queue;
    uint32_t m_index = 0;
    Ref<NSFileManager> m_fileManager;
    mutable Mutex m_lock;
    std::vector<Ref<HVFileStreamLoggerFile>> m_files GUARDED_BY(m_lock); // oldest first
    Ref<NSURL> m_path;
    std::atomic<uint32_t> m_logsBytesLimit { 524288 };
    std::atomic<uint32_t> m_logsCountLimit { 20 };
    Ref<NSString> m_module;
    Ref<NSDate> m_overrideTimestamp GUARDED_BY(m_lock);
    std::atomic<NSTimeInterval> m_logsTTL { 600 };
};
