// HVStore.cpp: the per-user store: files, opening and closing, contexts,
// save propagation and autosave.
#include <HVCoreDataKit/HVStore.h>

#include <HVCoreDataKit/HVCoreDataExtras.h>
#include <HVCoreDataKit/HVManagedObjectContext.h>
#include <HVCoreDataKit/HVStoreObjectUpdateNotifier.h>
#include <HVCoreDataKit/HVStorePrimaryKeyCache.h>
#include <HVCoreDataKit/NSManagedObjectModel+HVFoundation.h>

#include <HVBase/HVAssert.h>
#include <HVBase/HVBaseFunctions.h>
#include <HVBase/HVBaseHelpers.h>
#include <HVBase/HVExceptionHandler.h>
#include <HVBase/HVKeychainServices.h>
#include <HVBase/NSString+HVBase.h>

#include <CoreData/CoreDataErrors.h>
#include <CoreData/NSManagedObject.h>
#include <CoreData/NSManagedObjectID.h>
#include <CoreData/NSManagedObjectModel.h>
#include <CoreData/NSMergePolicy.h>
#include <CoreData/NSPersistentStore.h>
#include <CoreData/NSPersistentStoreCoordinator.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSBundle.h>
#include <Foundation/NSException.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSError.h>
#include <Foundation/NSFileManager.h>
#include <Foundation/NSMutableString.h>
#include <Foundation/NSObjCRuntime.h>
#include <Foundation/NSNotification.h>
#include <Foundation/NSNotificationCenter.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSSet.h>
#include <Foundation/NSThread.h>
#include <Foundation/NSURL.h>
#include <dispatch/group.h>
#include <dispatch/queue.h>
#include <dispatch/time.h>

#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

OBJC_REGISTER_CLASS(HVStore,
    .methods = { objc_method<&HVStore::handleContextSave, "_handleContextSave:">(), objc_method<&HVStore::handleMemoryWarning, "_handleMemoryWarning:">(),
        objc_method<&HVStore::willHandleException, "_willHandleException:">() })

NSString* const HVStoreDomain = NSString::stringWithFormat("%@.store", HVReverseDomainPrefix).leakRef();
NSString* const HVManagedObjectContextDidSaveNotification = NSString::constantString("HVManagedObjectContextDidSaveNotification");

namespace {

std::atomic<uint64_t> s_databaseMaxSize { 0 };
std::atomic<bool> s_forceCleanseOnInit { false };
std::atomic<bool> s_parentChildContextsEnabled { false };
std::atomic<bool> s_rootContextAutosavingEnabled { false };
std::atomic<bool> s_objectUpdateObservingEnabled { true };
std::atomic<bool> s_primaryKeyCacheEnabled { true };

constexpr uint64_t kDefaultDatabaseMaxSize = 0x3200000;
constexpr int kOpenAttempts = 4;
constexpr int64_t kAutoSaveDelay = NSEC_PER_SEC / 2;
NSString* const kMemoryWarningNotification = NSString::constantString("UIApplicationDidReceiveMemoryWarningNotification");

Ref<NSString> primaryLabel(const char* suffix)
{
    return NSString::stringWithFormat("%@%s", HVReverseDomainPrefix, suffix);
}

// The name of the trash flag. Linux keeps user-set attributes in the
// "user." namespace.
std::string trashFlagName()
{
    return std::string("user.") + HVStoreDomain->UTF8String() + ":shouldTrash";
}

int32_t readTrashFlag(NSURL* url)
{
    int32_t value = 0;
    if (!url || getxattr(url->path()->UTF8String(), trashFlagName().c_str(), &value, sizeof(value)) != sizeof(value))
        return 0;
    return value;
}

// Moves the item aside at once and deletes it in the background.
void trashItem(NSURL* url)
{
    if (!url)
        return;
    NSFileManager* manager = NSFileManager::defaultManager();
    Ref<NSString> path = url->path();
    if (!manager->fileExistsAtPath(path))
        return;
    Ref<NSString> aside = NSString::stringWithFormat("%@.trash-%@", path.get(), hv::hv_newUUID().get());
    if (!manager->moveItemAtPath(path, aside, nullptr)) {
        manager->removeItemAtPath(path, nullptr);
        return;
    }
    dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_LOW, 0).get(), [aside] { NSFileManager::defaultManager()->removeItemAtPath(aside, nullptr); });
}

