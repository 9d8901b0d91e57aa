// HVBaseHelpers.cpp: small shared helpers of the base library.
#include <HVBase/HVBaseHelpers.h>

#include <HVBase/HVAssert.h>

#include <Foundation/NSNumber.h>
#include <Foundation/NSThread.h>
#include <QuartzCore/CABase.h>

#include <memory>

OBJC_REGISTER_CLASS(HVDispatchCancelerWithAtomic)

UIBackgroundTaskIdentifier HVPerformInBackgroundTask(const std::function<void(UIBackgroundTaskIdentifier, std::function<void()> endTask)>& block)
{
    auto identifier = std::make_shared<std::atomic<UIBackgroundTaskIdentifier>>(UIBackgroundTaskInvalid);
    // Ending twice names the invalid identifier the second time.
    std::function<void()> endTask = [identifier] {
        UIApplication::sharedApplication()->endBackgroundTask(identifier->exchange(UIBackgroundTaskInvalid));
    };
    identifier->store(UIApplication::sharedApplication()->beginBackgroundTaskWithExpirationHandler(endTask));
    if (block)
        block(identifier->load(), endTask);
    return identifier->load();
}

static const char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

Ref<NSString> HVBase64StringFromData(NSData* data)
{
    if (!data)
        return nullptr;
    auto* bytes = static_cast<const uint8_t*>(data->bytes());
    NSUInteger length = data->length();
    std::string text;
    text.reserve((length + 2) / 3 * 4);
    for (NSUInteger i = 0; i < length; i += 3) {
        uint32_t group = uint32_t(bytes[i]) << 16;
        if (i + 1 < length)
            group |= uint32_t(bytes[i + 1]) << 8;
        if (i + 2 < length)
            group |= bytes[i + 2];
        text += kBase64Alphabet[(group >> 18) & 63];
        text += kBase64Alphabet[(group >> 12) & 63];
        text += i + 1 < length ? kBase64Alphabet[(group >> 6) & 63] : '=';
        text += i + 2 < length ? kBase64Alphabet[group & 63] : '=';
    }
    return NSString::stringWithUTF8String(std::string_view(text));
}

static int base64Value(unichar c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

Ref<NSData> HVDataFromBase64String(NSString* string)
{
    if (!string)
        return nullptr;
    NSUInteger length = string->length();
    std::vector<uint8_t> bytes;
    bytes.reserve(length / 4 * 3 + 3);
    uint32_t group = 0;
    int count = 0;
    for (NSUInteger i = 0; i < length; ++i) {
        unichar c = string->characterAtIndex(i);
        if (c > 127)
            return nullptr;
        if (c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ')
            continue;
        if (c == '=') {
            // One character gives no whole byte: only "==" may end it.
            if (count == 1 && (i + 1 == length || string->characterAtIndex(i + 1) != '='))
                return nullptr;
            continue;
        }
        int value = base64Value(c);
        if (value < 0)
            return nullptr;
        group = (group << 6) | uint32_t(value);
        if (++count == 4) {
            bytes.push_back(uint8_t(group >> 16));
            bytes.push_back(uint8_t(group >> 8));
            bytes.push_back(uint8_t(group));
            group = 0;
            count = 0;
        }
    }
    if (count == 2) {
        bytes.push_back(uint8_t(group >> 4));
    } else if (count == 3) {
        bytes.push_back(uint8_t(group >> 10));
        bytes.push_back(uint8_t(group >> 2));
    }
    return make<NSData>(std::move(bytes));
}

Ref<NSDate> HVDateFromTimestamp(NSObject* timestamp)
{
    auto* number = dyn_cast<NSNumber>(timestamp);
    auto* string = dyn_cast<NSString>(timestamp);
    HVAssertWithConditionText(number || string, "([timestamp isKindOfClass:[NSNumber class]] || [timestamp isKindOfClass:[NSString class]])");
    if (!number && !string)
        return nullptr;
    long long seconds = number ? number->longLongValue() : string->longLongValue();
    return NSDate::dateWithTimeIntervalSince1970(static_cast<NSTimeInterval>(seconds));
}

double HVMeasureBlockDuration(const std::function<void()>& block)
{
    CFTimeInterval start = CACurrentMediaTime();
    if (block)
        block();
    return CACurrentMediaTime() - start;
}

Ref<NSString> HVStringFromByteCount(uint64_t byteCount)
{
    float count = static_cast<float>(byteCount);
    if (byteCount < (uint64_t(1) << 20))
        return NSString::stringWithFormat("%.0fKB", static_cast<double>(count * 0x1p-10f));
    if (byteCount < (uint64_t(1) << 30))
        return NSString::stringWithFormat("%.0fMB", static_cast<double>(count * 0x1p-20f));
    return NSString::stringWithFormat("%.0fGB", static_cast<double>(count * 0x1p-30f));
}

void HVPerformBlocksOnMainThread(const std::vector<std::function<void()>>& blocks)
{
    if (!NSThread::isMainThread()) {
        dispatch_async(dispatch_get_main_queue(), [blocks] { HVPerformBlocksOnMainThread(blocks); });
        return;
    }
    for (const auto& block : blocks) {
        if (block)
            block();
    }
}

HVDispatchCancelerWithAtomic::HVDispatchCancelerWithAtomic() = default;

HVDispatchCancelerWithAtomic::~HVDispatchCancelerWithAtomic() = default;

Id<HVCancelable> HVDispatchAsyncCancelable(dispatch_queue_t queue, std::function<void(bool wasCanceled)> block)
{
    Ref<HVDispatchCancelerWithAtomic> canceler = make<HVDispatchCancelerWithAtomic>();
    dispatch_async(queue.get(), [canceler, block = std::move(block)] {
        if (block)
            block(canceler->wasCanceled());
    });
    return canceler;
}

Ref<NSString> HVFeedbackSourceName(NSInteger source)
{
    switch (source) {
    case 0: return NSSTR("unspecified_source");
    case 100: return NSSTR("timeline_composer");
    case 101: return NSSTR("newsfeed_composer");
    case 102: return NSSTR("solvary_composer");
    case 103: return NSSTR("timeline_ufi");
    case 104: return NSSTR("newsfeed_ufi");
    case 105: return NSSTR("permalink_ufi");
    case 106: return NSSTR("timeline_permalink_ufi");
    case 107: return NSSTR("photo_viewer_ufi");
    case 108: return NSSTR("group_composer");
    case 109: return NSSTR("album_composer");
    case 110: return NSSTR("mentions_ufi");
    default: return nullptr;
    }
}
