// HVExceptionHandler.cpp: set-up, metadata, exception reports, memory
// warnings and the start-up upload of the reports.
#include <HVBase/HVExceptionHandler.h>

#include <HVBase/HVBuildInfo.h>
#include <HVBase/HVDirectories.h>
#include <HVBase/HVExceptionUploader.h>
#include <HVBase/HVQueryString.h>
#include <HVBase/HVRecentActivitySentinel.h>
#include <HVBase/HVURL.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSData.h>
#include <Foundation/NSDate.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSException.h>
#include <Foundation/NSFileManager.h>
#include <Foundation/NSJSONSerialization.h>
#include <Foundation/NSMutableString.h>
#include <Foundation/NSNotification.h>
#include <Foundation/NSNotificationCenter.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSObjCRuntime.h>
#include <Foundation/NSOperationQueue.h>
#include <Foundation/NSTimer.h>
#include <Foundation/NSURL.h>
#include <Foundation/NSURLConnection.h>
#include <Foundation/NSUserDefaults.h>
#include <UIKit/UIApplication.h>
#include <UIKit/UIDevice.h>
#include <dispatch/queue.h>
#include <dispatch/time.h>
#include <pthread/hooks.h>

#include <atomic>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cxxabi.h>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <random>
#include <sys/mman.h>
#include <unistd.h>

OBJC_REGISTER_CLASS(HVExceptionHandler)

NSString* const kHVExceptionHandlerWillHandleExceptionNotification = NSString::constantString("kHVExceptionHandlerWillHandleExceptionNotification");
NSString* const kHVExceptionHandlerWillHandleExceptionNotificationExceptionKey = NSString::constantString("kHVExceptionHandlerWillHandleExceptionNotificationExceptionKey");
NSString* const kHVExceptionUserIsEmployee = NSString::constantString("kHVExceptionUserIsEmployee");
NSString* const kHVExceptionIsUploadingKey = NSString::constantString("kHVExceptionIsUploadingKey");

static constexpr const char* kArchitecture = "armv7";
static constexpr int kFatalSignals[] = { SIGHUP, SIGILL, SIGTRAP, SIGTERM, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGXCPU, SIGXFSZ, SIGSYS };
// Large enough for the report writer under the sanitizers.
static constexpr size_t kAlternateStackSize = 256 * 1024;

// MARK: - Helpers

static Ref<NSArray> currentCallStackSymbols()
{
    void* frames[256];
    int count = backtrace(frames, 256);
    char** symbols = backtrace_symbols(frames, count);
    auto lines = NSMutableArray::arrayWithCapacity(static_cast<NSUInteger>(count));
    // The first frame is this function.
    for (int i = 1; symbols && i < count; ++i)
        lines->addObject(NSString::stringWithUTF8String(symbols[i]));
    std::free(symbols);
    return lines;
}

static char* copyUTF8(NSString* string, uint32_t* length)
{
    if (!string) {
        *length = 0;
        return nullptr;
    }
    char* copy = strdup(string->UTF8String());
    *length = copy ? static_cast<uint32_t>(std::strlen(copy)) : 0;
    return copy;
}

static void replaceString(char*& field, uint32_t& length, NSString* value)
{
    std::free(field);
    field = copyUTF8(value, &length);
}

// Every ";" removed and every ":" replaced by "_", so a field cannot break
// the report's "key: value; " layout.
static Ref<NSString> cleanedField(NSString* text)
{
    if (!text)
        return NSSTR("(null)");
    return text->stringByReplacingOccurrencesOfString(NSSTR(";"), NSSTR(""))->stringByReplacingOccurrencesOfString(NSSTR(":"), NSSTR("_"));
}

static NSString* orZero(NSString* value)
{
    return value && value->length() ? value : NSSTR("0");
}

static Ref<HVExceptionHandler> installedHandler()
{
    Id<HVSoftAssertLogging> handler = HVCurrentExceptionHandler();
    return Ref<HVExceptionHandler>(dyn_cast<HVExceptionHandler>(handler.object()));
}

static uintptr_t mainImageAddress()
{
    uintptr_t address = 0;
    dl_iterate_phdr([](dl_phdr_info* info, size_t, void* context) -> int {
        uintptr_t start = UINTPTR_MAX;
        for (int i = 0; i < info->dlpi_phnum; ++i) {
            if (info->dlpi_phdr[i].p_type == PT_LOAD)
                start = std::min<uintptr_t>(start, info->dlpi_addr + info->dlpi_phdr[i].p_vaddr);
        }
        *static_cast<uintptr_t*>(context) = start == UINTPTR_MAX ? 0 : start;
        return 1; // the main program comes first
    },
        &address);
    return address;
}

// MARK: - Creation

