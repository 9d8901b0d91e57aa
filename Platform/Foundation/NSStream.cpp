// NSStream.cpp: the stream base and the input streams over data and files.
#include <Foundation/NSStream.h>

#include <Foundation/NSData.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSError.h>
#include <Foundation/NSRunLoop.h>
#include <Foundation/NSURL.h>
#include <CoreFoundation/CFRunLoop.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

OBJC_REGISTER_CLASS(NSStream)
OBJC_REGISTER_CLASS(NSInputStream)

NSStream::~NSStream() = default;

Ref<NSError> NSStream::streamError() const
{
    return nullptr;
}

Ref<NSObject> NSStream::propertyForKey(NSString*) const
{
    return nullptr;
}

Id<NSStreamDelegate> NSStream::delegate() const
{
    if (Id<NSStreamDelegate> delegate = m_delegate.lock())
        return delegate;
    return Id<NSStreamDelegate>(dyn_cast<NSStreamDelegate>(const_cast<NSStream*>(this)) ? Ref<NSObject>(const_cast<NSStream*>(this)) : nullptr);
}

void NSStream::setDelegate(const Id<NSStreamDelegate>& delegate)
{
    m_delegate = WeakId<NSStreamDelegate>(delegate);
}

NSInputStream::~NSInputStream() = default;

namespace {

// What the data and file streams share: status, error and the run-loop
// delivery of their events.
class NSConcreteInputStream : public NSInputStream {
    OBJC_CLASS(NSConcreteInputStream, NSInputStream)
public:
    NSStreamStatus streamStatus() const override { return m_status; }
    Ref<NSError> streamError() const override { return m_error; }

    void scheduleInRunLoop(NSRunLoop* runLoop, NSString* mode) override
    {
        if (runLoop && mode)
            m_schedules.emplace_back(runLoop->getCFRunLoop(), mode->utf8());
    }
    void removeFromRunLoop(NSRunLoop* runLoop, NSString* mode) override
    {
        if (!runLoop || !mode)
            return;
        std::erase_if(m_schedules, [&](const auto& entry) { return entry.first.get() == runLoop->getCFRunLoop() && entry.second == mode->utf8(); });
    }

protected:
    // Tells the delegate of the event on each run loop the stream is
    // scheduled in (later, never inside the call that caused it).
    void post(NSStreamEvent event)
    {
        Weak<NSConcreteInputStream> weakSelf(this);
        for (const auto& [runLoop, mode] : m_schedules) {
            CFRunLoopPerformBlock(runLoop.get(), mode, [weakSelf, event] {
                Ref<NSConcreteInputStream> self = weakSelf.lock();
                if (!self || self->m_status == NSStreamStatusClosed)
                    return;
                if (Id<NSStreamDelegate> delegate = self->delegate()) {
                    if (delegate.object()->respondsToSelector(SELECTOR(stream:handleEvent:)))
                        delegate->streamHandleEvent(self.get(), event);
                }
            });
            CFRunLoopWakeUp(runLoop.get());
        }
    }
    void didOpen()
    {
        m_status = NSStreamStatusOpen;
        post(NSStreamEventOpenCompleted);
        post(hasBytesAvailable() ? NSStreamEventHasBytesAvailable : NSStreamEventEndEncountered);
    }
    void fail(int posixError)
    {
        m_status = NSStreamStatusError;
        m_error = NSError::errorWithDomain(NSPOSIXErrorDomain, posixError, nullptr);
        post(NSStreamEventErrorOccurred);
    }
    // After a read of `count` bytes.
    void didRead(NSInteger count)
    {
        if (count == 0 && m_status == NSStreamStatusOpen) {
            m_status = NSStreamStatusAtEnd;
            post(NSStreamEventEndEncountered);
        } else if (count > 0)
            post(hasBytesAvailable() ? NSStreamEventHasBytesAvailable : NSStreamEventEndEncountered);
    }

