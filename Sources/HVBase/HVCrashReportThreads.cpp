// HVCrashReportThreads.cpp: the thread list, thread suspension, the frame
// cursor over checked memory reads and the backtrace writers.
//
// Everything here but HVCrashReportPrepare is async-signal-safe: system
// calls, atomics, stack and static buffers.
#include <HVBase/HVCrashReport.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

static constexpr int kMaximumFrames = 256;
static constexpr int kMaximumThreads = 1024;

// The frames of the thread being written (not the crashing one).
static void* otherThreadFrames[kMaximumFrames];

static pid_t currentTid()
{
    return static_cast<pid_t>(syscall(SYS_gettid));
}

static void sleepOneMillisecond()
{
    timespec duration { 0, 1000000 };
    nanosleep(&duration, nullptr);
}

// MARK: - Thread list

// The thread ids of /proc/self/task in directory order; -1 when the list
// cannot be read.
static int readThreadList(pid_t* tids, int capacity)
{
    int directory = open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0)
        return -1;
    int count = 0;
    alignas(8) char buffer[4096];
    while (count < capacity) {
        long bytes = syscall(SYS_getdents64, directory, buffer, sizeof buffer);
        if (bytes <= 0)
            break;
        for (long offset = 0; offset < bytes && count < capacity;) {
            auto* entry = reinterpret_cast<struct dirent64*>(buffer + offset);
            offset += entry->d_reclen;
            pid_t tid = 0;
            const char* name = entry->d_name;
            if (*name < '0' || *name > '9')
                continue;
            for (; *name >= '0' && *name <= '9'; ++name)
                tid = tid * 10 + (*name - '0');
            tids[count++] = tid;
        }
    }
    close(directory);
    return count;
}

int HVCurrentThreadIndex()
{
    pid_t tids[kMaximumThreads];
    int count = readThreadList(tids, kMaximumThreads);
    pid_t self = currentTid();
    for (int i = 0; i < count; ++i) {
        if (tids[i] == self)
            return i;
    }
    return -1;
}

// MARK: - Suspension

enum SuspendState : int {
    kSuspendIdle,
    kSuspendRequested,
    kSuspendCapturing,
    kSuspendStopped,
    kSuspendResumed,
};

static constinit std::atomic<int> suspendState { kSuspendIdle };
static constinit std::atomic<pid_t> suspendTarget { 0 };
static constinit std::atomic<uintptr_t> suspendedRegisters[3] {};
static constinit std::atomic<int> suspendSignal { 0 };

static void captureRegisters(const ucontext_t* context)
{
#if defined(__x86_64__)
    suspendedRegisters[0] = static_cast<uintptr_t>(context->uc_mcontext.gregs[REG_RIP]);
    suspendedRegisters[1] = static_cast<uintptr_t>(context->uc_mcontext.gregs[REG_RBP]);
    suspendedRegisters[2] = static_cast<uintptr_t>(context->uc_mcontext.gregs[REG_RSP]);
#elif defined(__aarch64__)
    suspendedRegisters[0] = context->uc_mcontext.pc;
    suspendedRegisters[1] = context->uc_mcontext.regs[29];
    suspendedRegisters[2] = context->uc_mcontext.sp;
#elif defined(__i386__)
    suspendedRegisters[0] = static_cast<uintptr_t>(context->uc_mcontext.gregs[REG_EIP]);
    suspendedRegisters[1] = static_cast<uintptr_t>(context->uc_mcontext.gregs[REG_EBP]);
    suspendedRegisters[2] = static_cast<uintptr_t>(context->uc_mcontext.gregs[REG_ESP]);
#else
#error "No register layout for this architecture"
#endif
}

// Runs on the thread to be suspended: hands over its registers and parks
// until resumed. A request that was given up on finds the state changed and
// returns at once.
static void suspensionHandler(int, siginfo_t*, void* context)
{
    int savedErrno = errno;
    int expected = kSuspendRequested;
    if (suspendTarget.load() != currentTid() || !suspendState.compare_exchange_strong(expected, kSuspendCapturing)) {
        errno = savedErrno;
        return;
    }
    captureRegisters(static_cast<const ucontext_t*>(context));
    suspendState.store(kSuspendStopped);
    // Bounded, so a writer that never resumes cannot park a thread forever.
    for (int i = 0; i < 10000 && suspendState.load() != kSuspendResumed; ++i)
        sleepOneMillisecond();
    suspendState.store(kSuspendIdle);
    errno = savedErrno;
}

bool HVSuspendThread(pid_t tid, HVSuspendedThread* thread)
{
    int signalNumber = suspendSignal.load();
    if (!signalNumber || tid == currentTid())
        return false;
    int expected = kSuspendIdle;
    if (!suspendState.compare_exchange_strong(expected, kSuspendRequested))
        return false;
    suspendTarget.store(tid);
    if (syscall(SYS_tgkill, getpid(), tid, signalNumber) != 0) {
        suspendState.store(kSuspendIdle);
        return false;
    }
    for (int i = 0; i < 100; ++i) {
        if (suspendState.load() == kSuspendStopped) {
            *thread = { tid, suspendedRegisters[0].load(), suspendedRegisters[1].load(), suspendedRegisters[2].load() };
            return true;
        }
        sleepOneMillisecond();
    }
    // No answer (the signal is blocked there, or the thread is gone). Take
    // the request back unless the thread has just picked it up.
    expected = kSuspendRequested;
    if (suspendState.compare_exchange_strong(expected, kSuspendIdle))
        return false;
    while (suspendState.load() == kSuspendCapturing)
        sleepOneMillisecond();
    *thread = { tid, suspendedRegisters[0].load(), suspendedRegisters[1].load(), suspendedRegisters[2].load() };
    return true;
}