HVExceptionHandler::HVExceptionHandler(NSString* appID, NSString* buildBranchName, NSString* buildNumber, NSString* buildRevision,
    NSString* buildTime, NSString* bundleID, NSString* localeIdentifier, bool isProductionBuild, NSString* exceptionDirectory,
    int32_t processId)
    : m_fileManager(make<NSFileManager>())
    , m_appID(appID->copy())
    , m_buildBranchName(buildBranchName->copy())
    , m_buildNumber(buildNumber->copy())
    , m_buildRevision(buildRevision->copy())
    , m_buildTime(buildTime->copy())
    , m_bundleID(bundleID->copy())
    , m_localeIdentifier(localeIdentifier->copy())
    , m_exceptionPid(processId)
    , m_isProductionBuild(isProductionBuild)
    , m_additionalExceptionInfo(NSMutableDictionary::dictionary())
    , m_exceptionDirectory(exceptionDirectory ? exceptionDirectory->copy() : nullptr)
{
    m_exceptionURL = NSURL::URLWithString(NSString::stringWithFormat("https://%@/a/solvary_exception_log.php", HVHostForHostKind(HVHostKindMobileWeb)));
    m_didEnterBackgroundObserver = NSNotificationCenter::defaultCenter()->addObserverForName(UIApplicationDidEnterBackgroundNotification,
        UIApplication::sharedApplication(), nullptr, [weakThis = Weak<HVExceptionHandler>(this)](NSNotification*) {
            // _applicationDidEnterBackgroundNotification:
            if (Ref<HVExceptionHandler> self = weakThis.lock())
                self->m_appSessionExceptionHandlers.clear();
        });
}

HVExceptionHandler::HVExceptionHandler(NSString* appID, NSString* buildBranchName, NSString* buildNumber, NSString* buildRevision,
    NSString* buildTime, NSString* bundleID, NSString* localeIdentifier)
    : HVExceptionHandler(appID, buildBranchName, buildNumber, buildRevision, buildTime, bundleID, localeIdentifier, true,
        HVCachesDirectoryPath(), static_cast<int32_t>(getpid()))
{
}

HVExceptionHandler::~HVExceptionHandler()
{
    NSNotificationCenter* center = NSNotificationCenter::defaultCenter();
    for (Ref<NSObject>* token : { &m_didEnterBackgroundObserver, &m_appDidBecomeActiveObserver, &m_appBackgroundObserver }) {
        if (*token)
            center->removeObserver(token->get());
    }
    if (m_memoryWarningSurvivalTimer)
        m_memoryWarningSurvivalTimer->invalidate();
    if (m_didFillCrashPaths) {
        for (HVReportSlot& slot : HVCrashReportSlots) {
            for (char** path : { &slot.errorPath, &slot.paramsPath, &slot.agentPath }) {
                std::free(*path);
                *path = nullptr;
            }
        }
        std::free(std::exchange(HVMemoryWarningLogPath, nullptr));
        std::free(std::exchange(HVCrashErrorLinkPath, nullptr));
        HVErrorMetadataConfigFree(HVSwapSignalMetadata(nullptr));
    }
    std::free(m_errorMetadataConfig.preamble);
    std::free(m_errorMetadataConfig.errorParams);
    std::free(m_errorMetadataConfig.userAgent);
}

// MARK: - Set-up

void HVExceptionHandler::setupExceptionHandlers()
{
    setupHandlers();
    // _checkPreviousExceptionsAndExitIfNecessary: a background launch that
    // keeps crashing ends at once.
    if (UIApplication::sharedApplication()->applicationState() == UIApplicationStateBackground && _hasAppCrashedTooMuchRecently())
        std::_Exit(0);
}

static char* copyPath(const Ref<NSString>& path)
{
    return strdup(path->UTF8String());
}

// A stack overflow leaves no stack for the handler: it runs on the thread's
// alternate stack, a mapping with a guard page below it. The one it replaced
// is put back when the thread ends.
struct ThreadAlternateStack {
    char* mapping { nullptr };
    stack_t replaced {};
};
static thread_local ThreadAlternateStack t_alternateStack;
static std::atomic<pthread_introspection_hook_t> s_previousThreadHook;

static size_t pageSize()
{
    static const size_t size = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    return size;
}

static void installAlternateStack()
{
    ThreadAlternateStack& own = t_alternateStack;
    if (own.mapping)
        return;
    size_t guard = pageSize();
    void* mapping = mmap(nullptr, guard + kAlternateStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED)
        return;
    stack_t alternate {};
    alternate.ss_sp = static_cast<char*>(mapping) + guard;
    alternate.ss_size = kAlternateStackSize;
    if (mprotect(mapping, guard, PROT_NONE) != 0 || sigaltstack(&alternate, &own.replaced) != 0) {
        munmap(mapping, guard + kAlternateStackSize);
        return;
    }
    own.mapping = static_cast<char*>(mapping);
}

static void removeAlternateStack()
{
    ThreadAlternateStack& own = t_alternateStack;
    if (!own.mapping)
        return;
    size_t guard = pageSize();
    stack_t current {};
    // Never while a handler runs on it; a stack someone installed since is
    // left alone, ours is still freed.
    if (sigaltstack(nullptr, &current) != 0 || (current.ss_flags & SS_ONSTACK))
        return;
    if (current.ss_sp == own.mapping + guard)
        sigaltstack(&own.replaced, nullptr);
    munmap(own.mapping, guard + kAlternateStackSize);
    own = {};
}

// Every thread the platform starts gets its own alternate stack.
static void threadStartHook(unsigned int event, pthread_t thread, void* address, size_t size)
{
    if (event == PTHREAD_INTROSPECTION_THREAD_START)
        installAlternateStack();
    if (pthread_introspection_hook_t previous = s_previousThreadHook.load())
        previous(event, thread, address, size);
    if (event == PTHREAD_INTROSPECTION_THREAD_TERMINATE)
        removeAlternateStack();
}

