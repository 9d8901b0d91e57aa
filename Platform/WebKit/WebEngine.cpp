#include "WebEngine.h"

#include <CoreFoundation/CFRunLoop.h>
#include <Foundation/NSThread.h>
#include <ObjC/Lock.h>
#include <dispatch/thread.h>

#include <webkit2/webkit2.h>

#include <algorithm>
#include <cassert>
#include <chrono>
#include <cstdlib>
#include <map>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <vector>

namespace WebEngine {
namespace {

// Waits on the descriptors and timeout the engine asked for, and wakes the
// main run loop when one is ready. It never calls the engine.
class Watcher {
public:
    Watcher()
        : m_interrupt(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
    {
        CFRunLoopSourceContext context {};
        context.perform = [](void*) { serveAndWatch(); };
        m_source = CFRunLoopSourceCreate(nullptr, 0, &context);
        CFRunLoopAddSource(CFRunLoopGetMain(), m_source.get(), kCFRunLoopCommonModes);
        dispatch_thread_start([this] { run(); });
    }

    // Replaces what the thread waits for.
    void watch(std::vector<GPollFD> descriptors, int timeout) EXCLUDES(m_lock)
    {
        {
            Locker locker { m_lock };
            m_descriptors = std::move(descriptors);
            m_timeout = timeout;
            m_hasRequest = true;
        }
        m_requested.notifyOne();
        uint64_t one = 1;
        [[maybe_unused]] ssize_t written = write(m_interrupt, &one, sizeof one);
    }

    static void serveAndWatch();

private:
    void run() EXCLUDES(m_lock)
    {
        for (;;) {
            std::vector<pollfd> descriptors;
            int timeout;
            {
                Locker locker { m_lock };
                m_requested.wait(m_lock, [&]() REQUIRES(m_lock) { return m_hasRequest; });
                m_hasRequest = false;
                for (const GPollFD& descriptor : m_descriptors)
                    descriptors.push_back({ descriptor.fd, static_cast<short>(descriptor.events), 0 });
                timeout = m_timeout;
            }
            descriptors.push_back({ m_interrupt, POLLIN, 0 });
            int ready = poll(descriptors.data(), descriptors.size(), timeout);
            uint64_t count;
            if (descriptors.back().revents & POLLIN) {
                // A newer request replaced this one; serve that instead.
                [[maybe_unused]] ssize_t read_ = read(m_interrupt, &count, sizeof count);
                Locker locker { m_lock };
                if (m_hasRequest)
                    continue;
            }
            if (ready < 0 && errno == EINTR)
                continue;
            CFRunLoopSourceSignal(m_source.get());
            CFRunLoopWakeUp(CFRunLoopGetMain());
        }
    }

    Lock m_lock;
    Condition m_requested;
    std::vector<GPollFD> m_descriptors GUARDED_BY(m_lock);
    int m_timeout GUARDED_BY(m_lock) { -1 };
    bool m_hasRequest GUARDED_BY(m_lock) { false };
    int m_interrupt;
    Ref<CFRunLoopSource> m_source;
};

Watcher* gWatcher;

// One pass of the engine's context: prepare, poll (at most `timeout`
// milliseconds), check and dispatch. Answers whether anything was
// dispatched; leaves in `descriptors` and `wakeAfter` what the next pass
// waits for.
bool serveOnce(int timeout, std::vector<GPollFD>& descriptors, int& wakeAfter)
{
    GMainContext* context = g_main_context_default();
    if (!g_main_context_acquire(context))
        return false;
    gint priority = 0;
    g_main_context_prepare(context, &priority);
    descriptors.resize(std::max<size_t>(descriptors.size(), 16));
    gint count;
    while ((count = g_main_context_query(context, priority, &wakeAfter, descriptors.data(), descriptors.size())) > static_cast<gint>(descriptors.size()))
        descriptors.resize(count);
    descriptors.resize(count);
    int pollTimeout = wakeAfter < 0 ? timeout : std::min(wakeAfter, timeout);
    if (count || pollTimeout > 0)
        g_poll(descriptors.data(), count, pollTimeout);
    bool dispatched = false;
    if (g_main_context_check(context, priority, descriptors.data(), count)) {
        g_main_context_dispatch(context);
        dispatched = true;
    }
    g_main_context_release(context);
    return dispatched;
}

void Watcher::serveAndWatch()
{
    std::vector<GPollFD> descriptors;
    int wakeAfter = -1;
    // Bounded, so that a busy engine cannot starve the rest of the run loop.
    for (int pass = 0; pass < 64 && serveOnce(0, descriptors, wakeAfter); ++pass) { }
    gWatcher->watch(std::move(descriptors), wakeAfter);
}

} // namespace

bool start()
{
    assert(NSThread::isMainThread() && "the web engine lives on the main thread");
    static const bool started = [] {
        // No accessibility bus here; without this the toolkit waits for one.
        setenv("NO_AT_BRIDGE", "1", 0);
        if (!gtk_init_check(nullptr, nullptr))
            return false;
        gWatcher = new Watcher;
        static Ref<CFRunLoopObserver> beforeWaiting = CFRunLoopObserverCreateWithHandler(nullptr, kCFRunLoopBeforeWaiting, true, 0,
            [](CFRunLoopObserverRef, CFRunLoopActivity) { Watcher::serveAndWatch(); });
        CFRunLoopAddObserver(CFRunLoopGetMain(), beforeWaiting.get(), kCFRunLoopCommonModes);
        return true;
    }();
    return started;
}

WebKitWebContext* contextForCachesDirectory(const std::string& cachesDirectory)
{
    assert(NSThread::isMainThread() && "the web engine lives on the main thread");
    static std::map<std::string, WebKitWebContext*> contexts;
    auto found = contexts.find(cachesDirectory);
    if (found != contexts.end())
        return found->second;
    std::string engineDirectory = cachesDirectory + "/WebKit";
    WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
        "local-storage-directory", cachesDirectory.c_str(),
        "base-data-directory", (engineDirectory + "/Data").c_str(),
        "base-cache-directory", (engineDirectory + "/Caches").c_str(),
        nullptr);
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
    g_object_unref(manager);
    webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    webkit_web_context_set_web_extensions_directory(context, TRELLION_WEB_PROCESS_EXTENSIONS);
    webkit_cookie_manager_set_persistent_storage(webkit_web_context_get_cookie_manager(context),
        (engineDirectory + "/Cookies.sqlite").c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    contexts.emplace(cachesDirectory, context);
    return context;
}

bool serveUntil(const std::function<bool()>& condition, double seconds)
{
    assert(NSThread::isMainThread() && "the web engine lives on the main thread");
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    std::vector<GPollFD> descriptors;
    int wakeAfter = -1;
    bool holds = condition();
    while (!holds) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            break;
        serveOnce(static_cast<int>(std::min<long long>(left, 50)), descriptors, wakeAfter);
        holds = condition();
    }
    if (gWatcher)
        Watcher::serveAndWatch();
    return holds;
}

} // namespace WebEngine