    NSStreamStatus m_status { NSStreamStatusNotOpen };
    Ref<NSError> m_error;
    std::vector<std::pair<Ref<CFRunLoop>, std::string>> m_schedules;
};

class NSDataInputStream : public NSConcreteInputStream {
    OBJC_CLASS(NSDataInputStream, NSConcreteInputStream)
public:
    explicit NSDataInputStream(NSData* data) : m_data(data->copy()) { }

    void open() override
    {
        if (m_status == NSStreamStatusNotOpen)
            didOpen();
    }
    void close() override { m_status = NSStreamStatusClosed; }
    NSInteger read(uint8_t* buffer, NSUInteger length) override
    {
        if (m_status != NSStreamStatusOpen && m_status != NSStreamStatusAtEnd)
            return m_status == NSStreamStatusError ? -1 : 0;
        NSUInteger count = std::min<NSUInteger>(length, m_data->length() - m_offset);
        std::memcpy(buffer, static_cast<const uint8_t*>(m_data->bytes()) + m_offset, count);
        m_offset += count;
        didRead(static_cast<NSInteger>(count));
        return static_cast<NSInteger>(count);
    }
    bool getBuffer(uint8_t** buffer, NSUInteger* length) override
    {
        if (m_status != NSStreamStatusOpen || !buffer || !length)
            return false;
        *buffer = const_cast<uint8_t*>(static_cast<const uint8_t*>(m_data->bytes())) + m_offset;
        *length = m_data->length() - m_offset;
        return true;
    }
    bool hasBytesAvailable() const override { return m_status == NSStreamStatusOpen && m_offset < m_data->length(); }

private:
    Ref<NSData> m_data;
    NSUInteger m_offset { 0 };
};

class NSFileInputStream : public NSConcreteInputStream {
    OBJC_CLASS(NSFileInputStream, NSConcreteInputStream)
public:
    explicit NSFileInputStream(std::string path) : m_path(std::move(path)) { }
    ~NSFileInputStream() override
    {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
    }

    void open() override
    {
        if (m_status != NSStreamStatusNotOpen)
            return;
        m_descriptor = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
        if (m_descriptor < 0) {
            fail(errno);
            return;
        }
        m_status = NSStreamStatusOpen;
        post(NSStreamEventOpenCompleted);
        post(NSStreamEventHasBytesAvailable);
    }
    void close() override
    {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
        m_descriptor = -1;
        m_status = NSStreamStatusClosed;
    }
    NSInteger read(uint8_t* buffer, NSUInteger length) override
    {
        if (m_status == NSStreamStatusError)
            return -1;
        if (m_status != NSStreamStatusOpen)
            return 0;
        ssize_t count;
        do
            count = ::read(m_descriptor, buffer, length);
        while (count < 0 && errno == EINTR);
        if (count < 0) {
            fail(errno);
            return -1;
        }
        didRead(static_cast<NSInteger>(count));
        return static_cast<NSInteger>(count);
    }
    // A file may always have more.
    bool hasBytesAvailable() const override { return m_status == NSStreamStatusOpen; }

private:
    std::string m_path;
    int m_descriptor { -1 };
};

}

OBJC_REGISTER_CLASS(NSConcreteInputStream)
OBJC_REGISTER_CLASS(NSDataInputStream)
OBJC_REGISTER_CLASS(NSFileInputStream)

Ref<NSInputStream> NSInputStream::inputStreamWithData(NSData* data)
{
    return data ? make<NSDataInputStream>(data) : nullptr;
}

Ref<NSInputStream> NSInputStream::inputStreamWithFileAtPath(NSString* path)
{
    return path ? make<NSFileInputStream>(path->utf8()) : nullptr;
}

Ref<NSInputStream> NSInputStream::inputStreamWithURL(NSURL* URL)
{
    if (!URL || !URL->isFileURL())
        return nullptr;
    Ref<NSString> path = URL->path();
    return inputStreamWithFileAtPath(path);
}
