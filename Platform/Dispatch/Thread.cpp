// Thread.cpp: the platform's threads and the thread hook.
#include <dispatch/thread.h>

#include <pthread/hooks.h>

#include <ObjC/Lock.h>

#include <atomic>
#include <system_error>

namespace {

std::atomic<pthread_introspection_hook_t> s_hook { nullptr };

// Made by the creator, owned by the new thread; a joinable thread hands it
// back through pthread_join for the DESTROY event.
struct ThreadStart {
    std::function<void()> body;
    bool isJoinable { false };
    // Held by the creator until CREATE is announced, so START cannot come
    // first.
    Lock created;
    void* stackAddress { nullptr };
    size_t stackSize { 0 };
};

void announce(unsigned event, pthread_t thread, const ThreadStart& start)
{
    if (pthread_introspection_hook_t hook = s_hook.load(std::memory_order_acquire))
        hook(event, thread, start.stackAddress, start.stackSize);
}

void* runThread(void* context) noexcept
{
    auto* start = static_cast<ThreadStart*>(context);
    {
        Locker wait { start->created };
    }
    announce(PTHREAD_INTROSPECTION_THREAD_START, pthread_self(), *start);
    {
        // Its captures go before the thread is announced as ending.
        std::function<void()> body = std::move(start->body);
        body();
    }
    announce(PTHREAD_INTROSPECTION_THREAD_TERMINATE, pthread_self(), *start);
    if (start->isJoinable)
        return start;
    announce(PTHREAD_INTROSPECTION_THREAD_DESTROY, pthread_self(), *start);
    delete start;
    return nullptr;
}

pthread_t startThread(std::function<void()> body, bool isJoinable)
{
    auto* start = new ThreadStart;
    start->body = std::move(body);
    start->isJoinable = isJoinable;
    Locker created { start->created };
    pthread_t thread;
    if (int error = pthread_create(&thread, nullptr, runThread, start)) {
        created.unlock();
        delete start;
        throw std::system_error(error, std::generic_category(), "pthread_create");
    }
    if (!isJoinable)
        pthread_detach(thread);
    pthread_attr_t attributes;
    if (pthread_getattr_np(thread, &attributes) == 0) {
        pthread_attr_getstack(&attributes, &start->stackAddress, &start->stackSize);
        pthread_attr_destroy(&attributes);
    }
    announce(PTHREAD_INTROSPECTION_THREAD_CREATE, thread, *start);
    // The last touch of `start`: a detached thread may end and free it.
    created.unlock();
    return thread;
}

}

pthread_introspection_hook_t pthread_introspection_hook_install(pthread_introspection_hook_t hook)
{
    return s_hook.exchange(hook, std::memory_order_acq_rel);
}

void dispatch_thread_start(std::function<void()> body)
{
    startThread(std::move(body), false);
}

pthread_t dispatch_thread_start_joinable(std::function<void()> body)
{
    return startThread(std::move(body), true);
}

void dispatch_thread_join(pthread_t thread)
{
    void* result = nullptr;
    if (pthread_join(thread, &result) != 0 || !result)
        return;
    auto* start = static_cast<ThreadStart*>(result);
    announce(PTHREAD_INTROSPECTION_THREAD_DESTROY, thread, *start);
    delete start;
}
