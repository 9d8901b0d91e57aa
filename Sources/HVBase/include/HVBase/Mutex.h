// Mutex.h: the lock types that classes hold as members.
//
// A POSIX mutex made with its owner and destroyed with it, held around the
// guarded code with a Locker (ObjC/Lock.h), which clang's thread-safety
// analysis checks. Mutex is not recursive; RecursiveMutex is.
#pragma once

#include <ObjC/Lock.h>

#include <pthread.h>

struct CAPABILITY("mutex") Mutex {
    explicit Mutex(bool recursive = false)
    {
        pthread_mutexattr_t attributes;
        pthread_mutexattr_init(&attributes);
        pthread_mutexattr_settype(&attributes, recursive ? PTHREAD_MUTEX_RECURSIVE : PTHREAD_MUTEX_DEFAULT);
        pthread_mutex_init(&_m, &attributes);
        pthread_mutexattr_destroy(&attributes);
    }
    ~Mutex() { pthread_mutex_destroy(&_m); }
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void lock() ACQUIRE() { pthread_mutex_lock(&_m); }
    void unlock() RELEASE() { pthread_mutex_unlock(&_m); }

    pthread_mutex_t _m;
};

struct CAPABILITY("mutex") RecursiveMutex : Mutex {
    RecursiveMutex() : Mutex(true) { }
};