static void installProcessHandlers()
{
    std::set_terminate(HVTerminateHandler);
    signal(SIGPIPE, SIG_IGN);
    HVCrashReportPrepare();
    installAlternateStack();
    s_previousThreadHook = pthread_introspection_hook_install(threadStartHook);
    for (int signalNumber : kFatalSignals) {
        struct sigaction action {};
        sigemptyset(&action.sa_mask);
        action.sa_handler = HVSignalHandler;
        action.sa_flags = SA_ONSTACK;
        sigaction(signalNumber, &action, nullptr);
    }
}

void HVExceptionHandler::setupHandlers()
{
    if (!HVCurrentExceptionHandler())
        HVSetCurrentExceptionHandler(Id<HVSoftAssertLogging>(this));

    for (int i = 0; i < kHVCrashReportSlotCount; ++i) {
        HVReportSlot& slot = HVCrashReportSlots[i];
        if (!slot.errorPath) {
            slot.errorPath = copyPath(_exceptionFilename(NSSTR("error"), i));
            m_didFillCrashPaths = true;
        }
        if (!slot.paramsPath)
            slot.paramsPath = copyPath(_exceptionFilename(NSSTR("error_params"), i));
        if (!slot.agentPath)
            slot.agentPath = copyPath(_exceptionFilename(NSSTR("error_user_agent"), i));
    }
    if (!HVMemoryWarningLogPath)
        HVMemoryWarningLogPath = copyPath(_exceptionFilename(NSSTR("memory_warning_log")));
    if (!HVCrashTimestampsPath)
        HVCrashTimestampsPath = copyPath(_exceptionFilename(NSSTR("exception_timestamps")));
    if (!HVCrashErrorLinkPath)
        HVCrashErrorLinkPath = copyPath(_exceptionFilename(NSSTR("error")));

    {
        Locker locker { m_lock };
        if (!m_errorMetadataConfig.preamble) {
            m_preamble = _exceptionInfoPreamble();
            m_errorMetadataConfig.preamble = copyUTF8(m_preamble, &m_errorMetadataConfig.preambleLen);
        }
        if (m_errorMetadataConfig.errorParams)
            _updateSignalsMetadata();
        else
            _updateErrorParams();
    }

    static bool didInstall = false;
    if (!didInstall) {
        didInstall = true;
        installProcessHandlers();
        HVStartImageMonitor();
    }
    _setupUnexpectedTerminationHandlers();
    _setupAppDidBecomeActiveHandler();
}

void HVExceptionHandler::_setupUnexpectedTerminationHandlers()
{
    if (m_appBackgroundObserver)
        return;
    m_appBackgroundObserver = NSNotificationCenter::defaultCenter()->addObserverForName(UIApplicationDidEnterBackgroundNotification,
        nullptr, NSOperationQueue::mainQueue(), [weakThis = Weak<HVExceptionHandler>(this)](NSNotification*) {
            if (Ref<HVExceptionHandler> self = weakThis.lock())
                self->_stopHandlingMemoryWarning();
        });
}

void HVExceptionHandler::_setupAppDidBecomeActiveHandler()
{
    if (m_appDidBecomeActiveObserver)
        return;
    m_appDidBecomeActiveObserver = NSNotificationCenter::defaultCenter()->addObserverForName(UIApplicationDidBecomeActiveNotification,
        nullptr, NSOperationQueue::mainQueue(), [weakThis = Weak<HVExceptionHandler>(this)](NSNotification*) {
            // Only crashes shortly after a launch count towards a crash loop.
            dispatch_after(dispatch_time(DISPATCH_TIME_NOW, static_cast<int64_t>(5 * NSEC_PER_SEC)),
                dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_LOW, 0), [weakThis] {
                    if (Ref<HVExceptionHandler> self = weakThis.lock())
                        self->_cleanupExceptionTimestampFile();
                });
        });
}

void HVExceptionHandler::_cleanupExceptionTimestampFile()
{
    m_fileManager->removeItemAtPath(_exceptionFilename(NSSTR("exception_timestamps")), nullptr);
}

void HVExceptionHandler::tearDownExceptionHandlers()
{
    if (m_appBackgroundObserver)
        NSNotificationCenter::defaultCenter()->removeObserver(m_appBackgroundObserver.get());
    m_appBackgroundObserver = nullptr;
    _stopHandlingMemoryWarning();
}

bool HVExceptionHandler::_hasAppCrashedTooMuchRecently()
{
    Ref<NSData> data = NSData::dataWithContentsOfFile(_exceptionFilename(NSSTR("exception_timestamps")));
    if (!data || data->length() < 8)
        return false;
    if (data->length() > 20)
        return true;
    int32_t secondToLast = 0;
    std::memcpy(&secondToLast, static_cast<const char*>(data->bytes()) + data->length() - 8, sizeof secondToLast);
    int64_t now = static_cast<int64_t>(time(nullptr));
    return secondToLast <= now && now - secondToLast < 30;
}

// MARK: - Metadata

