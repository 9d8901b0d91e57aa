// hooks.h: a hook told when the platform's threads start and end.
//
// Threads started by the platform's own code (the dispatch workers and the
// timer thread, NSThread, URL loading, concurrent enumeration) report to the
// hook; threads made directly with pthread_create do not. Each event carries
// the thread and its stack (lowest address and size):
//   CREATE     on the creating thread, before the new thread runs;
//   START      on the new thread, before its work;
//   TERMINATE  on the thread, after its work;
//   DESTROY    when the thread is gone: on the thread itself when it was
//              detached, on the joining thread otherwise.
// Installing returns the hook it replaces; a hook calls that one too, so
// hooks chain. Hooks must not throw.
#pragma once

#include <pthread.h>
#include <stddef.h>

enum {
    PTHREAD_INTROSPECTION_THREAD_CREATE = 1,
    PTHREAD_INTROSPECTION_THREAD_START,
    PTHREAD_INTROSPECTION_THREAD_TERMINATE,
    PTHREAD_INTROSPECTION_THREAD_DESTROY,
};

typedef void (*pthread_introspection_hook_t)(unsigned int event, pthread_t thread, void* addr, size_t size);

pthread_introspection_hook_t pthread_introspection_hook_install(pthread_introspection_hook_t hook);
