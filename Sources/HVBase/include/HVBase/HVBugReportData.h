// HVBugReportData.h: the process-wide collector of what a bug report carries
// besides its description: text written into named contexts, directories
// whose files are attached, a screenshot and a snapshot of live state.
//
//   HVBugReportLogLine(NSSTR("HVNetworker"), "", "-[HVRequest start]", message);
//   HVBugReportData::sharedBugReportData()->addAttachmentsPath(directory);
//
// Snapshots: takeSnapshot posts HVBugReportDataSnapshotNotification (object:
// the bug-report data, user info: {kHVBugReportDataSnapshotCollectorKey:
// an HVBugReportStateCollector}) on the data's notification center and on
// the calling thread; observers answer during the post with recordState.
//
// Everything but the screenshot methods may be called on any thread: the
// contexts, the attachment list and the date formatter are used only under
// the instance's own lock (OBJC_SYNCHRONIZED). The screenshot methods belong
// to the main thread.
#pragma once

#include <Foundation/NSString.h>

#include <span>

class NSArray;
class NSDateFormatter;
class NSMutableArray;
class NSMutableDictionary;
class NSMutableString;
class NSNotificationCenter;
class UIImage;

extern NSString* const HVBugReportDataSnapshotNotification; // "HVBugReportDataSnapshotNotification"
extern NSString* const kHVBugReportDataSnapshotCollectorKey; // "kHVBugReportDataSnapshotCollectorKey"

class HVBugReportData : public NSObject {
    OBJC_CLASS(HVBugReportData, NSObject)
public:
    // Made on first use, over the default notification center.
    static HVBugReportData* sharedBugReportData();

    // initWithNotificationCenter: (plain init gives nil). The center is kept.
    explicit HVBugReportData(NSNotificationCenter* notificationCenter);
    ~HVBugReportData() override;

    // The context names, in the dictionary's order.
    Ref<NSArray> allContexts();
    // A copy of the context's text, or nil.
    Ref<NSString> stringForContext(NSString* name);
    // A copy of the registered directories, in order of registration.
    Ref<NSArray> allAttachmentPaths();
    // Registers a directory whose files go into reports (no duplicate check).
    void addAttachmentsPath(NSString* path);

    // setContentsOfContext:withFormat: replaces the context's text;
    // appendToContext:withFormat: adds to it. Either keeps the context within
    // its length limit by cutting its oldest text and putting "<truncated>"
    // in front.
    template<class... Arguments>
    void setContentsOfContext(NSString* name, const char* format, const Arguments&... arguments)
    {
        const NSFormatArgument list[] = { NSFormatArgument(arguments)..., NSFormatArgument(nullptr) };
        setContentsOfContextWithArguments(name, NSString::stringWithFormatArguments(format, std::span(list, sizeof...(Arguments))).get());
    }
    template<class... Arguments>
    void appendToContext(NSString* name, const char* format, const Arguments&... arguments)
    {
        const NSFormatArgument list[] = { NSFormatArgument(arguments)..., NSFormatArgument(nullptr) };
        appendToContextWithArguments(name, NSString::stringWithFormatArguments(format, std::span(list, sizeof...(Arguments))).get());
    }
    // The forms above once the format is rendered.
    void setContentsOfContextWithArguments(NSString* name, NSString* text);
    void appendToContextWithArguments(NSString* name, NSString* text);

    // Posts the snapshot notification and answers one-entry dictionaries
    // {tag: state}, sorted case-insensitively by tag.
    Ref<NSArray> takeSnapshot();

    // Writes a PNG of _takeScreenshot to "RirIvoScreenshot.png" in the
    // user's caches directory, replacing an earlier one. Main thread.
    void saveScreenshot();
    // The application's windows on the main screen, in the application's
    // window order, drawn into an image of the main screen's bounds at its
    // scale. Main thread.
    Ref<UIImage> _takeScreenshot();

    // Now, as "yyyy-MM-dd HH:mm:ss.SSS" in the local time zone.
    Ref<NSString> _sortableCurrentDateString();
    // The files of the registered directories: for each directory in order,
    // its entries in listing order, leaving out names that begin with ".".
    // An unreadable directory adds nothing.
    Ref<NSArray> _attachmentsPath();
    // Cuts the beginning of a text longer than `limit` so that, with
    // "<truncated>" in front, it is exactly `limit` long. A limit that
    // leaves no room for the marker (a programming error, asserted) keeps
    // the last `limit` characters without it.
    static void _truncateData(NSMutableString* data, NSUInteger limit);
    // 30720 for the feed contexts, 262144 for every other one.
    static NSUInteger _dataLengthLimitForKey(NSString* name);

private:
    Ref<NSMutableDictionary> m_dict; // name -> NSMutableString
    Ref<NSMutableArray> m_attachmentsPath;
    Ref<NSDateFormatter> m_dateFormatter;
    Ref<NSNotificationCenter> m_notificationCenter;
};

// Appends to the shared instance's context one line
// "<date> [<className> <functionName>] <message>\n". A null class name
// drops the class name and its space (an empty one keeps the space); a null
// function name is empty.
void HVBugReportAppendLine(NSString* contextName, const char* className, const char* functionName, NSString* message);
// HVBugReportAppendLine, holding the context name for the call.
void HVBugReportLogLine(NSString* contextName, const char* className, const char* functionName, NSString* message);
