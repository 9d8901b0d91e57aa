// HVDevice.h: facts about the device and the running process.
//
// Answers that cannot change while the process runs are computed once and
// cached under one recursive mutex; the device id has its own. isPad,
// supportsPhone and supportsCamera must first be computed on the main
// thread (initializeAndCacheValues at start-up); afterwards any thread may
// read them. Everything else may be called from any thread.
//
// Hardware and resource facts come from the Linux machine (uname, sysconf,
// /proc); the interface idiom, the system version and the model name come
// from PlatformSettings.
#pragma once

#include <Foundation/NSArray.h>
#include <Foundation/NSNotification.h>
#include <Foundation/NSString.h>
#include <dispatch/queue.h>

#include <cstdint>
#include <functional>

extern NSString* const HVMemoryStateDidChangeNotification; // "HVMemoryStateDidChange"

struct HVThreadCPUTime {
    double userSeconds;
    double systemSeconds;
};

class HVDevice : public NSObject {
    OBJC_CLASS(HVDevice, NSObject)
public:
    // MARK: Life cycle

    // resetCache, then observes memory warnings. Runs once.
    static void initialize();
    // Main thread only: computes isPad, supportsPhone and supportsCamera.
    static void initializeAndCacheValues();
    // Forgets every cached fact, the device id and the memory state.
    static void resetCache();

    // MARK: Device id

    // The persistent device id, loaded once (a soft assertion warns callers
    // on the main thread that the first load can be slow).
    static Ref<NSString> deviceID();
    // Answers asynchronously on the queue; one load at a time.
    static void getDeviceIDWithCompletionBlock(std::function<void(NSString*)> completion, dispatch_queue_s* queue);
    // Replaces the keychain load (the device-id entry, created on first
    // use) with the loader, or puts it back for an empty one. When the load
    // answers empty the id is a new random UUID that is not stored.
    using DeviceIDLoader = std::function<Ref<NSString>()>;
    static void setDeviceIDLoader(DeviceIDLoader loader);

    // MARK: Hardware and system

    static Ref<NSString> machine();
    static Ref<NSString> machineName();
    // The machine with every " " and "/" removed; "" when unreadable.
    static Ref<NSString> architecture();
    static Ref<NSString> model();
    static NSInteger deviceModel();
    static NSInteger adjustedFillRate();
    static NSInteger coreCount();
    // The model code and fill-rate level of a machine identifier.
    static NSInteger deviceModelForMachine(NSString* machine);
    static NSInteger fillRateForDeviceModel(NSInteger deviceModel);
    // Whether a "UIDeviceFamily" value of the information dictionary
    // declares the pad: 2 or "2", alone or in an array.
    static bool deviceFamilyIncludesPad(NSObject* family);

    static bool isPad();
    static bool supportsPhone();
    static bool supportsCamera();
    static bool isSlowerDevice();
    static bool needsLowResPhotos();
    static bool shouldDisableLiveScrolling() { return false; }
    static bool supportsBlurredNavigationBar();
    static bool isRunningOnPadInPhoneEmulator();

    // Raises NSInvalidArgumentException for a malformed version.
    static bool systemVersionIsGreaterThanOrEqualTo(NSString* version);
    static bool systemVersionIsLessThan(NSString* version);

    // MARK: Resources and process

    static uint64_t freeMemoryCount();
    static uint64_t totalMemoryCount();
    static uint64_t residentMemoryCount();
    static uint64_t virtualMemoryCount();
    static uint64_t freeDiskCount();
    static uint8_t memoryState();
    static void didReceiveMemoryWarning(NSNotification* notification);
    // Each load average cut (not rounded) to `precision` decimals; nil when
    // they cannot be read.
    static Ref<NSArray> loadAvgWithPrecision(double precision);
    // The process's start time in seconds since 1970.
    static bool absoluteStartTime(double* timeInterval);
    // Calls the block with the times of each live thread; the record gets
    // the times of the threads that have ended.
    static bool getCPUTimeSeconds(const std::function<void(double userSeconds, double systemSeconds)>& block, HVThreadCPUTime* terminatedThreads);
    // "unknown", "unplugged", "charging", "full"; "invalid" otherwise.
    static Ref<NSString> batteryStateWithDeviceBatteryState(NSInteger batteryState);
    // The hardware address of the access point of the first wireless
    // interface that has one ("a0:b1:c2:d3:e4:f5"); nil when none has.
    static Ref<NSString> networkSSID();
    // The carrier's name with every " " and "/" removed; "" without one.
    static Ref<NSString> carrierName();
};
