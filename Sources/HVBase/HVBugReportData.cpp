#include <HVBase/HVBugReportData.h>

#include <HVBase/HVAssert.h>
#include <HVBase/HVBugReportStateCollector.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSData.h>
#include <Foundation/NSDate.h>
#include <Foundation/NSDateFormatter.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSFileManager.h>
#include <Foundation/NSMutableString.h>
#include <Foundation/NSNotificationCenter.h>
#include <Foundation/NSPathUtilities.h>
#include <Foundation/NSTimeZone.h>
#include <UIKit/UIApplication.h>
#include <UIKit/UIGraphics.h>
#include <UIKit/UIImage.h>
#include <UIKit/UIScreen.h>
#include <UIKit/UIViewController.h>
#include <UIKit/UIWindow.h>

#include <algorithm>

NSString* const HVBugReportDataSnapshotNotification = NSString::constantString("HVBugReportDataSnapshotNotification");
NSString* const kHVBugReportDataSnapshotCollectorKey = NSString::constantString("kHVBugReportDataSnapshotCollectorKey");

OBJC_REGISTER_CLASS(HVBugReportData)

static constexpr NSUInteger kDefaultDataLengthLimit = 0x40000;
static constexpr NSUInteger kFeedDataLengthLimit = 30720;

static NSString* truncationMarker()
{
    return NSSTR("<truncated>");
}

HVBugReportData* HVBugReportData::sharedBugReportData()
{
    static HVBugReportData* const shared = make<HVBugReportData>(NSNotificationCenter::defaultCenter()).leakRef();
    return shared;
}

HVBugReportData::HVBugReportData(NSNotificationCenter* notificationCenter)
    : m_dict(make<NSMutableDictionary>())
    , m_attachmentsPath(NSMutableArray::array())
    , m_dateFormatter(make<NSDateFormatter>())
    , m_notificationCenter(notificationCenter)
{
    m_dateFormatter->setDateFormat(NSSTR("yyyy-MM-dd HH:mm:ss.SSS"));
    m_dateFormatter->setTimeZone(NSTimeZone::localTimeZone().get());
}

HVBugReportData::~HVBugReportData() = default;

Ref<NSArray> HVBugReportData::allContexts()
{
    Ref<NSArray> names;
    OBJC_SYNCHRONIZED(this)
    names = m_dict->allKeys();
    return names;
}

Ref<NSString> HVBugReportData::stringForContext(NSString* name)
{
    if (!name)
        return nullptr;
    Ref<NSString> text;
    OBJC_SYNCHRONIZED(this)
    {
        if (auto* contents = cast<NSString>(m_dict->objectForKey(name)))
            text = NSString::stringWithString(contents);
    }
    return text;
}

Ref<NSArray> HVBugReportData::allAttachmentPaths()
{
    Ref<NSArray> paths;
    OBJC_SYNCHRONIZED(this)
    paths = NSArray::arrayWithArray(m_attachmentsPath.get());
    return paths;
}

void HVBugReportData::addAttachmentsPath(NSString* path)
{
    if (!path)
        return;
    Ref<NSString> copy = NSString::stringWithString(path);
    OBJC_SYNCHRONIZED(this)
    m_attachmentsPath->addObject(copy.get());
}

NSUInteger HVBugReportData::_dataLengthLimitForKey(NSString* name)
{
    static NSString* const feedContexts[] = {
        NSSTR("HVFeedsStateTracking"),
        NSSTR("HVFeedsStoryFetching"),
        NSSTR("HVFeedsDataSourceUpdating"),
        NSSTR("HVFeedsDeferUpdatesTracking"),
    };
    bool isFeedContext = name && std::any_of(std::begin(feedContexts), std::end(feedContexts), [name](NSString* feed) {
        return feed->isEqualToString(name);
    });
    return isFeedContext ? kFeedDataLengthLimit : kDefaultDataLengthLimit;
}

void HVBugReportData::_truncateData(NSMutableString* data, NSUInteger limit)
{
    if (!data || data->length() <= limit)
        return;
    NSString* marker = truncationMarker();
    HVAssertWithConditionText(marker->length() < limit, "(message.length < limit)");
    // Without room for the marker the text could only grow past the limit.
    if (marker->length() >= limit) {
        data->deleteCharactersInRange(NSMakeRange(0, data->length() - limit));
        return;
    }
    data->deleteCharactersInRange(NSMakeRange(0, data->length() + marker->length() - limit));
    data->insertString(marker, 0);
}

void HVBugReportData::setContentsOfContextWithArguments(NSString* name, NSString* text)
{
    if (!name)
        return;
    Ref<NSMutableString> contents = NSMutableString::stringWithString(text ? text : NSSTR(""));
    OBJC_SYNCHRONIZED(this)
    {
        _truncateData(contents.get(), _dataLengthLimitForKey(name));
        m_dict->setObject(contents.get(), name);
    }
}

