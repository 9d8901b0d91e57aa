// NSStream.h: streams of bytes, and the input streams over data and files.
//
// A stream is opened once, read (or written) and closed. Its status moves
// from NSStreamStatusNotOpen to Open, then AtEnd or Error, then Closed. A
// stream scheduled in a run loop tells its delegate of its events there
// (stream:handleEvent:); an unscheduled stream is only read synchronously.
// The URL loading system reads a request's body stream synchronously on its
// own thread (see NSURLRequest::HTTPBodyStream). Streams are not
// thread-safe: one thread at a time.
#pragma once

#include <CoreFoundation/CFBase.h>
#include <Foundation/NSString.h>
#include <ObjC/Id.h>

#include <sys/types.h>

class CFRunLoop;
class NSData;
class NSError;
class NSRunLoop;
class NSStream;
class NSURL;

enum NSStreamStatus : NSUInteger {
    NSStreamStatusNotOpen = 0,
    NSStreamStatusOpening = 1,
    NSStreamStatusOpen = 2,
    NSStreamStatusReading = 3,
    NSStreamStatusWriting = 4,
    NSStreamStatusAtEnd = 5,
    NSStreamStatusClosed = 6,
    NSStreamStatusError = 7,
};

enum NSStreamEvent : NSUInteger {
    NSStreamEventNone = 0,
    NSStreamEventOpenCompleted = 1u << 0,
    NSStreamEventHasBytesAvailable = 1u << 1,
    NSStreamEventHasSpaceAvailable = 1u << 2,
    NSStreamEventErrorOccurred = 1u << 3,
    NSStreamEventEndEncountered = 1u << 4,
};

class NSStreamDelegate {
    OBJC_PROTOCOL(NSStreamDelegate, NSObjectProtocol)
public:
    virtual ~NSStreamDelegate() = default;
    // stream:handleEvent:
    virtual void streamHandleEvent(NSStream* stream, NSStreamEvent event) { }
};
OBJC_METHOD_SELECTORS(NSStreamDelegate, (streamHandleEvent, "stream:handleEvent:"))

// The client registration through which the URL loading system drives a
// stream it did not make (the platform's CFReadStream client).
using CFReadStreamClientCallBack = void (*)(NSStream* stream, CFOptionFlags event, void* info);
struct CFStreamClientContext {
    CFIndex version { 0 };
    void* info { nullptr };
    void* (*retain)(void* info) { nullptr };
    void (*release)(void* info) { nullptr };
    Ref<NSString> (*copyDescription)(void* info) { nullptr };
};

class NSStream : public NSObject {
    OBJC_CLASS(NSStream, NSObject)
public:
    ~NSStream() override;

    virtual void open() { }
    virtual void close() { }
    // Held weakly; nil makes the stream its own delegate.
    virtual Id<NSStreamDelegate> delegate() const;
    virtual void setDelegate(const Id<NSStreamDelegate>& delegate);
    virtual NSStreamStatus streamStatus() const { return NSStreamStatusNotOpen; }
    virtual Ref<NSError> streamError() const;
    virtual Ref<NSObject> propertyForKey(NSString* key) const;
    virtual bool setProperty(NSObject* property, NSString* key) { return false; }
    // Events go to the delegate on the run loop, in the mode.
    virtual void scheduleInRunLoop(NSRunLoop* runLoop, NSString* mode) { }
    virtual void removeFromRunLoop(NSRunLoop* runLoop, NSString* mode) { }

private:
    WeakId<NSStreamDelegate> m_delegate;
};

class NSInputStream : public NSStream {
    OBJC_CLASS(NSInputStream, NSStream)
public:
    ~NSInputStream() override;

    // The bytes of a copy of the data; of the file, read as they are
    // needed. Nil for nil. A missing file fails at open (status error).
    static Ref<NSInputStream> inputStreamWithData(NSData* data);
    static Ref<NSInputStream> inputStreamWithFileAtPath(NSString* path);
    static Ref<NSInputStream> inputStreamWithURL(NSURL* URL);

    // read:maxLength: — the bytes read; 0 at the end, -1 on an error.
    virtual NSInteger read(uint8_t* buffer, NSUInteger length) { return -1; }
    // getBuffer:length: — NO when the stream has no buffer to lend.
    virtual bool getBuffer(uint8_t** buffer, NSUInteger* length) { return false; }
    virtual bool hasBytesAvailable() const { return false; }

    // The hooks through which the URL loading system may drive the stream
    // (the platform's private CFReadStream bridge). The default
    // implementations accept and do nothing.
    virtual void _scheduleInCFRunLoop(CFRunLoop* runLoop, NSString* mode) { }
    virtual void _unscheduleFromCFRunLoop(CFRunLoop* runLoop, NSString* mode) { }
    virtual bool _setCFClientFlags(CFOptionFlags flags, CFReadStreamClientCallBack callback, CFStreamClientContext* context) { return true; }
};