Ref<NSString> extensionForStoreType(NSString* storeType)
{
    if (storeType->isEqual(NSBinaryStoreType))
        return NSSTR("binary");
    if (storeType->isEqual(NSInMemoryStoreType))
        return NSSTR("mem");
    return NSSTR("sqlite");
}

} // namespace

// MARK: - Settings

uint64_t HVStore::databaseMaxSize() { return s_databaseMaxSize.load(); }
void HVStore::setDatabaseMaxSize(uint64_t size) { s_databaseMaxSize.store(size); }
bool HVStore::forceCleanseOnInit() { return s_forceCleanseOnInit.load(); }
void HVStore::setForceCleanseOnInit(bool force) { s_forceCleanseOnInit.store(force); }
bool HVStore::parentChildContextsEnabled() { return s_parentChildContextsEnabled.load(); }
void HVStore::setParentChildContextsEnabled(bool enabled)
{
    s_parentChildContextsEnabled.store(enabled);
    if (enabled)
        setRootContextAutosavingEnabled(true);
}
bool HVStore::rootContextAutosavingEnabled() { return s_rootContextAutosavingEnabled.load(); }
void HVStore::setRootContextAutosavingEnabled(bool enabled) { s_rootContextAutosavingEnabled.store(enabled); }
bool HVStore::objectUpdateObservingEnabled() { return s_objectUpdateObservingEnabled.load(); }
void HVStore::setObjectUpdateObservingEnabled(bool enabled) { s_objectUpdateObservingEnabled.store(enabled); }
bool HVStore::primaryKeyCacheEnabled() { return s_primaryKeyCacheEnabled.load(); }
void HVStore::setPrimaryKeyCacheEnabled(bool enabled) { s_primaryKeyCacheEnabled.store(enabled); }

Ref<NSDictionary> HVStore::sharedSQLOptions()
{
    Ref<NSDictionary> pragmas = NSDictionary::dictionaryWithKeysAndObjects({ { NSSTR("journal_mode"), NSSTR("WAL") }, { NSSTR("synchronous"), NSSTR("NORMAL") } });
    return NSMutableDictionary::dictionaryWithKeysAndObjects({
        { NSMigratePersistentStoresAutomaticallyOption, NSNumber::numberWithBool(false) },
        { NSInferMappingModelAutomaticallyOption, NSNumber::numberWithBool(false) },
        { NSSQLitePragmasOption, pragmas },
        { NSPersistentStoreFileProtectionKey, NSFileProtectionNone },
    });
}

// MARK: - Opening

HVStore::HVStore(NSURL* baseURL, NSString* identifier, NSManagedObjectModel* objectModel, NSString* storeType)
    : m_identifier(identifier ? identifier->copy() : nullptr)
    , m_objectModel(objectModel ? Ref<NSManagedObjectModel>(objectModel) : hv::modelForClass(getClass()))
    , m_storeType(storeType ? storeType->copy() : Ref<NSString>(NSSQLiteStoreType))
{
    HVAssert(!baseURL || baseURL->isFileURL(), "baseURL should be empty or refer to a file");
    HVAssert(m_objectModel, "You must pass an object model, or have a default model archive");
    if (baseURL) {
        m_baseDirectoryURL = identifier ? baseURL->URLByAppendingPathComponent(identifier, true) : Ref<NSURL>(baseURL);
        open(true);
    } else {
        m_storeType = NSInMemoryStoreType;
        open(false);
    }
}

HVStore::~HVStore()
{
    NSNotificationCenter::defaultCenter()->removeObserver(this);
    Locker locker { m_lock };
    for (const Ref<HVManagedObjectContext>& context : m_contexts)
        context->setStore(nullptr);
    if (m_autoSaveTimer)
        dispatch_source_cancel(m_autoSaveTimer.get());
    if (m_disableRootAutoSaveTimer)
        dispatch_source_cancel(m_disableRootAutoSaveTimer.get());
}

