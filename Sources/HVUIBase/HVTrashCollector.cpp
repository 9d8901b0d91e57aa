#include <HVUIBase/HVTrashCollector.h>

#include <HVBase/HVDirectories.h>
#include <HVBase/HVKeychainServices.h>
#include <HVBase/NSString+HVBase.h>

#include <Foundation/NSError.h>
#include <Foundation/NSFileManager.h>
#include <Foundation/NSNotification.h>
#include <Foundation/NSNotificationCenter.h>
#include <Foundation/NSURL.h>
#include <UIKit/UIApplication.h>
#include <dispatch/dispatch.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

OBJC_REGISTER_CLASS(HVTrashCollector)

static constexpr int kBatchLimit = 1000;
static constexpr int kCancelCheckInterval = 100;
// Entries at this depth are removed whole, without listing their contents.
static constexpr int kDeepestListedDepth = 5;

HVTrashCollector::HVTrashCollector(NSString* trashDirectoryPath)
{
    Ref<NSString> label = NSString::stringWithFormat("%@.trash", HVReverseDomainPrefix);
    m_queue = dispatch_queue_create(label->UTF8String(), DISPATCH_QUEUE_SERIAL);
    dispatch_set_target_queue(m_queue.get(), dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_LOW, 0));

    Ref<NSString> path = trashDirectoryPath ? Ref<NSString>(trashDirectoryPath) : HVTemporaryDirectoryURL()->path()->stringByAppendingPathComponent(label.get());
    if (NSFileManager::defaultManager()->createDirectoryAtPath(path.get(), true, nullptr, nullptr))
        m_trashDirectoryPath = path;

    NSNotificationCenter* center = NSNotificationCenter::defaultCenter();
    Weak<HVTrashCollector> weakThis(this);
    m_foregroundObserver = center->addObserverForName(UIApplicationWillEnterForegroundNotification, nullptr, nullptr, [weakThis](NSNotification*) {
        if (Ref<HVTrashCollector> self = weakThis.lock())
            self->willEnterForeground();
    });
    m_backgroundObserver = center->addObserverForName(UIApplicationDidEnterBackgroundNotification, nullptr, nullptr, [weakThis](NSNotification*) {
        if (Ref<HVTrashCollector> self = weakThis.lock())
            self->startEmptyingTrash();
    });
}

HVTrashCollector::~HVTrashCollector()
{
    NSNotificationCenter* center = NSNotificationCenter::defaultCenter();
    center->removeObserver(m_foregroundObserver.get());
    center->removeObserver(m_backgroundObserver.get());
}

HVTrashCollector* HVTrashCollector::sharedCollector()
{
    static HVTrashCollector* const shared = make<HVTrashCollector>().leakRef();
    return shared;
}

bool HVTrashCollector::collectURL(NSURL* url, Ref<NSError>* error)
{
    if (!m_trashDirectoryPath || !url) {
        if (error)
            *error = NSError::errorWithDomain(NSCocoaErrorDomain, NSFileNoSuchFileError, nullptr);
        return false;
    }
    NSFileManager* files = NSFileManager::defaultManager();
    Ref<NSString> destination = m_trashDirectoryPath->stringByAppendingPathComponent(hv::hv_UUID().get());
    Ref<NSString> source = url->path();
    if (files->moveItemAtPath(source.get(), destination.get(), nullptr)) {
        if (error)
            *error = nullptr;
        return true;
    }
    files->removeItemAtPath(destination.get(), nullptr);
    return files->moveItemAtPath(source.get(), destination.get(), error);
}

void HVTrashCollector::startEmptyingTrash()
{
    setNeedsCancel(false);
    Weak<HVTrashCollector> weakThis(this);
    UIApplication* application = UIApplication::sharedApplication();
    UIBackgroundTaskIdentifier task = application->beginBackgroundTaskWithExpirationHandler([weakThis] {
        if (Ref<HVTrashCollector> self = weakThis.lock())
            self->setNeedsCancel(true);
    });
    Ref<HVTrashCollector> protectedThis(this);
    Ref<UIApplication> protectedApplication(application);
    dispatch_async(m_queue.get(), [protectedThis, protectedApplication, task] {
        protectedThis->_emptyTrash();
        if (task != UIBackgroundTaskInvalid)
            protectedApplication->endBackgroundTask(task);
    });
}

bool HVTrashCollector::_emptyTrash()
{
    if (!m_trashDirectoryPath)
        return true;
    std::string trash = m_trashDirectoryPath->utf8();
    for (;;) {
        if (needsCancel())
            return false;
        std::vector<std::string> batch;
        std::error_code error;
        std::filesystem::recursive_directory_iterator entries(trash, error), end;
        int counter = 1;
        for (; !error && entries != end; entries.increment(error)) {
            if (counter >= kBatchLimit)
                break;
            if (counter % kCancelCheckInterval == 0 && needsCancel())
                return false;
            // depth() counts the trash's children as 0.
            if (entries.depth() + 1 >= kDeepestListedDepth)
                entries.disable_recursion_pending();
            batch.push_back(entries->path().string());
            ++counter;
        }
        if (batch.empty())
            return true;
        // Deepest first: what a directory holds goes before it.
        std::stable_sort(batch.begin(), batch.end(), [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
        NSFileManager* files = NSFileManager::defaultManager();
        for (const std::string& path : batch) {
            if (needsCancel())
                return false;
            files->removeItemAtPath(NSString::stringWithUTF8String(path).get(), nullptr);
        }
    }
}
