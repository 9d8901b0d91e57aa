#include <HVBase/HVFileStreamLogger.h>

#include <HVBase/HVAssert.h>
#include <HVBase/HVBugReportData.h>
#include <HVBase/HVDirectories.h>

#include <Foundation/NSFileManager.h>

#include <string>

OBJC_REGISTER_CLASS(HVFileStreamLogger)

HVFileStreamLogger::HVFileStreamLogger(NSString* module)
{
    // The directory is emptied recursively, so the module must name one
    // entry of the caches directory and nothing above or beside it.
    std::string name = module ? module->utf8() : std::string();
    bool usable = !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
    HVAssertWithConditionText(usable, "(module.length > 0)", "You need to provide a non empty module to use as folder name for the log files.");
    m_fileManager = make<NSFileManager>();
    if (usable) {
        m_path = HVCachesDirectoryURL()->URLByAppendingPathComponent(module, true);
        Ref<NSString> directory = m_path->path();
        m_fileManager->removeItemAtPath(directory.get(), nullptr);
        m_fileManager->createDirectoryAtPath(directory.get(), true, nullptr, nullptr);
    }
    Ref<NSString> label = NSString::stringWithFormat("%@.file_stream_logger.background", module);
    m_queue = dispatch_queue_create(label->utf8().c_str(), DISPATCH_QUEUE_SERIAL);
    dispatch_set_target_queue(m_queue.get(), dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_LOW, 0).get());
    // Bug reports attach the recent history.
    if (m_path)
        HVBugReportData::sharedBugReportData()->addAttachmentsPath(m_path->path().get());
    if (module)
        m_module = NSString::stringWithString(module);
}

void HVFileStreamLogger::logData(NSData* data)
{
    if (!m_path || !data)
        return;
    Ref<HVFileStreamLogger> strongSelf(this);
    Ref<NSData> blob = NSData::dataWithData(data);
    dispatch_async(m_queue.get(), [strongSelf, blob] {
        HVFileStreamLogger* self = strongSelf.get();
        self->_cleanupLogs();
        uint32_t index = self->m_index++;
        Ref<NSURL> url = self->_URLPathForIndex(index);
        if (!blob->writeToFile(url->path().get(), true)) {
            --self->m_index;
            return;
        }
        auto file = make<HVFileStreamLoggerFile>(url.get(), uint32_t(blob->length()), self->_timestamp().get());
        Locker locker { self->m_lock };
        self->m_files.push_back(std::move(file));
    });
}

void HVFileStreamLogger::cleanupAndWait()
{
    Ref<HVFileStreamLogger> strongSelf(this);
    dispatch_sync(m_queue.get(), [strongSelf] { strongSelf->_cleanupLogs(); });
}

void HVFileStreamLogger::setLogsTTL(NSTimeInterval logsTTL)
{
    m_logsTTL = logsTTL;
    cleanupAndWait();
}

void HVFileStreamLogger::setLogsBytesLimit(uint32_t logsBytesLimit)
{
    m_logsBytesLimit = logsBytesLimit;
    cleanupAndWait();
}

void HVFileStreamLogger::setLogsCountLimit(uint32_t logsCountLimit)
{
    m_logsCountLimit = logsCountLimit;
    cleanupAndWait();
}

Ref<NSDate> HVFileStreamLogger::overrideTimestamp() const
{
    Locker locker { m_lock };
    return m_overrideTimestamp;
}

void HVFileStreamLogger::setOverrideTimestamp(NSDate* timestamp)
{
    Ref<NSDate> value(timestamp);
    Locker locker { m_lock };
    m_overrideTimestamp = std::move(value);
}

NSUInteger HVFileStreamLogger::logFileCount() const
{
    Locker locker { m_lock };
    return NSUInteger(m_files.size());
}

Ref<NSString> HVFileStreamLogger::_fileNameForIndex(uint32_t index) const
{
    return NSString::stringWithFormat("%@%u.log", m_module.get(), index);
}

Ref<NSURL> HVFileStreamLogger::_URLPathForIndex(uint32_t index) const
{
    if (!m_path)
        return nullptr;
    return m_path->URLByAppendingPathComponent(_fileNameForIndex(index).get(), false);
}

Ref<NSDate> HVFileStreamLogger::_timestamp() const
{
    Ref<NSDate> timestamp = overrideTimestamp();
    return timestamp ? timestamp : NSDate::date();
}

void HVFileStreamLogger::_cleanupLogs()
{
    std::vector<Ref<HVFileStreamLoggerFile>> files;
    {
        Locker locker { m_lock };
        files = m_files;
    }
    uint64_t total = 0;
    for (auto& file : files)
        total += file->size();
    Ref<NSDate> now = _timestamp();
    NSTimeInterval ttl = logsTTL();
    uint32_t countLimit = logsCountLimit();
    uint32_t bytesLimit = logsBytesLimit();
    size_t removed = 0;
    for (auto& file : files) {
        bool fresh = file->logCreationDate()->timeIntervalSinceDate(now.get()) + ttl > 0;
        if (fresh && files.size() - removed < countLimit && total < bytesLimit)
            break;
        m_fileManager->removeItemAtPath(file->logPath()->path().get(), nullptr);
        total -= file->size();
        ++removed;
    }
    if (!removed)
        return;
    Locker locker { m_lock };
    m_files.erase(m_files.begin(), m_files.begin() + ptrdiff_t(removed));
}