void HVStore::open(bool withFiles)
{
    NSFileManager* manager = NSFileManager::defaultManager();
    if (withFiles) {
        m_databaseDirectoryURL = m_baseDirectoryURL->URLByAppendingPathComponent(NSSTR("HVStore"), true);
        m_databaseURL = m_databaseDirectoryURL->URLByAppendingPathComponent(NSSTR("Store"))->URLByAppendingPathExtension(extensionForStoreType(m_storeType));
        manager->createDirectoryAtPath(m_baseDirectoryURL->path(), true, nullptr, nullptr);

        int32_t trashFlag = readTrashFlag(m_databaseURL);
        Ref<NSString> sentinelPath = m_databaseDirectoryURL->URLByAppendingPathComponent(NSSTR("_init.sentinel"))->path();
        int sentinel = ::open(sentinelPath->UTF8String(), O_RDONLY | O_CLOEXEC);
        bool sentinelFound = sentinel >= 0;
        if (sentinelFound) {
            ::close(sentinel);
            m_status |= HVStoreStatusSentinelFound;
        }
        bool throwAway = true;
        if (trashFlag)
            m_status |= HVStoreStatusCorrupt;
        else if (forceCleanseOnInit())
            m_status |= HVStoreStatusForcedCleanse;
        else {
            uint64_t limit = databaseMaxSize() ? databaseMaxSize() : kDefaultDatabaseMaxSize;
            uint64_t size = databaseFileSize();
            if (size > limit)
                m_status |= HVStoreStatusTooLarge;
            else {
                m_initialSize = size;
                throwAway = sentinelFound;
            }
        }
        if (throwAway) {
            m_initialSize = 0;
            trashItem(m_databaseDirectoryURL);
        }
    }
    HVAssertMainThread();
    bool databaseExists = m_databaseURL && manager->fileExistsAtPath(m_databaseURL->path());
    Ref<NSError> error;
    if (preparePersistence(databaseExists, &error)) {
        m_status |= HVStoreStatusOpen;
        preparePrimaryContexts();
        if (primaryKeyCacheEnabled()) {
            m_primaryKeyCache = make<HVStorePrimaryKeyCache>(truthContext().get());
            if (!databaseExists)
                m_primaryKeyCache->markWarm();
        }
    } else {
        HVFailAssert("HVStore persistence failed, store size %@ error: %@ %@", NSNumber::numberWithUnsignedLongLong(databaseFileSize()).get(), error.get(),
            error ? error->userInfo() : nullptr);
    }
    m_updateNotifier = HVStoreObjectUpdateNotifier::sharedInstance();
    NSNotificationCenter::defaultCenter()->addObserver(this, sel_registerName("_handleMemoryWarning:"), kMemoryWarningNotification, nullptr);
    NSNotificationCenter::defaultCenter()->addObserver(this, sel_registerName("_willHandleException:"), kHVExceptionHandlerWillHandleExceptionNotification, nullptr);
}

void HVStore::willHandleException(NSNotification* notification)
{
    NSDictionary* userInfo = notification->userInfo();
    auto* exception = userInfo ? dyn_cast<NSException>(userInfo->objectForKey(kHVExceptionHandlerWillHandleExceptionNotificationExceptionKey)) : nullptr;
    if (!exception || !exception->name()->isEqual(NSInternalInconsistencyException) || !exception->userInfo())
        return;
    auto* path = dyn_cast<NSString>(exception->userInfo()->objectForKey(NSFilePathErrorKey));
    auto* code = dyn_cast<NSNumber>(exception->userInfo()->objectForKey(NSSQLiteErrorDomain));
    if (path && code && code->integerValue() == 11)
        trashDatabaseAtPathOnNextOpen(path);
}

bool HVStore::copyDBFromBundleToLocation(NSURL* location, Ref<NSError>* error)
{
    Ref<NSString> seed = NSBundle::mainBundle()->pathForResource(NSSTR("EmptyDB.sqlite"), NSSTR("gz"));
    if (!seed || !location) {
        if (error)
            *error = NSError::errorWithDomain(HVStoreDomain, 1, nullptr);
        return false;
    }
    if (!HVGunzipFile(NSURL::fileURLWithPath(seed), location)) {
        if (error)
            *error = NSError::errorWithDomain(HVStoreDomain, 2, nullptr);
        return false;
    }
    return true;
}

