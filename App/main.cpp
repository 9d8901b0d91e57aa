// main.cpp: the trellion executable. Until the application module exists it
// starts the platform (this thread becomes the main thread with its main run
// loop), reports that it started from the first turn of that loop, and exits.
// The servers it talks to are chosen by TRELLION_SERVER (HVServerSetting.h).
#include <CoreFoundation/CFRunLoop.h>
#include <Foundation/NSProcessInfo.h>
#include <Foundation/NSString.h>
#include <Foundation/NSThread.h>
#include <HVBase/HVServerSetting.h>
#include <dispatch/dispatch.h>

#include <cstdlib>

int main()
{
    if (!NSThread::isMainThread())
        return EXIT_FAILURE;

    HVApplyConfiguredServerTrust();
    if (const HVServerEndpoint* server = HVConfiguredServer())
        NSLog("Halvora server: https://%s:%d", server->host.c_str(), int(server->httpsPort));

    bool started = false;
    dispatch_async(dispatch_get_main_queue(), [&] {
        started = true;
        NSLog("Trellion started: main run loop running on %@ (pid %d)", NSProcessInfo::processInfo()->processName(),
            NSProcessInfo::processInfo()->processIdentifier());
        CFRunLoopStop(CFRunLoopGetMain());
    });
    CFRunLoopRunInMode(kCFRunLoopDefaultMode, 10, false);
    return started ? EXIT_SUCCESS : EXIT_FAILURE;
}
