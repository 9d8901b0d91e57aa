// HVCrashReport.cpp: the crash lock, the report writers, the fatal-signal
// handler and the soft-assert records.
#include <HVBase/HVCrashReport.h>

#include <HVBase/HVAssert.h>
#include <HVBase/HVExceptionHandler.h>

#include <Foundation/NSString.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <new>
#include <unistd.h>

constinit HVReportSlot HVCrashReportSlots[kHVCrashReportSlotCount] {};
constinit char* HVCrashTimestampsPath { nullptr };
constinit char* HVCrashErrorLinkPath { nullptr };
constinit char* HVMemoryWarningLogPath { nullptr };
constinit std::atomic<int32_t> HVShouldCrashOnException { 1 };

static constinit std::atomic<HVErrorMetadataConfig*> signalMetadata { nullptr };
static constinit std::atomic<int32_t> crashLockWaiters { 0 };
static constinit std::atomic<int32_t> crashLockWord { 0 };

// The crashing thread's frames.
static void* crashingThreadFrames[256];

static constexpr int kFileMode = 0600;

// MARK: - Metadata

static char* duplicate(const char* text, uint32_t length, bool* failed)
{
    if (!text)
        return nullptr;
    char* copy = static_cast<char*>(std::malloc(length + 1));
    if (!copy) {
        *failed = true;
        return nullptr;
    }
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

HVErrorMetadataConfig* HVErrorMetadataConfigCopy(const HVErrorMetadataConfig* config)
{
    if (!config)
        return nullptr;
    auto* copy = new (std::nothrow) HVErrorMetadataConfig {};
    if (!copy)
        return nullptr;
    bool failed = false;
    copy->preamble = duplicate(config->preamble, config->preambleLen, &failed);
    copy->preambleLen = config->preambleLen;
    copy->errorParams = duplicate(config->errorParams, config->errorParamsLen, &failed);
    copy->errorParamsLen = config->errorParamsLen;
    copy->userAgent = duplicate(config->userAgent, config->userAgentLen, &failed);
    copy->userAgentLen = config->userAgentLen;
    if (failed) {
        HVErrorMetadataConfigFree(copy);
        return nullptr;
    }
    return copy;
}

void HVErrorMetadataConfigFree(HVErrorMetadataConfig* config)
{
    if (!config)
        return;
    std::free(config->preamble);
    std::free(config->errorParams);
    std::free(config->userAgent);
    delete config;
}

HVErrorMetadataConfig* HVSwapSignalMetadata(HVErrorMetadataConfig* metadata)
{
    return signalMetadata.exchange(metadata, std::memory_order_acq_rel);
}

// MARK: - Crash lock

// Sleeps with nanosleep, which, unlike usleep, is async-signal-safe.
static bool sleepMicroseconds(long microseconds)
{
    timespec duration { microseconds / 1000000, (microseconds % 1000000) * 1000 };
    return nanosleep(&duration, nullptr) == 0;
}

bool HVCrashLockAcquire()
{
    crashLockWaiters.fetch_add(1, std::memory_order_seq_cst);
    long sleepLength = 1000;
    long slept = 0;
    while (true) {
        int32_t expected = 0;
        if (crashLockWord.compare_exchange_strong(expected, 1, std::memory_order_seq_cst))
            return true;
        if (slept >= 1000000)
            return false;
        slept += sleepLength;
        if (sleepMicroseconds(sleepLength))
            sleepLength *= 2;
    }
}

void HVCrashLockRelease()
{
    int32_t waiters = crashLockWaiters.fetch_sub(1, std::memory_order_seq_cst) - 1;
    if (waiters) {
        crashLockWord.store(0, std::memory_order_seq_cst);
        // Give a waiter the chance to write its report before this thread
        // goes on to end the process.
        for (int i = 0; i < 5 && HVShouldCrashOnException.load(); ++i) {
            if (sleepMicroseconds(1000))
                break;
        }
        return;
    }
    if (!HVShouldCrashOnException.load())
        crashLockWord.store(0, std::memory_order_seq_cst);
}

// MARK: - Writers

void HVWriteBytes(int fd, const void* bytes, size_t length)
{
    if (!bytes)
        return;
    const char* next = static_cast<const char*>(bytes);
    while (length) {
        ssize_t written = write(fd, next, length);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        next += written;
        length -= static_cast<size_t>(written);
    }
}

static void writeString(int fd, const char* text)
{
    HVWriteBytes(fd, text, std::strlen(text));
}

// Most significant digit first, by recursion.
static char* formatDigits(char* cursor, uint64_t value, unsigned base)
{
    if (value >= base)
        cursor = formatDigits(cursor, value / base, base);
    *cursor = "0123456789abcdef"[value % base];
    return cursor + 1;
}

void HVWriteDecimal(int fd, int64_t value)
{
    char buffer[20];
    char* cursor = buffer;
    uint64_t magnitude = static_cast<uint64_t>(value);
    if (value < 0) {
        *cursor++ = '-';
        magnitude = 0 - magnitude;
    }
    cursor = formatDigits(cursor, magnitude, 10);
    HVWriteBytes(fd, buffer, static_cast<size_t>(cursor - buffer));
}

void HVWriteHexadecimal(int fd, uintptr_t value)
{
    if (!value) {
        writeString(fd, "0");
        return;
    }
    char buffer[2 + 2 * sizeof(uintptr_t)] = { '0', 'x' };
    char* end = formatDigits(buffer + 2, value, 16);
    HVWriteBytes(fd, buffer, static_cast<size_t>(end - buffer));
}

static int createExclusively(const char* path)
{
    return open(path, O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, kFileMode);
}

static void appendTimestamp(const char* path)
{
    int fd = open(path, O_CREAT | O_APPEND | O_WRONLY | O_CLOEXEC, kFileMode);
    if (fd < 0)
        return;
    // 32-bit seconds in the host's (little-endian) byte order.
    int32_t now = static_cast<int32_t>(time(nullptr));
    HVWriteBytes(fd, &now, sizeof now);
    close(fd);
}

const HVReportSlot* HVClaimReportSlot(const char* timestampsPath, const HVErrorMetadataConfig* metadata,
    const HVReportSlot* slots, int slotCount)
{
    if (timestampsPath)
        appendTimestamp(timestampsPath);
    if (!metadata || !metadata->errorParams)
        return nullptr;
    for (int i = 0; i < slotCount; ++i) {
        const HVReportSlot& slot = slots[i];
        if (!slot.paramsPath)
            continue;
        int fd = createExclusively(slot.paramsPath);
        if (fd < 0)
            continue;
        HVWriteBytes(fd, metadata->errorParams, metadata->errorParamsLen);
        close(fd);
        if (slot.agentPath && metadata->userAgent) {
            int agent = createExclusively(slot.agentPath);
            if (agent >= 0) {
                HVWriteBytes(agent, metadata->userAgent, metadata->userAgentLen);
                close(agent);
            }
        }
        return &slot;
    }
    return nullptr;
}

void HVWriteCrashHeader(int fd, int signalNumber, const char* preamble, uint32_t preambleLength, const HVSignalMessage& message)
{
    HVWriteBytes(fd, preamble, preambleLength);
    writeString(fd, "time: ");
    HVWriteDecimal(fd, static_cast<int64_t>(time(nullptr)));
    writeString(fd, ";\n\n");
    writeString(fd, "Fatal signal ");
    HVWriteDecimal(fd, signalNumber);
    if (message.text) {
        writeString(fd, ": ");
        HVWriteBytes(fd, message.text, static_cast<size_t>(message.length > 0 ? message.length : 0));
    }
    writeString(fd, "\n\n");
    writeString(fd, "Thread #");
    int index = HVCurrentThreadIndex();
    if (index < 0)
        writeString(fd, "(unknown)");
    else
        HVWriteDecimal(fd, index);
    writeString(fd, " Crashed:\n");
    int count = backtrace(crashingThreadFrames, 256);
    backtrace_symbols_fd(crashingThreadFrames, count, fd);
    writeString(fd, "\n");
}

const HVReportSlot* HVWriteCrashReport(int signalNumber, const char* timestampsPath, const HVErrorMetadataConfig* metadata,
    const HVReportSlot* slots, int slotCount, const HVSignalMessage& message)
{
    const HVReportSlot* slot = HVClaimReportSlot(timestampsPath, metadata, slots, slotCount);
    if (!slot || !slot->errorPath)
        return slot;
    int fd = createExclusively(slot->errorPath);
    if (fd < 0)
        return slot;
    HVWriteCrashHeader(fd, signalNumber, metadata->preamble, metadata->preambleLen, message);
    HVWriteOtherThreadsBacktraces(fd);
    HVWriteBinaryImages(fd);
    close(fd);
    return slot;
}

// MARK: - Fatal signals

void HVSignalHandler(int signalNumber)
{
    int savedErrno = errno;
    bool isLocked = HVCrashLockAcquire();
    HVErrorMetadataConfig* metadata = nullptr;
    if (isLocked) {
        metadata = HVSwapSignalMetadata(nullptr);
        if (metadata) {
            const HVReportSlot* slot = HVWriteCrashReport(signalNumber, HVCrashTimestampsPath, metadata,
                HVCrashReportSlots, kHVCrashReportSlotCount, HVFatalSignalMessage);
            if (slot && slot->errorPath && HVCrashErrorLinkPath) {
                unlink(HVCrashErrorLinkPath);
                [[maybe_unused]] int linked = symlink(slot->errorPath, HVCrashErrorLinkPath);
            }
            HVWriteCrashHeader(STDERR_FILENO, signalNumber, metadata->preamble, metadata->preambleLen, HVFatalSignalMessage);
        }
        HVCrashLockRelease();
    }

    if (HVShouldCrashOnException.load()) {
        struct sigaction action {};
        sigemptyset(&action.sa_mask);
        action.sa_handler = SIG_DFL;
        sigaction(signalNumber, &action, nullptr);
        raise(signalNumber);
        errno = savedErrno;
        return;
    }
    if (metadata)
        HVErrorMetadataConfigFree(HVSwapSignalMetadata(metadata));
    errno = savedErrno;
}

// MARK: - Soft asserts

static constexpr const char* kSoftAssertParamsPrefix = "soft_assert_params";
static constexpr const char* kSoftAssertAgentPrefix = "soft_assert_agent";
static constexpr const char* kSoftAssertErrorPrefix = "soft_assert_error";

static size_t softAssertPrefixLength()
{
    static const size_t length = std::max({ std::strlen(kSoftAssertParamsPrefix), std::strlen(kSoftAssertAgentPrefix), std::strlen(kSoftAssertErrorPrefix) });
    return length;
}

static char* joinPath(NSString* directory, const char* prefix, NSString* name)
{
    Ref<NSString> path = directory->stringByAppendingPathComponent(NSString::stringWithFormat("%s%@", prefix, name));
    return strdup(path->UTF8String());
}

bool HVWriteSoftAssertFile(HVExceptionHandler* handler, const char* sourcePath, int line, NSString* message, NSDictionary* extra)
{
    NSString* directory = handler ? handler->exceptionDirectory() : nullptr;
    if (!directory)
        return false;

    long nameLimit = pathconf(directory->UTF8String(), _PC_NAME_MAX);
    if (nameLimit < 1)
        nameLimit = 255;

    Ref<NSString> path = NSString::stringWithUTF8String(sourcePath ? sourcePath : "");
    Ref<NSString> name = NSString::stringWithFormat("%@.%d.%d", path->stringByReplacingOccurrencesOfString(NSSTR("/"), NSSTR("?")),
        line, static_cast<int>(getpid()));
    long excess = std::max(0L, static_cast<long>(softAssertPrefixLength() + name->length()) - nameLimit);
    if (excess >= static_cast<long>(name->length()))
        return false;
    name = name->substringFromIndex(static_cast<NSUInteger>(excess));

    HVUpdateLoadedImages();
    HVErrorMetadataConfig* metadata = handler->copyErrorMetadataConfig(extra);
    if (!metadata || !metadata->errorParams) {
        HVErrorMetadataConfigFree(metadata);
        return false;
    }

    HVReportSlot slot {
        joinPath(directory, kSoftAssertErrorPrefix, name),
        joinPath(directory, kSoftAssertParamsPrefix, name),
        joinPath(directory, kSoftAssertAgentPrefix, name),
    };
    HVSignalMessage softMessage { nullptr, 0 };
    char* messageCopy = message ? strdup(message->UTF8String()) : nullptr;
    if (messageCopy)
        softMessage = { messageCopy, static_cast<int32_t>(std::strlen(messageCopy)) };

    HVWriteCrashReport(SIGABRT, nullptr, metadata, &slot, 1, softMessage);

    std::free(slot.errorPath);
    std::free(slot.paramsPath);
    std::free(slot.agentPath);
    std::free(messageCopy);
    HVErrorMetadataConfigFree(metadata);
    return true;
}