bool HVStore::preparePersistence(bool databaseExists, Ref<NSError>* error)
{
    HVAssert(!isDisposed(), "Accessing a disposed store.");
    if (!m_objectModel) {
        HVFailAssert("To initialize persistence we must have an object model");
        return false;
    }
    HVAssert(!m_persistentCoordinator, "before initialization the persistent coordinator should be empty");
    m_persistentCoordinator = make<NSPersistentStoreCoordinator>(m_objectModel);
    Ref<NSDictionary> options = sharedSQLOptions();
    if (!m_databaseURL) {
        m_persistentStore = m_persistentCoordinator->addPersistentStoreWithType(NSInMemoryStoreType, nullptr, nullptr, options, error);
        return m_persistentStore;
    }
    NSFileManager* manager = NSFileManager::defaultManager();
    Ref<NSString> sentinelPath = m_databaseDirectoryURL->URLByAppendingPathComponent(NSSTR("_init.sentinel"))->path();
    Ref<NSError> lastError;
    for (int attempt = 1; attempt <= kOpenAttempts; ++attempt) {
        manager->createDirectoryAtPath(m_databaseDirectoryURL->path(), false, nullptr, nullptr);
        // A missing database starts from the seed when the bundle has one;
        // without it the store makes an empty one.
        if (attempt == 1 && !databaseExists && m_storeType->isEqual(NSSQLiteStoreType))
            copyDBFromBundleToLocation(m_databaseURL, nullptr);
        int sentinel = ::open(sentinelPath->UTF8String(), O_WRONLY | O_CREAT | O_CLOEXEC, 0660);
        if (sentinel >= 0)
            ::close(sentinel);
        lastError = nullptr;
        Ref<NSPersistentStore> store = m_persistentCoordinator->addPersistentStoreWithType(m_storeType, nullptr, m_databaseURL, options, &lastError);
        ::unlink(sentinelPath->UTF8String());
        if (store) {
            m_persistentStore = store;
            return true;
        }
        if (hv::isCoreDataDatabaseCorruptionError(lastError))
            m_status |= HVStoreStatusCorrupt;
        else if (lastError && lastError->domain()->isEqual(NSCocoaErrorDomain) && lastError->code() == 134100)
            m_status |= HVStoreStatusModelChanged;
        else
            m_status |= HVStoreStatusOpenFailed;
        trashItem(m_databaseDirectoryURL);
    }
    if (error)
        *error = lastError;
    return false;
}

// MARK: - Files and metadata

Ref<NSPersistentStoreCoordinator> HVStore::persistentCoordinator() const
{
    HVAssert(!isDisposed(), "Accessing a disposed store.");
    return m_persistentCoordinator;
}

uint64_t HVStore::sizeOfFile(NSURL* url)
{
    if (!url)
        return 0;
    Ref<NSDictionary> attributes = NSFileManager::defaultManager()->attributesOfItemAtPath(url->path(), nullptr);
    auto* size = attributes ? dyn_cast<NSNumber>(attributes->objectForKey(NSFileSize)) : nullptr;
    return size ? size->unsignedLongLongValue() : 0;
}

uint64_t HVStore::databaseFileSize() const
{
    return sizeOfFile(m_databaseURL);
}

void HVStore::trashDatabaseAtPathOnNextOpen(NSString* path)
{
    int32_t value = 1;
    if (path)
        setxattr(path->UTF8String(), trashFlagName().c_str(), &value, sizeof(value), 0);
}

void HVStore::trashDatabaseOnNextOpen()
{
    if (m_databaseURL)
        trashDatabaseAtPathOnNextOpen(m_databaseURL->path());
}

Ref<NSDictionary> HVStore::metadata() const
{
    Ref<NSPersistentStoreCoordinator> coordinator = m_persistentCoordinator;
    if (!coordinator || !m_persistentStore)
        return nullptr;
    coordinator->lock();
    Ref<NSDictionary> metadata = coordinator->metadataForPersistentStore(m_persistentStore);
    coordinator->unlock();
    return metadata;
}

Ref<NSObject> HVStore::metadataValueForKey(NSString* key) const
{
    Ref<NSDictionary> values = metadata();
    return values ? Ref<NSObject>(values->objectForKey(key)) : nullptr;
}