Ref<NSString> HVExceptionHandler::_exceptionInfoPreamble()
{
    Ref<NSMutableString> preamble = NSMutableString::stringWithString(NSString::stringWithFormat(
        "Device: %@; app_version: %@; build_number: %@; ios_version: %@; model: %@; load_address: %p; architecture: %@; jail_broken: %@; running_in_shell: %@; ",
        UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiomPad ? NSSTR("iPad") : NSSTR("iPhone"),
        HVBuildInfo::appVersion(), m_buildNumber, UIDevice::currentDevice()->systemVersion(), UIDevice::currentDevice()->model(),
        reinterpret_cast<void*>(mainImageAddress()), NSString::stringWithUTF8String(kArchitecture),
        // A handler for this scheme comes only with a jailbroken device.
        UIApplication::sharedApplication()->canOpenURL(NSURL::URLWithString(NSSTR("czdjb://"))) ? NSSTR("yes") : NSSTR("no"),
        m_runningInShell ? NSSTR("yes") : NSSTR("no")));
    Locker locker { m_lock };
    for (NSObject* key : *m_additionalExceptionInfo)
        preamble->appendString(NSString::stringWithFormat("%@: %@; ", key, m_additionalExceptionInfo->objectForKey(key)));
    return preamble;
}

void HVExceptionHandler::_updateErrorParams()
{
    Locker locker { m_lock };
    auto params = NSMutableDictionary::dictionaryWithKeysAndObjects({
        { NSSTR("user"), orZero(m_userID) },
        { NSSTR("deviceid"), orZero(m_deviceID) },
        { NSSTR("sessionid"), orZero(m_sessionID) },
        { NSSTR("appid"), m_appID.get() },
        { NSSTR("branchName"), m_buildBranchName.get() },
        { NSSTR("build"), m_buildNumber.get() },
        { NSSTR("revision"), m_buildRevision.get() },
        { NSSTR("buildTime"), m_buildTime.get() },
        { NSSTR("bundleid"), m_bundleID.get() },
        { NSSTR("locale"), m_localeIdentifier.get() },
        { NSSTR("architecture"), NSString::stringWithUTF8String(kArchitecture).get() },
    });
    for (NSObject* key : *m_additionalExceptionInfo)
        params->setObject(m_additionalExceptionInfo->objectForKey(key), key);
    Ref<NSData> json = NSJSONSerialization::dataWithJSONObject(params, NSJSONWritingOptions(0), nullptr);
    std::free(m_errorMetadataConfig.errorParams);
    m_errorMetadataConfig.errorParams = nullptr;
    m_errorMetadataConfig.errorParamsLen = 0;
    if (json) {
        m_errorMetadataConfig.errorParams = strndup(static_cast<const char*>(json->bytes()), json->length());
        m_errorMetadataConfig.errorParamsLen = m_errorMetadataConfig.errorParams ? static_cast<uint32_t>(json->length()) : 0;
    }
    _updateSignalsMetadata();
}

void HVExceptionHandler::_updateSignalsMetadata()
{
    Locker locker { m_lock };
    HVErrorMetadataConfigFree(HVSwapSignalMetadata(HVErrorMetadataConfigCopy(&m_errorMetadataConfig)));
    HVUpdateLoadedImages();
}

std::string HVExceptionHandler::errorParamsText()
{
    Locker locker { m_lock };
    return m_errorMetadataConfig.errorParams ? std::string(m_errorMetadataConfig.errorParams, m_errorMetadataConfig.errorParamsLen) : std::string();
}

void HVExceptionHandler::setIdentity(Ref<NSString>& field, NSString* value)
{
    if ((!field && !value) || (field && value && field->isEqualToString(value)))
        return;
    field = value ? value->copy() : nullptr;
    _updateErrorParams();
}

void HVExceptionHandler::setDeviceID(NSString* deviceID)
{
    setIdentity(m_deviceID, deviceID);
}

void HVExceptionHandler::setUserID(NSString* userID)
{
    setIdentity(m_userID, userID);
}

void HVExceptionHandler::setSessionID(NSString* sessionID)
{
    setIdentity(m_sessionID, sessionID);
}

void HVExceptionHandler::setExceptionInfoString(NSString* string, NSString* key)
{
    if (!key)
        return;
    {
        Locker locker { m_lock };
        if (string)
            m_additionalExceptionInfo->setObject(string->copy(), key);
        else
            m_additionalExceptionInfo->removeObjectForKey(key);
    }
    _updateErrorParams();
}

void HVExceptionHandler::setUserAgent(NSString* userAgent)
{
    Locker locker { m_lock };
    replaceString(m_errorMetadataConfig.userAgent, m_errorMetadataConfig.userAgentLen, userAgent);
    _updateSignalsMetadata();
}

Ref<NSString> HVExceptionHandler::_getUserAgent()
{
    Locker locker { m_lock };
    return m_errorMetadataConfig.userAgent ? NSString::stringWithUTF8String(m_errorMetadataConfig.userAgent) : nullptr;
}

HVErrorMetadataConfig* HVExceptionHandler::copyErrorMetadataConfig(NSDictionary* extra)
{
    Locker locker { m_lock };
    if (extra) {
        for (NSObject* key : *extra)
            setExceptionInfoString(dyn_cast<NSString>(extra->objectForKey(key)), dyn_cast<NSString>(key));
    }
    HVErrorMetadataConfig* copy = HVErrorMetadataConfigCopy(&m_errorMetadataConfig);
    if (extra) {
        for (NSObject* key : *extra)
            setExceptionInfoString(nullptr, dyn_cast<NSString>(key));
    }
    return copy;
}

bool HVExceptionHandler::writeSoftAssertFile(const char* sourcePath, int line, NSString* message, NSDictionary* extra)
{
    return HVWriteSoftAssertFile(this, sourcePath, line, message, extra);
}

void HVExceptionHandler::setMemoryWarningCrashLog(NSDictionary* log)
{
    m_memoryWarningCrashLog = log ? log->copy() : nullptr;
}

