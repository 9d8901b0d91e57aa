// HVExceptionHandler.h: records why the application died and sends the
// records at the next start.
//
// One handler per process, made at start-up:
//   auto handler = make<HVExceptionHandler>(appID, branch, build, revision, buildTime, bundleID, locale);
//   handler->setupExceptionHandlers();   // may end a crash-looping background launch
//   handler->setReportPercentage(100);
//   int result = handler->sendExceptionToServer();
//
// Set-up installs the terminate handler and the fatal-signal handler (on an
// alternate stack, so a stack overflow is reported too) and fills the
// process-wide state of HVCrashReport.h; the handler keeps the report
// metadata as prepared strings the signal path can write without
// allocating. Metadata setters may be called on any thread; the
// memory-warning methods belong to the main thread. Exception handling runs
// on the failing thread.
#pragma once

#include <HVBase/HVAssert.h>
#include <HVBase/HVCrashReport.h>
#include <HVBase/Mutex.h>

#include <Foundation/NSString.h>
#include <ObjC/Id.h>

#include <exception>
#include <functional>
#include <utility>
#include <vector>

class NSArray;
class NSData;
class NSDictionary;
class NSException;
class NSFileManager;
class NSMutableDictionary;
class NSObject;
class NSTimer;
class NSURL;
class NSURLConnection;
class NSURLRequest;

// Answers the application's user agent (the session services adopt it).
class HVUserAgentFormatting {
    OBJC_PROTOCOL(HVUserAgentFormatting)
public:
    virtual ~HVUserAgentFormatting() = default;
    virtual Ref<NSString> formattedUserAgent() = 0;
};

extern NSString* const kHVExceptionHandlerWillHandleExceptionNotification;
extern NSString* const kHVExceptionHandlerWillHandleExceptionNotificationExceptionKey;
extern NSString* const kHVExceptionUserIsEmployee;
extern NSString* const kHVExceptionIsUploadingKey;

// Makes a started connection for a request and its delegate, or none.
using HVExceptionConnectionFactory = std::function<Ref<NSURLConnection>(NSURLRequest* request, NSObject* delegate)>;

// The terminate handler: reports the uncaught exception through the
// installed handler, then returns so the runtime ends the process.
void HVTerminateHandler();
// The unexpected-exception report (dynamic exception specifications are
// gone from C++, so nothing installs it; it stays callable).
void HVUnexpectedHandler();

class HVExceptionHandler : public NSObject, public HVSoftAssertLogging {
    OBJC_CLASS(HVExceptionHandler, NSObject, HVSoftAssertLogging)
public:
    // The seven identity strings must not be null.
    HVExceptionHandler(NSString* appID, NSString* buildBranchName, NSString* buildNumber, NSString* buildRevision,
        NSString* buildTime, NSString* bundleID, NSString* localeIdentifier, bool isProductionBuild,
        NSString* exceptionDirectory, int32_t processId);
    // A production build in the user caches directory for this process.
    HVExceptionHandler(NSString* appID, NSString* buildBranchName, NSString* buildNumber, NSString* buildRevision,
        NSString* buildTime, NSString* bundleID, NSString* localeIdentifier);
    ~HVExceptionHandler() override;

    // MARK: Set-up
    // setupHandlers, then ends a crash-looping background launch (exit 0).
    void setupExceptionHandlers();
    void setupHandlers();
    void tearDownExceptionHandlers();

    // MARK: Metadata (any thread)
    void setDeviceID(NSString* deviceID);
    void setUserID(NSString* userID);
    void setSessionID(NSString* sessionID);
    // A null string removes the key; a null key does nothing.
    void setExceptionInfoString(NSString* string, NSString* key);
    void setUserAgent(NSString* userAgent);
    Ref<NSString> _getUserAgent();
    // The metadata with the extra fields in errorParams; the caller frees it
    // with HVErrorMetadataConfigFree.
    HVErrorMetadataConfig* copyErrorMetadataConfig(NSDictionary* extra);
    // The JSON text of the current errorParams (empty before set-up).
    std::string errorParamsText();

    // MARK: HVSoftAssertLogging
    bool isAssertLoggingSupported() const override { return true; }
    bool writeSoftAssertFile(const char* sourcePath, int line, NSString* message, NSDictionary* extra) override;

    // MARK: Exceptions
    void _handleException(NSException* exception);
    void _handleExceptionWithClass(NSString* className, NSString* name, NSString* reason, NSArray* symbols);
    void _handleException(NSException* exception, NSString* className, NSString* name, NSString* reason, NSArray* symbols);
    static void _handleCXXException(const std::exception& exception);
    // The report text of the exception, or of an unknown one for null.
    Ref<NSString> getExceptionInfo(NSException* exception);
    Ref<NSString> _getExceptionInfoForClass(NSString* className, NSString* name, NSString* reason, NSArray* symbols);
    void setAppSessionExceptionHandlerWithKey(NSString* key, std::function<void()> block);
    void clearAppSessionExceptionHandlerWithKey(NSString* key);
    static void setShouldCrashOnException(bool shouldCrash);