void HVStore::setMetadataValue(NSObject* value, NSString* key)
{
    Ref<NSPersistentStoreCoordinator> coordinator = m_persistentCoordinator;
    if (!coordinator || !m_persistentStore)
        return;
    coordinator->lock();
    Ref<NSMutableDictionary> values = NSMutableDictionary::dictionaryWithDictionary(coordinator->metadataForPersistentStore(m_persistentStore));
    if (value)
        values->setObject(value, key);
    else
        values->removeObjectForKey(key);
    coordinator->setMetadata(values, m_persistentStore);
    coordinator->unlock();
}

Ref<NSManagedObjectID> HVStore::metadataObjectIDForKey(NSString* key) const
{
    auto* string = dyn_cast<NSString>(metadataValueForKey(key).get());
    return string ? managedObjectIDForURIRepresentation(NSURL::URLWithString(string)) : nullptr;
}

void HVStore::setMetadataObjectID(NSManagedObjectID* objectID, NSString* key)
{
    HVAssert(!objectID || !objectID->isTemporaryID(), "persisting temporary objectID:%@ key:%@", objectID, key);
    setMetadataValue(objectID ? objectID->URIRepresentation()->absoluteString().get() : nullptr, key);
}

void HVStore::saveMetadata(std::function<void(NSError*)> completion)
{
    Ref<HVManagedObjectContext> context = m_rootContext ? m_rootContext : truthContext();
    if (!context)
        return;
    context->performBlock([context, completion] {
        Ref<NSError> error;
        context->save(&error);
        if (completion)
            completion(error);
    });
}

Ref<NSManagedObjectID> HVStore::managedObjectIDForURIRepresentation(NSURL* url) const
{
    return m_persistentCoordinator && url ? m_persistentCoordinator->managedObjectIDForURIRepresentation(url) : nullptr;
}

// MARK: - Contexts

Ref<HVManagedObjectContext> HVStore::mainContext() const
{
    Locker locker { m_lock };
    return m_mainContext;
}

Ref<HVManagedObjectContext> HVStore::truthContext() const
{
    Locker locker { m_lock };
    return m_truthContext;
}

HVStorePrimaryKeyCache* HVStore::primaryKeyCache() const
{
    return m_primaryKeyCache.get();
}

Ref<NSArray> HVStore::allContexts() const
{
    if (isDisposed())
        return nullptr;
    Ref<NSMutableArray> contexts = NSMutableArray::array();
    Locker locker { m_lock };
    for (const Ref<HVManagedObjectContext>& context : m_contexts)
        contexts->addObject(context);
    return contexts;
}

void HVStore::preparePrimaryContexts()
{
    if (!m_persistentCoordinator)
        return;
    if (parentChildContextsEnabled() && !m_storeType->isEqual(NSInMemoryStoreType)) {
        m_rootContext = newContext(NSPrivateQueueConcurrencyType, primaryLabel(".root"));
        m_rootContext->setMergePolicy(NSMergePolicy::policyOfType(NSOverwriteMergePolicyType));
    }
    HVAssertMainThread();
    Ref<HVManagedObjectContext> mainContext = newContext(NSMainQueueConcurrencyType, primaryLabel(".main"));
    mainContext->setMergePolicy(NSMergePolicy::policyOfType(NSMergeByPropertyObjectTrumpMergePolicyType));
    Ref<HVManagedObjectContext> truthContext = newContext(NSPrivateQueueConcurrencyType, primaryLabel(".truth"));
    truthContext->setMergePolicy(NSMergePolicy::policyOfType(NSOverwriteMergePolicyType));
    Locker locker { m_lock };
    m_mainContext = mainContext;
    m_truthContext = truthContext;
}

Ref<HVManagedObjectContext> HVStore::privateQueueContextWithLabel(NSString* label)
{
    return newContext(NSPrivateQueueConcurrencyType, label);
}

Ref<HVManagedObjectContext> HVStore::queueContextWithConcurrencyType(NSUInteger concurrencyType, NSString* label)
{
    return newContext(concurrencyType, label);
}