void HVExceptionHandler::setExceptionURL(NSURL* url)
{
    m_exceptionURL = url;
}

void HVExceptionHandler::setPreamble(NSString* preamble)
{
    m_preamble = preamble ? preamble->copy() : nullptr;
}

// MARK: - Exceptions

Ref<NSString> HVExceptionHandler::_getExceptionInfoForClass(NSString* className, NSString* name, NSString* reason, NSArray* symbols)
{
    Ref<NSMutableString> text = NSMutableString::stringWithString(_exceptionInfoPreamble());
    int index = HVCurrentThreadIndex();
    Ref<NSString> thread = index < 0 ? Ref<NSString>(NSSTR("(unknown)")) : NSString::stringWithFormat("%d", index);
    text->appendString(NSString::stringWithFormat("class: %@; name: %@; reason: %@; time: %ld; backtrace:\n\nThread #%@ Crashed:\n",
        cleanedField(className), cleanedField(name), cleanedField(reason), static_cast<long>(time(nullptr)), thread));
    if (symbols) {
        for (NSObject* line : *symbols) {
            text->appendString(cleanedField(dyn_cast<NSString>(line)));
            text->appendString(NSSTR("\n"));
        }
    }
    return text;
}

Ref<NSString> HVExceptionHandler::getExceptionInfo(NSException* exception)
{
    if (!exception)
        return _getExceptionInfoForClass(NSSTR("Unknown exception class"), NSSTR("Unknown exception"), NSSTR("Unknown exception reason"), currentCallStackSymbols());
    return _getExceptionInfoForClass(NSStringFromClass(exception->getClass()), exception->name(), exception->reason(), exception->callStackSymbols());
}

void HVExceptionHandler::_handleException(NSException* exception)
{
    _handleException(exception, NSStringFromClass(exception->getClass()), exception->name(), exception->reason(), exception->callStackSymbols());
}

void HVExceptionHandler::_handleExceptionWithClass(NSString* className, NSString* name, NSString* reason, NSArray* symbols)
{
    _handleException(nullptr, className, name, reason, symbols);
}