    // MARK: Upload and files
    // 0: nothing handed to an uploader; 1: reports sent; 2: reports sent and
    // the previous run's uploads had not finished.
    int sendExceptionToServer();
    int sendExceptionToServerImpl(const HVExceptionConnectionFactory& connectionFactory);
    Ref<NSData> lastExceptionData();
    Ref<NSArray> getAssertFilenames();
    void setIsUploading(bool isUploading);
    static Ref<NSString> URLEncodeString(NSString* string);
    bool userIsEmployee() const;
    void setUserIsEmployee(bool isEmployee);
    bool _hasAppCrashedTooMuchRecently();
    void _cleanupExceptionTimestampFile();
    bool _shouldSendException();

    // MARK: Memory warnings (main thread)
    void handleMemoryWarning();
    void setShouldObserveMemoryWarnings(bool shouldObserve);
    bool shouldObserveMemoryWarnings() const { return m_shouldObserveMemoryWarnings; }
    NSTimer* memoryWarningSurvivalTimer() const { return m_memoryWarningSurvivalTimer.get(); }
    void setMemoryWarningSurvivalTimer(NSTimer* timer);
    void _onMemoryWarningSurvivalTimer(NSTimer* timer);
    void _stopHandlingMemoryWarning();
    void _checkMemoryWarningLogs();
    void _cleanupMemoryWarningLogFiles();

    // MARK: Test entry points
    void handleTestSignal(int signalNumber);
    void handleTestException(NSException* exception);
    void handleTestCXXException(const std::exception& exception);
    Ref<NSString> getTestErrorFilePath();
    Ref<NSArray> getTestErrorFilesContent();
    int getTestErrorFileMax() const { return kHVCrashReportSlotCount; }

    // MARK: Properties
    NSDictionary* memoryWarningCrashLog() const { return m_memoryWarningCrashLog.get(); }
    void setMemoryWarningCrashLog(NSDictionary* log);
    double reportPercentage() const { return m_reportPercentage; }
    void setReportPercentage(double percentage) { m_reportPercentage = percentage; }
    NSURL* exceptionURL() const { return m_exceptionURL.get(); }
    void setExceptionURL(NSURL* url);
    bool runningInShell() const { return m_runningInShell; }
    void setRunningInShell(bool runningInShell) { m_runningInShell = runningInShell; }
    Id<HVUserAgentFormatting> userAgentFormatter() const { return m_userAgentFormatter; }
    void setUserAgentFormatter(Id<HVUserAgentFormatting> formatter) { m_userAgentFormatter = std::move(formatter); }
    NSString* preamble() const { return m_preamble.get(); }
    void setPreamble(NSString* preamble);
    NSString* exceptionDirectory() const { return m_exceptionDirectory.get(); }
    int32_t exceptionPid() const { return m_exceptionPid; }

    Ref<NSString> _exceptionFilename(NSString* name) const;
    Ref<NSString> _exceptionFilename(NSString* name, int index) const;
    Ref<NSString> _exceptionInfoPreamble();

private:
    void _updateErrorParams();
    void _updateSignalsMetadata();
    void _setupUnexpectedTerminationHandlers();
    void _setupAppDidBecomeActiveHandler();
    void _updateWatchdogStallPath();
    Ref<NSData> _getPostDataWithError(NSString* errorPath, NSData* params);
    bool _processOneReport(NSURL* url, bool shouldUploadLogs, NSString* paramsFilename, NSString* errorFilename,
        NSString* agentFilename, const HVExceptionConnectionFactory& connectionFactory,
        const std::function<void(NSString* errorFilename)>& lastExceptionLinkHandler);
    void setIdentity(Ref<NSString>& field, NSString* value);

    Ref<NSObject> m_appBackgroundObserver;
    Ref<NSObject> m_appDidBecomeActiveObserver;
    Ref<NSObject> m_didEnterBackgroundObserver;
    Ref<NSTimer> m_memoryWarningSurvivalTimer;
    Ref<NSFileManager> m_fileManager;
    Ref<NSString> m_appID, m_buildBranchName, m_buildNumber, m_buildRevision, m_buildTime, m_bundleID, m_localeIdentifier;
    Ref<NSString> m_deviceID, m_userID, m_sessionID;
    Ref<NSURL> m_exceptionURL;
    int32_t m_exceptionPid { 0 };
    Ref<NSDictionary> m_memoryWarningCrashLog;
    bool m_shouldObserveMemoryWarnings { false };
    double m_reportPercentage { 1.0 };
    bool m_isProductionBuild { true };
    HVErrorMetadataConfig m_errorMetadataConfig GUARDED_BY(m_lock) {};
    Ref<NSMutableDictionary> m_additionalExceptionInfo GUARDED_BY(m_lock);
    std::vector<std::pair<Ref<NSString>, std::function<void()>>> m_appSessionExceptionHandlers;
    bool m_runningInShell { false };
    Id<HVUserAgentFormatting> m_userAgentFormatter;
    Ref<NSString> m_preamble;
    Ref<NSString> m_exceptionDirectory;
    bool m_didFillCrashPaths { false }; // frees the crash paths when it goes away
    // Guards the additional info and the metadata strings; recursive
    // because copyErrorMetadataConfig holds it across setExceptionInfoString.
    RecursiveMutex m_lock;
};