Ref<HVManagedObjectContext> HVStore::newContext(NSUInteger concurrencyType, NSString* label)
{
    HVAssert(!isDisposed(), "Accessing a disposed store.");
    if (!m_persistentCoordinator)
        return nullptr;
    bool known = concurrencyType == NSConfinementConcurrencyType || concurrencyType == NSPrivateQueueConcurrencyType || concurrencyType == NSMainQueueConcurrencyType;
    if (!known) {
        HVAssertNotReached();
        return nullptr;
    }
    Ref<HVManagedObjectContext> context = make<HVManagedObjectContext>(static_cast<NSManagedObjectContextConcurrencyType>(concurrencyType));
    context->setStore(this);
    context->setUndoManager(nullptr);
    context->setLabel(label);
    {
        Locker locker { m_lock };
        m_contexts.push_back(context);
    }
    if (m_rootContext)
        context->setParentContext(m_rootContext);
    else
        context->setPersistentStoreCoordinator(m_persistentCoordinator);
    NSNotificationCenter::defaultCenter()->addObserver(this, sel_registerName("_handleContextSave:"), NSManagedObjectContextDidSaveNotification, context);
    return context;
}

void HVStore::handleContextSave(NSNotification* notification)
{
    auto* saving = cast<HVManagedObjectContext>(notification->object());
    if (saving == m_rootContext.get())
        return;
    std::vector<Ref<HVManagedObjectContext>> contexts;
    {
        Locker locker { m_lock };
        contexts = m_contexts;
    }
    Ref<NSNotification> platformNotification(notification);
    NSNotificationCenter::defaultCenter()->postNotificationName(HVManagedObjectContextDidSaveNotification, saving, notification->userInfo());
    Ref<NSDictionary> saveUserInfo = saving->hv_saveUserInfo();
    saving->setHv_saveUserInfo(nullptr);
    Ref<NSSet> updatedIDs;
    auto* updated = dyn_cast<NSSet>(notification->userInfo() ? notification->userInfo()->objectForKey(NSUpdatedObjectsKey) : nullptr);
    if (objectUpdateObservingEnabled() && updated && updated->count()) {
        Ref<NSMutableSet> ids = NSMutableSet::setWithCapacity(updated->count());
        for (NSObject* object : *updated)
            ids->addObject(cast<NSManagedObject>(object)->objectID());
        updatedIDs = ids;
    }
    HVStoreObjectUpdateNotifier* notifier = m_updateNotifier;
    Ref<HVStore> protectedThis(this);
    for (const Ref<HVManagedObjectContext>& context : contexts) {
        if (context.get() == saving) {
            notifier->contextDidUpdateObjectIDs(saving, updatedIDs);
            continue;
        }
        if (context == m_rootContext) {
            if (!isRootContextAutoSavingDisabled())
                context->setNeedsAutoSave();
            continue;
        }
        context->performBlock([protectedThis, context, platformNotification, saveUserInfo, updatedIDs, notifier] {
            if (protectedThis->isDisposed())
                return;
            context->setHv_mergeUserInfo(saveUserInfo);
            context->mergeChangesFromContextDidSaveNotification(platformNotification);
            notifier->contextDidUpdateObjectIDs(context, updatedIDs);
        });
    }
}

void HVStore::dispatchContextBarrier(std::function<void()> block)
{
    if (!block) {
        HVFailAssert("This method is useless if you don't pass a block into it.");
        return;
    }
    std::vector<Ref<HVManagedObjectContext>> contexts;
    for (Ref<HVManagedObjectContext> context : { truthContext(), mainContext(), Ref<HVManagedObjectContext>(m_rootContext) }) {
        if (!context)
            break;
        contexts.push_back(context);
    }
    dispatch_group_t group = dispatch_group_create();
    for (size_t i = 0; i < contexts.size(); ++i)
        dispatch_group_enter(group.get());
    dispatch_group_notify(group.get(), dispatch_get_main_queue().get(), std::move(block));
    for (const Ref<HVManagedObjectContext>& context : contexts)
        context->performBlock([group] { dispatch_group_leave(group.get()); });
}

// MARK: - Autosave and pending writes

