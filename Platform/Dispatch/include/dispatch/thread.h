// thread.h: starting the platform's own threads.
//
// Every thread the platform stand-ins start goes through here, so the
// thread hook (<pthread/hooks.h>) hears of it.
#pragma once

#include <functional>
#include <pthread.h>

// Runs `body` on a new detached thread. Throws std::system_error when no
// thread can be made; an exception leaving `body` ends the process.
void dispatch_thread_start(std::function<void()> body);

// The same on a joinable thread; dispatch_thread_join waits for it and
// announces its end.
pthread_t dispatch_thread_start_joinable(std::function<void()> body);
void dispatch_thread_join(pthread_t thread);
