// HVCrashReport.h: the crash-report writer and the soft-assert records.
//
// The low layer of crash reporting: process-wide state in static storage
// and the functions that write report files while the process is dying.
// Everything reached from a signal handler or an uncaught exception works on
// NUL-terminated strings prepared in advance, plain descriptors, stack and
// static buffers, and writes with write(2); it allocates nothing. The
// exception handler (HVExceptionHandler) fills this state at set-up, installs
// the handlers and uploads the reports at the next start.
//
// A report file ("error.N", "soft_assert_error...") reads:
//   <preamble>time: <seconds>;\n\nFatal signal <n>[: <message>]\n\n
//   Thread #<k> Crashed:\n<symbolicated frames>\n
//   \nThread #<j>:\n<frames>...  \nBinary Images:\n<one line per image>\n\n
//
// Threads on Linux: the thread list is /proc/self/task in directory order
// (the main thread first); a thread is "suspended" by a real-time signal whose
// handler parks it until it is resumed, and its frames are walked from the
// registers it was stopped with along the saved frame pointers, every read
// checked.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <sys/types.h>

class HVExceptionHandler;
class NSDictionary;
class NSString;
struct HVSignalMessage;

// The metadata every report file set carries, as prepared NUL-terminated
// strings. Strings are malloc'ed; null means absent.
struct HVErrorMetadataConfig {
    char* preamble;
    uint32_t preambleLen;
    char* errorParams; // one JSON object
    uint32_t errorParamsLen;
    char* userAgent;
    uint32_t userAgentLen;
};

// A deep copy (null strings stay null); null when an allocation fails, with
// everything made so far freed. Null in, null out.
HVErrorMetadataConfig* HVErrorMetadataConfigCopy(const HVErrorMetadataConfig* config);
// Frees the strings and the record; null is allowed.
void HVErrorMetadataConfigFree(HVErrorMetadataConfig* config);

// One report file set; a null path is skipped.
struct HVReportSlot {
    char* errorPath; // the report text
    char* paramsPath; // the errorParams JSON
    char* agentPath; // the user agent
};

// MARK: - Process-wide state

inline constexpr int kHVCrashReportSlotCount = 4;

// Row i: "error.i", "error_params.i", "error_user_agent.i" in the exception
// directory. Filled by the first handler's set-up, freed when it goes away.
extern constinit HVReportSlot HVCrashReportSlots[kHVCrashReportSlotCount];
extern constinit char* HVCrashTimestampsPath; // "exception_timestamps"; kept for the process
extern constinit char* HVCrashErrorLinkPath; // "error": link to the latest report
extern constinit char* HVMemoryWarningLogPath; // "memory_warning_log"

// The current metadata copy the signal path writes from. Ownership passes by
// exchange: whoever takes a pointer out owns it.
HVErrorMetadataConfig* HVSwapSignalMetadata(HVErrorMetadataConfig* metadata);

// Whether a handled crash ends the process (initially true). Tests clear it
// to run the handling in-process.
extern constinit std::atomic<int32_t> HVShouldCrashOnException;

// MARK: - The crash lock

// One report at a time. Gives up after about one second of backing off.
bool HVCrashLockAcquire();
// With others waiting the lock is passed on; otherwise, while the process is
// to crash, it stays held so that no later arrival writes a second report.
void HVCrashLockRelease();

// MARK: - Writers (async-signal-safe)

// Writes only when `bytes` is not null.
void HVWriteBytes(int fd, const void* bytes, size_t length);
void HVWriteDecimal(int fd, int64_t value);
// "0x" and lower-case digits; "0" for zero.
void HVWriteHexadecimal(int fd, uintptr_t value);

// Appends the time to the timestamps file (when given), then claims the
// first slot whose params file can be created exclusively and writes the
// params and user agent there. Null when no slot is free or there are no
// errorParams.
const HVReportSlot* HVClaimReportSlot(const char* timestampsPath, const HVErrorMetadataConfig* metadata,
    const HVReportSlot* slots, int slotCount);

// Claims a slot and writes the whole signal-style report into its error file.
const HVReportSlot* HVWriteCrashReport(int signalNumber, const char* timestampsPath, const HVErrorMetadataConfig* metadata,
    const HVReportSlot* slots, int slotCount, const HVSignalMessage& message);

// The preamble, time, signal line and the calling thread's backtrace.
void HVWriteCrashHeader(int fd, int signalNumber, const char* preamble, uint32_t preambleLength, const HVSignalMessage& message);
// One section per other thread that could be suspended.
void HVWriteOtherThreadsBacktraces(int fd);
// "\nBinary Images:\n", one line per loaded image, "\n".
void HVWriteBinaryImages(int fd);

// Installed for the fatal signals by the exception handler.
void HVSignalHandler(int signalNumber);

// MARK: - Threads

// Index of the calling thread in the process's thread list, or -1.
int HVCurrentThreadIndex();

// A thread stopped in the suspension signal's handler, with the registers it
// was interrupted at.
struct HVSuspendedThread {
    pid_t tid;
    uintptr_t pc;
    uintptr_t fp;
    uintptr_t sp;
};

// Stops the thread (not the caller) and fills `thread`; false when it did not
// answer within about 100 ms. One thread is suspended at a time: resume it
// before suspending another.
bool HVSuspendThread(pid_t tid, HVSuspendedThread* thread);
void HVResumeThread(const HVSuspendedThread* thread);

// Writes the frames of a suspended thread: symbolicated, or one line
// "<i> 0x<address> not symbolicated\n" each and a final "\n".
void HVWriteThreadBacktrace(const HVSuspendedThread& thread, int fd, bool symbolicate);

// MARK: - Set-up (not async-signal-safe)

// Installs the thread-suspension signal, the checked-read pipe and warms up
// the unwinder; once per process.
void HVCrashReportPrepare();

// Starts the loaded-image list (once) and brings it up to date with the
// loader. Linux has no loader callbacks, so the handler calls this at set-up
// and again whenever its metadata changes.
void HVStartImageMonitor();
void HVUpdateLoadedImages();

// The image line "%10p - %10p  %s %s  <%s> %s": start, end of code, file
// name, architecture, build id in hex (empty without one), path.
int HVFormatImageLine(char* buffer, size_t size, uintptr_t start, uintptr_t end, const char* path, const char* architecture,
    const uint8_t* buildID, size_t buildIDLength);

// MARK: - Soft asserts

// Writes one soft-assert record (a signal-6 style report with the message)
// named after the source path, line and process id. False when there is no
// directory or metadata or the name cannot fit; a record that exists already
// is left as it is (and true is answered).
bool HVWriteSoftAssertFile(HVExceptionHandler* handler, const char* sourcePath, int line, NSString* message, NSDictionary* extra);