void HVStore::scheduleContextAutoSave(HVManagedObjectContext* context)
{
    bool grew = false;
    {
        Locker locker { m_lock };
        if (std::find(m_autoSaveContexts.begin(), m_autoSaveContexts.end(), context) == m_autoSaveContexts.end()) {
            m_autoSaveContexts.push_back(Ref<HVManagedObjectContext>(context));
            grew = true;
        }
        if (grew)
            beginPendingWrite();
        if (m_autoSaveTimer)
            return;
    }
    dispatch_source_t timer = dispatch_source_create(DISPATCH_SOURCE_TYPE_TIMER, 0, 0, dispatch_get_main_queue().get());
    dispatch_source_set_timer(timer.get(), dispatch_time(DISPATCH_TIME_NOW, kAutoSaveDelay), DISPATCH_TIME_FOREVER, 1);
    Weak<HVStore> weakThis(this);
    dispatch_source_set_event_handler(timer.get(), [weakThis] {
        if (Ref<HVStore> store = weakThis.lock()) {
            // The timer goes before the set is drained, so that a context
            // queued meanwhile arms a new one.
            store->setAutoSaveTimer(nullptr);
            store->autoSaveContexts();
        }
    });
    Locker locker { m_lock };
    if (!m_autoSaveTimer)
        installTimer(m_autoSaveTimer, timer);
}

void HVStore::installTimer(dispatch_source_t& slot, dispatch_source_t timer)
{
    if (timer == slot)
        return;
    if (slot)
        dispatch_source_cancel(slot.get());
    slot = timer;
    if (timer)
        dispatch_resume(timer.get());
}

void HVStore::setAutoSaveTimer(dispatch_source_t timer)
{
    Locker locker { m_lock };
    installTimer(m_autoSaveTimer, timer);
}

void HVStore::autoSaveContexts()
{
    if (isDisposed())
        return;
    std::vector<Ref<HVManagedObjectContext>> contexts;
    {
        Locker locker { m_lock };
        contexts.swap(m_autoSaveContexts);
    }
    Ref<HVStore> protectedThis(this);
    for (const Ref<HVManagedObjectContext>& context : contexts) {
        context->performBlock([protectedThis, context] {
            if (context->needsAutoSave())
                context->save(nullptr);
            protectedThis->endPendingWrite();
        });
    }
}

void HVStore::beginPendingWrite()
{
    m_pendingWriteCount.fetch_add(1);
}

void HVStore::endPendingWrite()
{
    int count = m_pendingWriteCount.fetch_sub(1) - 1;
    HVAssert(count >= 0, "unexpected pendingWriteCount:%d", count);
}

void HVStore::disableRootContextAutoSaving()
{
    m_disableRootContextAutoSavingCount.fetch_add(1);
}

void HVStore::enableRootContextAutoSaving()
{
    int count = m_disableRootContextAutoSavingCount.fetch_sub(1) - 1;
    HVAssert(count >= 0, "unexpected disableRootContextAutoSavingCount:%d", count);
    if (count == 0 && m_rootContext)
        m_rootContext->setNeedsAutoSave();
}

void HVStore::disableRootContextAutoSavingForInterval(double seconds)
{
    Locker locker { m_lock };
    dispatch_source_t timer = dispatch_source_create(DISPATCH_SOURCE_TYPE_TIMER, 0, 0, dispatch_get_main_queue().get());
    dispatch_source_set_timer(timer.get(), dispatch_time(DISPATCH_TIME_NOW, static_cast<int64_t>(seconds * NSEC_PER_SEC)), DISPATCH_TIME_FOREVER, 1);
    Weak<HVStore> weakThis(this);
    dispatch_source_set_event_handler(timer.get(), [weakThis] {
        if (Ref<HVStore> store = weakThis.lock())
            store->setDisableRootAutoSaveTimer(nullptr);
    });
    dispatch_source_set_cancel_handler(timer.get(), [weakThis] {
        if (Ref<HVStore> store = weakThis.lock())
            store->enableRootContextAutoSaving();
    });
    disableRootContextAutoSaving();
    installTimer(m_disableRootAutoSaveTimer, timer);
}

void HVStore::setDisableRootAutoSaveTimer(dispatch_source_t timer)
{
    Locker locker { m_lock };
    installTimer(m_disableRootAutoSaveTimer, timer);
}

void HVStore::cancelIntervalTimerAndEnableRootContextAutoSaving()
{
    setDisableRootAutoSaveTimer(nullptr);
}

void HVStore::performBlockWithRootContextAutoSavingDisabled(const std::function<void()>& block)
{
    if (!block)
        return;
    disableRootContextAutoSaving();
    block();
    enableRootContextAutoSaving();
}