void HVBugReportData::appendToContextWithArguments(NSString* name, NSString* text)
{
    if (!name)
        return;
    OBJC_SYNCHRONIZED(this)
    {
        NSUInteger limit = _dataLengthLimitForKey(name);
        Ref<NSMutableString> addition = NSMutableString::stringWithString(text ? text : NSSTR(""));
        if (addition->length() > limit)
            addition->deleteCharactersInRange(NSMakeRange(0, addition->length() - limit));
        auto* existing = cast<NSMutableString>(m_dict->objectForKey(name));
        Ref<NSMutableString> contents = existing ? Ref<NSMutableString>(existing) : NSMutableString::string();
        contents->appendString(addition.get());
        _truncateData(contents.get(), limit);
        m_dict->setObject(contents.get(), name);
    }
}

Ref<NSArray> HVBugReportData::takeSnapshot()
{
    auto collector = make<HVBugReportStateCollector>();
    m_notificationCenter->postNotificationName(HVBugReportDataSnapshotNotification, this,
        NSDictionary::dictionaryWithObject(collector.get(), kHVBugReportDataSnapshotCollectorKey).get());
    Ref<NSArray> records = collector->sortedStateCollection();
    auto snapshot = NSMutableArray::arrayWithCapacity(records->count());
    for (NSUInteger i = 0; i < records->count(); ++i) {
        if (Ref<NSDictionary> representation = cast<HVBugReportTagAndState>(records->objectAtIndex(i))->dictionaryRepresentation())
            snapshot->addObject(representation.get());
    }
    return snapshot;
}

void HVBugReportData::saveScreenshot()
{
    HVAssertMainThread();
    Ref<NSData> png = UIImagePNGRepresentation(_takeScreenshot().get());
    Ref<NSArray> caches = NSSearchPathForDirectoriesInDomains(NSCachesDirectory, NSUserDomainMask, true);
    if (!png || !caches->count())
        return;
    Ref<NSString> path = cast<NSString>(caches->objectAtIndex(0))->stringByAppendingPathComponent(NSSTR("RirIvoScreenshot.png"));
    png->writeToFile(path.get(), true);
}

Ref<UIImage> HVBugReportData::_takeScreenshot()
{
    HVAssertMainThread();
    UIScreen* screen = UIScreen::mainScreen();
    UIGraphicsBeginImageContextWithOptions(screen->bounds().size, false, screen->scale());
    CGContextRef context = UIGraphicsGetCurrentContext();
    if (!context)
        return nullptr;
    // Windows here cannot tell their screen: every one is on the main screen.
    Ref<NSArray> windows = UIApplication::sharedApplication()->windows();
    for (NSUInteger i = 0; i < windows->count(); ++i) {
        auto* window = cast<UIWindow>(windows->objectAtIndex(i));
        CGContextSaveGState(context);
        CGPoint center = window->center();
        CGContextTranslateCTM(context, center.x, center.y);
        CGContextConcatCTM(context, window->transform());
        CGSize size = window->bounds().size;
        CGPoint anchorPoint = window->layer()->anchorPoint();
        CGContextTranslateCTM(context, -size.width * anchorPoint.x, -size.height * anchorPoint.y);
        window->layer()->renderInContext(context);
        CGContextRestoreGState(context);
    }
    Ref<UIImage> image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return image;
}

Ref<NSString> HVBugReportData::_sortableCurrentDateString()
{
    Ref<NSDate> now = NSDate::date();
    Ref<NSString> string;
    OBJC_SYNCHRONIZED(this)
    string = m_dateFormatter->stringFromDate(now.get());
    return string;
}

Ref<NSArray> HVBugReportData::_attachmentsPath()
{
    Ref<NSArray> directories = allAttachmentPaths();
    auto paths = NSMutableArray::array();
    NSFileManager* fileManager = NSFileManager::defaultManager();
    for (NSUInteger i = 0; i < directories->count(); ++i) {
        auto* directory = cast<NSString>(directories->objectAtIndex(i));
        Ref<NSArray> names = fileManager->contentsOfDirectoryAtPath(directory, nullptr);
        for (NSUInteger j = 0; names && j < names->count(); ++j) {
            auto* name = cast<NSString>(names->objectAtIndex(j));
            if (name->hasPrefix(NSSTR(".")))
                continue;
            paths->addObject(directory->stringByAppendingPathComponent(name).get());
        }
    }
    return paths;
}

void HVBugReportAppendLine(NSString* contextName, const char* className, const char* functionName, NSString* message)
{
    HVBugReportData* data = HVBugReportData::sharedBugReportData();
    data->appendToContext(contextName, "%@ [%s%s%s] %@\n", data->_sortableCurrentDateString(), className ? className : "",
        className ? " " : "", functionName ? functionName : "", message);
}

void HVBugReportLogLine(NSString* contextName, const char* className, const char* functionName, NSString* message)
{
    Ref<NSString> name(contextName);
    HVBugReportAppendLine(name.get(), className, functionName, message);
}