void HVResumeThread(const HVSuspendedThread*)
{
    suspendState.store(kSuspendResumed);
    for (int i = 0; i < 1000 && suspendState.load() == kSuspendResumed; ++i)
        sleepOneMillisecond();
}

// MARK: - Checked reads

// Memory is read by writing it into a pipe: the kernel answers EFAULT for an
// address that is not mapped instead of raising a signal. The write is the
// system call itself, so that a sanitizer's write interceptor does not
// check (and report) the foreign memory first.
static constinit int readPipe[2] { -1, -1 };
static constinit std::atomic_flag readPipeBusy {};

static bool readMemory(uintptr_t address, void* buffer, size_t length)
{
    if (readPipe[1] < 0)
        return false;
    for (int i = 0; readPipeBusy.test_and_set(std::memory_order_acquire); ++i) {
        if (i > 100)
            return false;
        sleepOneMillisecond();
    }
    // The system calls themselves: a sanitizer's write() checks the source
    // memory first and reports what is meant to fail quietly here.
    bool didRead = syscall(SYS_write, readPipe[1], address, length) == static_cast<long>(length)
        && syscall(SYS_read, readPipe[0], buffer, length) == static_cast<long>(length);
    readPipeBusy.clear(std::memory_order_release);
    return didRead;
}

// MARK: - Frame cursor

namespace {

// Walks the saved frame pointers: each frame holds the caller's frame
// pointer and the return address (x86-64, i386 and AArch64 alike).
struct FrameCursor {
    uintptr_t pc { 0 };
    uintptr_t fp { 0 };
    bool hasFrame { false };

    bool start(const HVSuspendedThread& thread)
    {
        if (!thread.pc)
            return false;
        pc = thread.pc;
        fp = thread.fp;
        hasFrame = false;
        return true;
    }

    // The first call yields the interrupted frame; each later one its
    // caller. False at a null frame pointer, a failed read or a frame
    // pointer that does not grow.
    bool step()
    {
        if (!hasFrame) {
            hasFrame = true;
            return true;
        }
        if (!fp)
            return false;
        uintptr_t frame[2];
        if (!readMemory(fp, frame, sizeof frame))
            return false;
        if (frame[0] && frame[0] <= fp)
            return false;
        pc = frame[1];
        fp = frame[0];
        return pc != 0;
    }
};

}

void HVWriteThreadBacktrace(const HVSuspendedThread& thread, int fd, bool symbolicate)
{
    FrameCursor cursor;
    if (!cursor.start(thread))
        return;
    int count = 0;
    while (count < kMaximumFrames && cursor.step())
        otherThreadFrames[count++] = reinterpret_cast<void*>(cursor.pc);
    if (symbolicate) {
        backtrace_symbols_fd(otherThreadFrames, count, fd);
        return;
    }
    for (int i = 0; i < count; ++i) {
        HVWriteDecimal(fd, i);
        HVWriteBytes(fd, " ", 1);
        HVWriteHexadecimal(fd, reinterpret_cast<uintptr_t>(otherThreadFrames[i]));
        static const char kNotSymbolicated[] = " not symbolicated\n";
        HVWriteBytes(fd, kNotSymbolicated, sizeof kNotSymbolicated - 1);
    }
    HVWriteBytes(fd, "\n", 1);
}

void HVWriteOtherThreadsBacktraces(int fd)
{
    pid_t tids[kMaximumThreads];
    int count = readThreadList(tids, kMaximumThreads);
    pid_t self = currentTid();
    for (int k = 0; k < count; ++k) {
        if (tids[k] == self)
            continue;
        HVSuspendedThread thread;
        if (!HVSuspendThread(tids[k], &thread))
            continue;
        static const char kThread[] = "\nThread #";
        HVWriteBytes(fd, kThread, sizeof kThread - 1);
        HVWriteDecimal(fd, k);
        HVWriteBytes(fd, ":\n", 2);
        HVWriteThreadBacktrace(thread, fd, true);
        HVResumeThread(&thread);
    }
}

// MARK: - Preparation

void HVCrashReportPrepare()
{
    static bool isPrepared = false;
    if (isPrepared)
        return;
    isPrepared = true;

    // The first backtrace loads the unwinder, which allocates: do it now,
    // not in a signal handler.
    void* frames[4];
    backtrace(frames, 4);

    if (pipe2(readPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        readPipe[0] = readPipe[1] = -1;

    // The last real-time signal: glibc keeps the first ones for itself.
    int signalNumber = SIGRTMAX - 1;
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_sigaction = suspensionHandler;
    action.sa_flags = SA_SIGINFO | SA_RESTART | SA_ONSTACK;
    if (sigaction(signalNumber, &action, nullptr) == 0)
        suspendSignal.store(signalNumber);
}