void HVStore::handleMemoryWarning(NSNotification*)
{
    Ref<NSArray> contexts = allContexts();
    if (!contexts)
        return;
    for (NSObject* element : *contexts) {
        Ref<HVManagedObjectContext> context(cast<HVManagedObjectContext>(element));
        context->performBlock([context] { context->hv_didReceiveMemoryWarning(); });
    }
}

// MARK: - Closing

void HVStore::dispose()
{
    HVAssertMainThread();
    HVAssert(!isDisposed(), "Accessing a disposed store.");
    if (!isDisposed())
        disposeStore();
}

void HVStore::trash(std::function<void()> completion)
{
    HVAssertMainThread();
    HVAssert(!isDisposed(), "Accessing a disposed store.");
    if (isDisposed())
        return;
    disposeStore();
    if (!m_databaseDirectoryURL)
        return;
    // The whole directory goes, so that the log files beside the database
    // do not outlive it.
    Ref<NSURL> directory = m_databaseDirectoryURL;
    dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_LOW, 0).get(), [directory, completion] {
        trashItem(directory);
        if (completion)
            dispatch_async(dispatch_get_main_queue().get(), completion);
    });
}

bool HVStore::disposeStore()
{
    setAutoSaveTimer(nullptr);
    m_disposed.store(true);
    resetContexts();
    bool removed = true;
    if (m_persistentStore) {
        removed = m_persistentCoordinator->removePersistentStore(m_persistentStore, nullptr);
        m_persistentStore = nullptr;
    }
    m_persistentCoordinator = nullptr;
    NSNotificationCenter::defaultCenter()->removeObserver(this);
    return removed;
}

void HVStore::resetContexts()
{
    HVAssertMainThread();
    std::vector<Ref<HVManagedObjectContext>> contexts;
    {
        Locker locker { m_lock };
        contexts.swap(m_contexts);
    }
    for (auto context = contexts.rbegin(); context != contexts.rend(); ++context) {
        Ref<HVManagedObjectContext> resetting = *context;
        resetting->performBlockAndWait([&] {
            NSNotificationCenter::defaultCenter()->removeObserver(this, NSManagedObjectContextDidSaveNotification, resetting);
            resetting->reset();
            resetting->setStore(nullptr);
            Locker locker { m_lock };
            if (resetting == m_mainContext)
                m_mainContext = nullptr;
            if (resetting == m_truthContext)
                m_truthContext = nullptr;
        });
    }
}

// MARK: - Description

Ref<NSString> HVStore::f_describeLevel(HVDescriptionLevel level) const
{
    Locker locker { m_lock };
    Ref<NSMutableString> text = NSMutableString::stringWithFormat("<%@:%p", NSStringFromClass(getClass()).get(), this);
    if (level >= 1) {
        text->appendFormat(" storeType:%@", m_storeType.get());
        if (isDisposed())
            text->appendString(NSSTR(" disposed:YES"));
        if (int pending = pendingWriteCount())
            text->appendFormat(" pendingWriteCount:%d", pending);
        if (!m_contexts.empty()) {
            Ref<NSMutableArray> contexts = NSMutableArray::array();
            for (const Ref<HVManagedObjectContext>& context : m_contexts)
                contexts->addObject(context->description());
            text->appendFormat(" contexts:%@", contexts.get());
        }
    }
    if (level > 2) {
        if (m_initialSize)
            text->appendFormat(" initialSize:%@", HVStringFromByteCount(m_initialSize).get());
        text->appendFormat(" currentSize:%@", HVStringFromByteCount(databaseFileSize()).get());
    }
    text->appendString(NSSTR(">"));
    return text;
}

// MARK: - Metadata keys

Ref<NSString> HVStoreMetadataKey(NSString* entityName, NSString* userID)
{
    return NSString::stringWithFormat("%@:%@:%@", HVStoreDomain, entityName, userID);
}

Ref<NSManagedObject> HVStoreObjectForMetadataKey(HVStore* store, NSManagedObjectContext* context, NSString* key)
{
    if (!store || !context)
        return nullptr;
    Ref<NSManagedObjectID> objectID = store->metadataObjectIDForKey(key);
    return objectID ? context->existingObjectWithID(objectID, nullptr) : nullptr;
}