void HVExceptionHandler::_handleException(NSException* exception, NSString* className, NSString* name, NSString* reason, NSArray* symbols)
{
    if (!HVCrashLockAcquire())
        return;
    // Not a signal handler: the image list may be brought up to date.
    HVUpdateLoadedImages();

    HVErrorMetadataConfig* metadata = nullptr;
    {
        Locker locker { m_lock };
        metadata = HVErrorMetadataConfigCopy(&m_errorMetadataConfig);
        if (metadata && !metadata->userAgent && m_userAgentFormatter)
            metadata->userAgent = copyUTF8(m_userAgentFormatter->formattedUserAgent(), &metadata->userAgentLen);
    }
    const HVReportSlot* slot = HVClaimReportSlot(HVCrashTimestampsPath, metadata, HVCrashReportSlots, kHVCrashReportSlotCount);
    Ref<NSString> text = _getExceptionInfoForClass(className, name, reason, symbols);
    if (slot && slot->errorPath) {
        int fd = open(slot->errorPath, O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
        if (fd >= 0) {
            const char* utf8 = text->UTF8String();
            HVWriteBytes(fd, utf8, std::strlen(utf8));
            HVWriteOtherThreadsBacktraces(fd);
            HVWriteBinaryImages(fd);
            close(fd);
            if (HVCrashErrorLinkPath) {
                unlink(HVCrashErrorLinkPath);
                [[maybe_unused]] int linked = symlink(slot->errorPath, HVCrashErrorLinkPath);
            }
        }
    }

    auto blocks = m_appSessionExceptionHandlers;
    for (auto& entry : blocks)
        entry.second();

    Ref<NSDictionary> userInfo = exception ? NSDictionary::dictionaryWithObject(exception, kHVExceptionHandlerWillHandleExceptionNotificationExceptionKey) : nullptr;
    NSNotificationCenter::defaultCenter()->postNotificationName(kHVExceptionHandlerWillHandleExceptionNotification, this, userInfo);

    HVCrashLockRelease();
    if (HVShouldCrashOnException.load()) {
        signal(SIGABRT, SIG_DFL);
        std::abort();
    }
    HVErrorMetadataConfigFree(metadata);
}

void HVExceptionHandler::_handleCXXException(const std::exception& exception)
{
    const char* mangled = typeid(exception).name();
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    Ref<NSString> className = NSString::stringWithUTF8String(demangled && status == 0 ? demangled : mangled);
    std::free(demangled);
    if (Ref<HVExceptionHandler> handler = installedHandler())
        handler->_handleExceptionWithClass(className, NSSTR("Unhandled C++ exception"), NSString::stringWithUTF8String(exception.what()), currentCallStackSymbols());
}

void HVExceptionHandler::setAppSessionExceptionHandlerWithKey(NSString* key, std::function<void()> block)
{
    HVAssert(key, "Exception handler being registered with a nil key");
    HVAssert(block, "Exception handler cannot be nil");
    if (!key || !block)
        return;
    for (auto& entry : m_appSessionExceptionHandlers) {
        if (entry.first->isEqualToString(key)) {
            entry.second = std::move(block);
            return;
        }
    }
    m_appSessionExceptionHandlers.emplace_back(key->copy(), std::move(block));
}

void HVExceptionHandler::clearAppSessionExceptionHandlerWithKey(NSString* key)
{
    HVAssert(key, "Exception handler being registered with a nil key");
    if (!key)
        return;
    std::erase_if(m_appSessionExceptionHandlers, [&](const auto& entry) { return entry.first->isEqualToString(key); });
}

void HVExceptionHandler::setShouldCrashOnException(bool shouldCrash)
{
    HVShouldCrashOnException.store(shouldCrash ? 1 : 0);
}

static void reportThroughInstalledHandler(NSString* className, NSString* name, NSString* reason)
{
    if (Ref<HVExceptionHandler> handler = installedHandler())
        handler->_handleExceptionWithClass(className, name, reason, currentCallStackSymbols());
}

void HVTerminateHandler()
{
    std::exception_ptr current = std::current_exception();
    if (!current)
        return;
    try {
        std::rethrow_exception(current);
    } catch (const ObjCException& exception) {
        if (Ref<HVExceptionHandler> handler = installedHandler())
            handler->_handleException(exception.exception());
    } catch (const Ref<NSObject>&) {
        reportThroughInstalledHandler(NSSTR("Unknown Objective-C exception class"), NSSTR("Unknown Objective-C exception name"), NSSTR("Unknown Objective-C exception reason"));
    } catch (const NSObject*) {
        reportThroughInstalledHandler(NSSTR("Unknown Objective-C exception class"), NSSTR("Unknown Objective-C exception name"), NSSTR("Unknown Objective-C exception reason"));
    } catch (const std::exception& exception) {
        HVExceptionHandler::_handleCXXException(exception);
    } catch (const std::exception* exception) {
        if (exception)
            HVExceptionHandler::_handleCXXException(*exception);
    } catch (int) {
        reportThroughInstalledHandler(NSSTR("int"), NSSTR("int"), NSSTR("ZXing probably threw an int"));
    } catch (...) {
        reportThroughInstalledHandler(NSSTR("Unknown C++ error class"), NSSTR("Unknown C++ error name"), NSSTR("Unknown C++ error reason"));
    }
}

void HVUnexpectedHandler()
{
    reportThroughInstalledHandler(NSSTR("Unexpected C++ error class"), NSSTR("Unexpected C++ error name"), NSSTR("Unexpected C++ error reason"));
}

// MARK: - Test entry points

void HVExceptionHandler::handleTestSignal(int signalNumber)
{
    HVSignalHandler(signalNumber);
}

void HVExceptionHandler::handleTestException(NSException* exception)
{
    _handleExceptionWithClass(NSStringFromClass(exception->getClass()), exception->name(), exception->reason(), exception->callStackSymbols());
}

void HVExceptionHandler::handleTestCXXException(const std::exception& exception)
{
    _handleCXXException(exception);
}

Ref<NSString> HVExceptionHandler::getTestErrorFilePath()
{
    return _exceptionFilename(NSSTR("error"));
}

Ref<NSArray> HVExceptionHandler::getTestErrorFilesContent()
{
    auto contents = NSMutableArray::array();
    for (int i = 0; i < kHVCrashReportSlotCount; ++i) {
        if (Ref<NSData> data = NSData::dataWithContentsOfFile(_exceptionFilename(NSSTR("error"), i)))
            contents->addObject(NSString::stringWithData(data, NSUTF8StringEncoding));
    }
    return contents;
}

// MARK: - Files

Ref<NSString> HVExceptionHandler::_exceptionFilename(NSString* name) const
{
    return m_exceptionDirectory->stringByAppendingPathComponent(name);
}

Ref<NSString> HVExceptionHandler::_exceptionFilename(NSString* name, int index) const
{
    return _exceptionFilename(NSString::stringWithFormat("%@.%d", name, index));
}

Ref<NSData> HVExceptionHandler::lastExceptionData()
{
    return NSData::dataWithContentsOfFile(_exceptionFilename(NSSTR("last_exception")));
}

Ref<NSArray> HVExceptionHandler::getAssertFilenames()
{
    auto names = NSMutableArray::array();
    Ref<NSArray> contents = m_fileManager->contentsOfDirectoryAtPath(m_exceptionDirectory, nullptr);
    if (!contents)
        return names;
    Ref<NSString> ownSuffix = NSString::stringWithFormat(".%d", m_exceptionPid);
    for (NSObject* object : *contents) {
        auto* name = dyn_cast<NSString>(object);
        if (name && name->hasPrefix(NSSTR("soft_assert_params")) && !name->hasSuffix(ownSuffix))
            names->addObject(name);
    }
    return names;
}

void HVExceptionHandler::setIsUploading(bool isUploading)
{
    Ref<NSUserDefaults> defaults = NSUserDefaults::standardUserDefaults();
    defaults->setBool(isUploading, kHVExceptionIsUploadingKey);
    defaults->synchronize();
}

bool HVExceptionHandler::userIsEmployee() const
{
    return NSUserDefaults::standardUserDefaults()->boolForKey(kHVExceptionUserIsEmployee);
}

void HVExceptionHandler::setUserIsEmployee(bool isEmployee)
{
    NSUserDefaults::standardUserDefaults()->setBool(isEmployee, kHVExceptionUserIsEmployee);
}

Ref<NSString> HVExceptionHandler::URLEncodeString(NSString* string)
{
    if (!string)
        return nullptr;
    static constexpr const char* kAlwaysEscaped = " \"%<>\\^`{|}";
    static constexpr const char* kReserved = ":/?#[]@!$&'()*+,;=";
    std::string escaped;
    for (unsigned char byte : std::string_view(string->UTF8String())) {
        if (byte > 0x20 && byte < 0x7f && !std::strchr(kAlwaysEscaped, byte) && !std::strchr(kReserved, byte)) {
            escaped += static_cast<char>(byte);
            continue;
        }
        escaped += '%';
        escaped += "0123456789ABCDEF"[byte >> 4];
        escaped += "0123456789ABCDEF"[byte & 15];
    }
    return NSString::stringWithUTF8String(escaped);
}

// MARK: - Memory warnings

void HVExceptionHandler::handleMemoryWarning()
{
    HVAssertMainThread();
    if (!m_shouldObserveMemoryWarnings)
        return;
    if (m_memoryWarningSurvivalTimer) {
        m_memoryWarningSurvivalTimer->setFireDate(NSDate::dateWithTimeIntervalSinceNow(2.0));
        return;
    }
    if (HVMemoryWarningLogPath) {
        int fd = open(HVMemoryWarningLogPath, O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
        if (fd >= 0) {
            const char* state = UIApplication::sharedApplication()->applicationState() == UIApplicationStateActive ? "foreground" : "background";
            HVWriteBytes(fd, state, std::strlen(state));
            close(fd);
        }
    }
    Ref<NSTimer> timer = NSTimer::scheduledTimerWithTimeInterval(2.0, false, [weakThis = Weak<HVExceptionHandler>(this)](NSTimer* timer) {
        if (Ref<HVExceptionHandler> self = weakThis.lock())
            self->_onMemoryWarningSurvivalTimer(timer);
    });
    setMemoryWarningSurvivalTimer(timer);
}

void HVExceptionHandler::setMemoryWarningSurvivalTimer(NSTimer* timer)
{
    HVAssertMainThread();
    if (m_memoryWarningSurvivalTimer.get() == timer)
        return;
    if (m_memoryWarningSurvivalTimer)
        m_memoryWarningSurvivalTimer->invalidate();
    m_memoryWarningSurvivalTimer = timer;
}

void HVExceptionHandler::_onMemoryWarningSurvivalTimer(NSTimer* timer)
{
    if (timer != m_memoryWarningSurvivalTimer.get())
        return;
    _stopHandlingMemoryWarning();
}

void HVExceptionHandler::_stopHandlingMemoryWarning()
{
    setMemoryWarningSurvivalTimer(nullptr);
    _cleanupMemoryWarningLogFiles();
}

void HVExceptionHandler::_cleanupMemoryWarningLogFiles()
{
    m_fileManager->removeItemAtPath(_exceptionFilename(NSSTR("memory_warning_log")), nullptr);
}

void HVExceptionHandler::setShouldObserveMemoryWarnings(bool shouldObserve)
{
    if (m_shouldObserveMemoryWarnings == shouldObserve)
        return;
    m_shouldObserveMemoryWarnings = shouldObserve;
    if (!shouldObserve)
        _stopHandlingMemoryWarning();
}

void HVExceptionHandler::_checkMemoryWarningLogs()
{
    Ref<NSString> path = _exceptionFilename(NSSTR("memory_warning_log"));
    if (!m_fileManager->fileExistsAtPath(path))
        return;
    Ref<NSData> data = NSData::dataWithContentsOfFile(path);
    Ref<NSString> state = data ? NSString::stringWithData(data, NSUTF8StringEncoding) : nullptr;
    if (state && state->length())
        setMemoryWarningCrashLog(NSDictionary::dictionaryWithObject(state, NSSTR("application_state")));
    m_fileManager->removeItemAtPath(path, nullptr);
}

// MARK: - Upload

void HVExceptionHandler::_updateWatchdogStallPath()
{
    Ref<NSString> stall = _exceptionFilename(NSSTR("watchdog_stall"));
    if (!m_fileManager->fileExistsAtPath(stall))
        return;
    Ref<NSString> copy = _exceptionFilename(NSSTR("last_exception_watchdog_stall.txt"));
    m_fileManager->removeItemAtPath(copy, nullptr);
    m_fileManager->copyItemAtPath(stall, copy, nullptr);
}

bool HVExceptionHandler::_shouldSendException()
{
    if (userIsEmployee() || !m_isProductionBuild)
        return true;
    static std::mt19937 generator { std::random_device {}() };
    uint32_t value = static_cast<uint32_t>(generator());
    return static_cast<double>(value) / 4294967296.0 * 100.0 < m_reportPercentage;
}

Ref<NSData> HVExceptionHandler::_getPostDataWithError(NSString* errorPath, NSData* paramsData)
{
    if (!paramsData || !paramsData->length())
        return nullptr;
    Ref<NSObject> parsed = NSJSONSerialization::JSONObjectWithData(paramsData, NSJSONReadingMutableContainers, nullptr);
    Ref<NSMutableDictionary> body(dyn_cast<NSMutableDictionary>(parsed.get()));
    if (!body)
        return nullptr;
    if (Ref<NSData> error = NSData::dataWithContentsOfFile(errorPath))
        body->setObject(NSString::stringWithData(error, NSUTF8StringEncoding), NSSTR("data"));
    if (Ref<NSData> stall = NSData::dataWithContentsOfFile(_exceptionFilename(NSSTR("last_exception_watchdog_stall.txt")))) {
        Ref<NSString> stallText = NSString::stringWithData(stall, NSUTF8StringEncoding);
        Ref<NSDictionary> logs = NSDictionary::dictionaryWithObject(stallText ? stallText.get() : NSSTR(""), NSSTR("last_exception_watchdog_stall.txt"));
        if (Ref<NSData> json = NSJSONSerialization::dataWithJSONObject(logs, NSJSONWritingOptions(0), nullptr))
            body->setObject(NSString::stringWithData(json, NSUTF8StringEncoding), NSSTR("debugLogs"));
    }
    body->setObject(HVRecentActivitySentinel::recentActivitiesFromDisk(), NSSTR("recent_activities"));
    Ref<NSString> query = HVURLQueryStringFromDictionary(body);
    return query ? query->dataUsingEncoding(NSUTF8StringEncoding) : nullptr;
}

bool HVExceptionHandler::_processOneReport(NSURL* url, bool, NSString* paramsFilename, NSString* errorFilename, NSString* agentFilename,
    const HVExceptionConnectionFactory& connectionFactory, const std::function<void(NSString* errorFilename)>& lastExceptionLinkHandler)
{
    Ref<NSData> params = NSData::dataWithContentsOfFile(paramsFilename);
    if (!params)
        return false;
    auto cleanup = [fileManager = m_fileManager, paramsPath = Ref<NSString>(paramsFilename), errorPath = Ref<NSString>(errorFilename),
                       agentPath = Ref<NSString>(agentFilename)] {
        for (NSString* path : { paramsPath.get(), errorPath.get(), agentPath.get() })
            fileManager->removeItemAtPath(path, nullptr);
    };
    Ref<NSData> body = _getPostDataWithError(errorFilename, params);
    if (!body) {
        cleanup();
        return false;
    }
    if (lastExceptionLinkHandler)
        lastExceptionLinkHandler(errorFilename);
    if (!url) {
        cleanup();
        return false;
    }
    Ref<NSData> agentData = NSData::dataWithContentsOfFile(agentFilename);
    Ref<NSString> userAgent = agentData ? NSString::stringWithData(agentData, NSUTF8StringEncoding) : nullptr;
    if (!userAgent || !userAgent->length())
        userAgent = _getUserAgent();
    if (!userAgent && m_userAgentFormatter)
        userAgent = m_userAgentFormatter->formattedUserAgent();
    auto uploader = make<HVExceptionUploader>(this, cleanup, url);
    uploader->sendPOSTRequest(body, userAgent, connectionFactory);
    return true;
}

int HVExceptionHandler::sendExceptionToServer()
{
    return sendExceptionToServerImpl([](NSURLRequest* request, NSObject* delegate) {
        return NSURLConnection::connectionWithRequest(request, delegate);
    });
}

int HVExceptionHandler::sendExceptionToServerImpl(const HVExceptionConnectionFactory& connectionFactory)
{
    _checkMemoryWarningLogs();
    _updateWatchdogStallPath();
    bool shouldSend = _shouldSendException();
    bool wasUploading = NSUserDefaults::standardUserDefaults()->boolForKey(kHVExceptionIsUploadingKey);
    Ref<NSURL> url = m_exceptionURL ? HVURLByApplyingSandbox(m_exceptionURL) : nullptr;

    Ref<NSArray> assertNames = getAssertFilenames();
    if (!shouldSend && !assertNames->count())
        setIsUploading(false);

    bool didHandOver = false;
    for (int i = 0; i < kHVCrashReportSlotCount; ++i) {
        Ref<NSString> copyPath = _exceptionFilename(NSSTR("last_exception"), i);
        Ref<NSString> slotErrorPath = _exceptionFilename(NSSTR("error"), i);
        auto linkStep = [&](NSString*) {
            m_fileManager->removeItemAtPath(copyPath, nullptr);
            m_fileManager->copyItemAtPath(slotErrorPath, copyPath, nullptr);
            char target[PATH_MAX];
            ssize_t length = readlink(_exceptionFilename(NSSTR("error"))->UTF8String(), target, sizeof target - 1);
            if (length <= 0 || std::string_view(target, static_cast<size_t>(length)) != slotErrorPath->UTF8String())
                return;
            Ref<NSString> lastLink = _exceptionFilename(NSSTR("last_exception"));
            unlink(lastLink->UTF8String());
            [[maybe_unused]] int linked = symlink(copyPath->UTF8String(), lastLink->UTF8String());
        };
        didHandOver |= _processOneReport(shouldSend ? url.get() : nullptr, !wasUploading, _exceptionFilename(NSSTR("error_params"), i),
            slotErrorPath, _exceptionFilename(NSSTR("error_user_agent"), i), connectionFactory, linkStep);
    }
    for (NSObject* object : *assertNames) {
        auto* paramsName = cast<NSString>(object);
        Ref<NSString> errorName = paramsName->stringByReplacingOccurrencesOfString(NSSTR("soft_assert_params"), NSSTR("soft_assert_error"));
        Ref<NSString> agentName = paramsName->stringByReplacingOccurrencesOfString(NSSTR("soft_assert_params"), NSSTR("soft_assert_agent"));
        didHandOver |= _processOneReport(url, !wasUploading, _exceptionFilename(paramsName), _exceptionFilename(errorName),
            _exceptionFilename(agentName), connectionFactory, nullptr);
    }
    if (!didHandOver)
        return 0;
    return wasUploading ? 2 : 1;
}
