#include <HVBase/HVDevice.h>

#include <HVBase/HVAssert.h>
#include <HVBase/HVCarrierFetcher.h>
#include <HVBase/HVDirectories.h>
#include <HVBase/HVKeychainItem.h>
#include <HVBase/HVKeychainItemController.h>
#include <HVBase/HVKeychainServices.h>
#include <HVBase/Mutex.h>

#include <Foundation/NSBundle.h>
#include <Foundation/NSException.h>
#include <Foundation/NSIndexPath.h>
#include <Foundation/NSNotificationCenter.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSUUID.h>
#include <Security/SecItem.h>
#include <UIKit/UIApplication.h>
#include <UIKit/UIDevice.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <linux/wireless.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <unistd.h>
#include <vector>

OBJC_REGISTER_CLASS(HVDevice)

NSString* const HVMemoryStateDidChangeNotification = NSString::constantString("HVMemoryStateDidChange");

namespace {

struct Facts {
    RecursiveMutex factsMutex;
    RecursiveMutex deviceIDMutex;

    Ref<NSString> machine GUARDED_BY(factsMutex);
    Ref<NSString> machineName GUARDED_BY(factsMutex);
    Ref<NSString> architecture GUARDED_BY(factsMutex);
    Ref<NSString> model GUARDED_BY(factsMutex);
    NSInteger fillRate GUARDED_BY(factsMutex) { -1 };
    NSInteger deviceModel GUARDED_BY(factsMutex) { -1 };
    NSInteger coreCount GUARDED_BY(factsMutex) { -1 };
    NSInteger camera GUARDED_BY(factsMutex) { -1 };
    NSInteger lowResPhotos GUARDED_BY(factsMutex) { -1 };
    NSInteger slowerDevice GUARDED_BY(factsMutex) { -1 };
    NSInteger blurredBar GUARDED_BY(factsMutex) { -1 };
    NSInteger pad GUARDED_BY(factsMutex) { -1 };
    NSInteger phone GUARDED_BY(factsMutex) { -1 };
    uint8_t memoryState GUARDED_BY(factsMutex) { 0 };

    Ref<NSString> deviceID GUARDED_BY(deviceIDMutex);
    HVDevice::DeviceIDLoader loader GUARDED_BY(deviceIDMutex);

    // The asynchronous load.
    Mutex pendingMutex;
    bool loading GUARDED_BY(pendingMutex) { false };
    std::vector<std::pair<std::function<void(NSString*)>, dispatch_queue_t>> pending GUARDED_BY(pendingMutex);
};

Facts& facts()
{
    static Facts* const facts = new Facts;
    return *facts;
}

// Runs the one-time set-up before any fact is read.
Facts& initializedFacts()
{
    HVDevice::initialize();
    return facts();
}

std::string readFile(const char* path)
{
    std::string text;
    FILE* file = std::fopen(path, "re");
    if (!file)
        return text;
    char buffer[4096];
    size_t count;
    while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        text.append(buffer, count);
    std::fclose(file);
    return text;
}

// The fields of a /proc stat line after the command name (which may hold
// spaces and parentheses): field 3 (the state) comes first.
std::vector<std::string> statFields(const std::string& text)
{
    std::vector<std::string> fields;
    size_t end = text.rfind(')');
    if (end == std::string::npos)
        return fields;
    size_t position = end + 1;
    while (position < text.size()) {
        while (position < text.size() && std::isspace(static_cast<unsigned char>(text[position])))
            ++position;
        size_t start = position;
        while (position < text.size() && !std::isspace(static_cast<unsigned char>(text[position])))
            ++position;
        if (position > start)
            fields.push_back(text.substr(start, position - start));
    }
    return fields;
}

// Field n (1-based, as proc(5) numbers them) of a stat line; fields
// begins at field 3.
bool statField(const std::vector<std::string>& fields, size_t n, unsigned long long* value)
{
    if (n < 3 || n - 3 >= fields.size())
        return false;
    char* end = nullptr;
    *value = std::strtoull(fields[n - 3].c_str(), &end, 10);
    return end && *end == '\0';
}

long long bootTime()
{
    std::string text = readFile("/proc/stat");
    size_t line = text.find("\nbtime ");
    return line == std::string::npos ? 0 : std::atoll(text.c_str() + line + 7);
}

Ref<NSString> uname_machine()
{
    struct utsname names;
    if (::uname(&names) != 0)
        return nullptr;
    return NSString::stringWithUTF8String(names.machine);
}

bool isPlatformPadIdiom()
{
    return UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiomPad;
}

} // namespace

// MARK: - Life cycle

void HVDevice::initialize()
{
    [[maybe_unused]] static const bool initialized = [] {
        resetCache();
        NSNotificationCenter::defaultCenter()->addObserverForName(UIApplicationDidReceiveMemoryWarningNotification, nullptr, nullptr,
            [](NSNotification* notification) { didReceiveMemoryWarning(notification); });
        return true;
    }();
}

void HVDevice::initializeAndCacheValues()
{
    HVAssertMainThread();
    isPad();
    supportsPhone();
    supportsCamera();
}

void HVDevice::resetCache()
{
    Facts& state = facts();
    Locker factsLocker { state.factsMutex };
    Locker deviceIDLocker { state.deviceIDMutex };
    state.deviceID = nullptr;
    state.machine = nullptr;
    state.machineName = nullptr;
    state.architecture = nullptr;
    state.model = nullptr;
    state.fillRate = state.deviceModel = state.coreCount = -1;
    state.camera = state.lowResPhotos = state.slowerDevice = state.blurredBar = state.pad = state.phone = -1;
    state.memoryState = 0;
}

// MARK: - Device id

namespace {

bool isEmpty(NSString* string)
{
    return !string || !string->length();
}

// The id of the device-id keychain entry; stored there first when missing
// (taking over the analytics service's id when there is one). Nil when the
// keychain cannot be read.
Ref<NSString> loadDeviceIDFromKeychain()
{
    Ref<HVKeychainItemController> controller = HVKeychainItemController::keychainWithService(kSharedKeychainAttrServiceDeviceID);
    Ref<NSError> error;
    Ref<HVKeychainItem> item = controller->loadItem(&error);
    if (error)
        return nullptr;
    Ref<NSString> deviceID = item ? HVKeychainItemGetDeviceID(item.get()) : nullptr;
    Ref<NSString> legacyID;
    if (isEmpty(deviceID.get())) {
        Ref<NSError> analyticsError;
        Ref<HVKeychainItem> analytics = HVKeychainItemController::keychainWithService(kSharedKeychainAttrServiceAnalyticsDeviceID)->loadItem(&analyticsError);
        if (!analyticsError && analytics)
            legacyID = HVKeychainItemGetAnalyticsDeviceID(analytics.get());
    }
    Ref<NSError> updateError;
    bool saved = controller->updateItem([&](HVKeychainItem* current) -> Ref<HVKeychainItem> {
        Ref<HVKeychainItem> base = current ? Ref(current) : make<HVKeychainItem>(kSharedKeychainAttrServiceDeviceID);
        deviceID = HVKeychainItemGetDeviceID(base.get());
        Ref<HVKeychainItem> updated = base;
        if (isEmpty(deviceID.get())) {
            deviceID = !isEmpty(legacyID.get()) ? legacyID : NSUUID::UUID()->UUIDString();
            updated = HVKeychainItemCopyWithDeviceID(base.get(), deviceID.get());
        }
        updated = updated->copyWithAccessibleAttr(kSecAttrAccessibleAlwaysThisDeviceOnly);
        return current && updated->isEqual(current) ? nullptr : updated;
    },
        &updateError);
    if (saved)
        HVAssert(!isEmpty(deviceID.get()), "Device ID must be non-empty on successful Keychain save");
    return deviceID;
}

Ref<NSString> loadDeviceID(Facts& state) REQUIRES(state.deviceIDMutex)
{
    Ref<NSString> deviceID = state.loader ? state.loader() : loadDeviceIDFromKeychain();
    if (!deviceID || !deviceID->length())
        deviceID = NSUUID::UUID()->UUIDString();
    return deviceID;
}

} // namespace

void HVDevice::setDeviceIDLoader(DeviceIDLoader loader)
{
    Facts& state = initializedFacts();
    Locker locker { state.deviceIDMutex };
    state.loader = std::move(loader);
}

Ref<NSString> HVDevice::deviceID()
{
    Facts& state = initializedFacts();
    Locker locker { state.deviceIDMutex };
    if (!state.deviceID) {
        if (NSThread::isMainThread())
            HVFailAssert("Calling [HVDevice deviceID] from the main thread can cause app initialization delays if it is the first call of the app lifecycle.  Please consider using [HVDevice getDeviceIDWithCompletionBlock] instead to obtain deviceID on another thread.");
        state.deviceID = loadDeviceID(state)->copy();
    }
    return state.deviceID;
}

void HVDevice::getDeviceIDWithCompletionBlock(std::function<void(NSString*)> completion, dispatch_queue_s* queue)
{
    Facts& state = initializedFacts();
    {
        Locker locker { state.deviceIDMutex };
        if (state.deviceID) {
            if (completion && queue) {
                Ref<NSString> deviceID = state.deviceID;
                dispatch_async(queue, [completion = std::move(completion), deviceID] { completion(deviceID.get()); });
            }
            return;
        }
    }
    Locker locker { state.pendingMutex };
    if (completion && queue)
        state.pending.emplace_back(std::move(completion), dispatch_queue_t(queue));
    if (state.loading)
        return;
    state.loading = true;
    dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [] {
        Facts& state = facts();
        Ref<NSString> deviceID = HVDevice::deviceID();
        std::vector<std::pair<std::function<void(NSString*)>, dispatch_queue_t>> requests;
        {
            Locker locker { state.pendingMutex };
            requests.swap(state.pending);
            state.loading = false;
        }
        for (auto& [block, target] : requests)
            dispatch_async(target.get(), [block = std::move(block), deviceID] { block(deviceID.get()); });
    });
}

// MARK: - Hardware and system

Ref<NSString> HVDevice::machine()
{
    Facts& state = initializedFacts();
    Locker locker { state.factsMutex };
    if (!state.machine)
        state.machine = uname_machine();
    return state.machine;
}

Ref<NSString> HVDevice::machineName()
{
    Facts& state = initializedFacts();
    Locker locker { state.factsMutex };
    if (!state.machineName)
        state.machineName = uname_machine();
    return state.machineName;
}

Ref<NSString> HVDevice::architecture()
{
    Facts& state = initializedFacts();
    Locker locker { state.factsMutex };
    if (!state.architecture) {
        Ref<NSString> identifier = machine();
        state.architecture = identifier
            ? identifier->stringByReplacingOccurrencesOfString(NSSTR(" "), NSSTR(""))->stringByReplacingOccurrencesOfString(NSSTR("/"), NSSTR(""))
            : Ref<NSString>(NSSTR(""));
    }
    return state.architecture;
}

Ref<NSString> HVDevice::model()
{
    Facts& state = initializedFacts();
    Locker locker { state.factsMutex };
    if (!state.model) {
        // The hardware model the firmware reports.
        std::string text = readFile("/sys/devices/virtual/dmi/id/product_name");
        while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
            text.pop_back();
        if (!text.empty())
            state.model = NSString::stringWithUTF8String(text.c_str());
    }
    return state.model;
}

NSInteger HVDevice::deviceModelForMachine(NSString* machine)
{
    if (!machine)
        return 999;
    NSInteger minor = 999;
    NSRange comma = machine->rangeOfString(NSSTR(","));
    if (comma.location != NSNotFound)
        minor = machine->substringFromIndex(comma.location + 1)->integerValue();
    struct Prefix {
        const char* prefix;
        NSInteger code;
    } const prefixes[] = {
        { "iPhone2", 3 },
        { "iPhone3", 4 },
        { "iPhone4", 5 },
        { "iPhone5", 6 },
        { "iPhone6", 7 },
        { "iPod3", 103 },
        { "iPod4", 104 },
        { "iPod5", 105 },
        { "iPad1", 201 },
    };
    for (const Prefix& entry : prefixes) {
        if (machine->hasPrefix(NSString::stringWithUTF8String(entry.prefix).get()))
            return entry.code;
    }
    if (machine->hasPrefix(NSSTR("iPad2")))
        return minor < 5 ? 202 : 206;
    if (machine->hasPrefix(NSSTR("iPad3")))
        return minor <= 3 ? 203 : 204;
    if (machine->hasPrefix(NSSTR("iPad4")))
        return minor < 4 ? 205 : 207;
    if (machine->hasPrefix(NSSTR("x86")))
        return 900;
    return 999;
}

NSInteger HVDevice::fillRateForDeviceModel(NSInteger deviceModel)
{
    switch (deviceModel) {
    case 3:
    case 4:
    case 103:
    case 104:
    case 201:
    case 203:
        return 0;
    case 5:
    case 105:
    case 202:
    case 206:
        return 1;
    case 6:
    case 204:
    case 900:
        return 2;
    case 7:
    case 205:
    case 207:
        return 3;
    default:
        return 4;
    }
}

NSInteger HVDevice::deviceModel()
{
    Facts& state = initializedFacts();
    Locker locker { state.factsMutex };
    if (state.deviceModel < 0)
        state.deviceModel = deviceModelForMachine(machine().get());
    return state.deviceModel;
}

NSInteger HVDevice::adjustedFillRate()
{
    Facts& state = initializedFacts();
    Locker locker { state.factsMutex };
    if (state.fillRate < 0)
        state.fillRate = fillRateForDeviceModel(deviceModel());
    return state.fillRate;
}

NSInteger HVDevice::coreCount()
{
    Facts& state = initializedFacts();
    Locker locker { state.factsMutex };
    if (state.coreCount < 0) {
        long count = ::sysconf(_SC_NPROCESSORS_ONLN);
        state.coreCount = count > 0 ? static_cast<NSInteger>(count) : 0;
    }
    return state.coreCount;
}

bool HVDevice::deviceFamilyIncludesPad(NSObject* family)
{
    auto isTwo = [](NSObject* value) {
        if (auto* string = dyn_cast<NSString>(value))
            return string->isEqualToString(NSSTR("2"));
        if (auto* number = dyn_cast<NSNumber>(value))
            return number->isEqualToNumber(NSNumber::numberWithInt(2).get());
        return false;
    };
    if (auto* array = dyn_cast<NSArray>(family)) {
        for (NSUInteger i = 0; i < array->count(); ++i) {
            if (isTwo(array->objectAtIndex(i)))
                return true;
        }
        return false;
    }
    return family && isTwo(family);
}

bool HVDevice::isPad()
{
    Facts& state = initializedFacts();
    Locker locker { state.factsMutex };
    if (state.pad < 0) {
        HVAssertMainThread();
        bool pad = false;
        if (isPlatformPadIdiom()) {
            Ref<NSObject> family = NSBundle::mainBundle()->objectForInfoDictionaryKey(NSSTR("UIDeviceFamily"));
            pad = deviceFamilyIncludesPad(family.get());
        }
        state.pad = pad;
    }
    return state.pad;
}

bool HVDevice::supportsPhone()
{
    Facts& state = initializedFacts();
    Locker locker { state.factsMutex };
    if (state.phone < 0) {
        HVAssertMainThread();
        // Only a phone places calls.
        Ref<NSString> deviceModel = UIDevice::currentDevice()->model();
        state.phone = deviceModel && deviceModel->hasPrefix(NSSTR("iPhone"));
    }
    return state.phone;
}

bool HVDevice::supportsCamera()
{
    Facts& state = initializedFacts();
    Locker locker { state.factsMutex };
    if (state.camera < 0) {
        HVAssertMainThread();
        // A video capture device of the machine.
        bool camera = false;
        if (DIR* directory = ::opendir("/dev")) {
            while (dirent* entry = ::readdir(directory)) {
                if (!std::strncmp(entry->d_name, "video", 5)) {
                    struct stat status;
                    std::string path = std::string("/dev/") + entry->d_name;
                    if (::stat(path.c_str(), &status) == 0 && S_ISCHR(status.st_mode)) {
                        camera = true;
                        break;
                    }
                }
            }
            ::closedir(directory);
        }
        state.camera = camera;
    }
    return state.camera;
}

bool HVDevice::isSlowerDevice()
{
    Facts& state = initializedFacts();
    Locker locker { state.factsMutex };
    if (state.slowerDevice < 0) {
        NSInteger code = deviceModel();
        state.slowerDevice = code == 3 || code == 4 || code == 103 || code == 201;
    }
    return state.slowerDevice;
}

bool HVDevice::needsLowResPhotos()
{
    Facts& state = initializedFacts();
    Locker locker { state.factsMutex };
    if (state.lowResPhotos < 0) {
        Ref<NSString> name = machineName();
        state.lowResPhotos = name && name->isEqualToString(NSSTR("iPad1,1"));
    }
    return state.lowResPhotos;
}

bool HVDevice::supportsBlurredNavigationBar()
{
    Facts& state = initializedFacts();
    Locker locker { state.factsMutex };
    if (state.blurredBar < 0) {
        // The blurred bars came with the Core Foundation of system 7.0.
        bool newerSystem = systemVersionIsGreaterThanOrEqualTo(NSSTR("7.0"));
        state.blurredBar = newerSystem && !isSlowerDevice() && !isPad();
    }
    return state.blurredBar;
}

bool HVDevice::isRunningOnPadInPhoneEmulator()
{
    Ref<NSString> deviceModel = UIDevice::currentDevice()->model();
    return deviceModel && deviceModel->hasPrefix(NSSTR("iPad")) && !isPad();
}

bool HVDevice::systemVersionIsGreaterThanOrEqualTo(NSString* version)
{
    if (!version)
        return false;
    Ref<NSArray> wanted = version->componentsSeparatedByString(NSSTR("."));
    std::vector<NSUInteger> wantedParts;
    for (NSUInteger i = 0; i < wanted->count(); ++i) {
        auto* component = cast<NSString>(wanted->objectAtIndex(i));
        if (!component->length())
            NSException::raise(NSInvalidArgumentException, "Invalid version number");
        for (NSUInteger c = 0; c < component->length(); ++c) {
            unichar character = component->characterAtIndex(c);
            if (character < '0' || character > '9')
                NSException::raise(NSInvalidArgumentException, "Invalid version number.");
        }
        NSInteger value = component->integerValue();
        wantedParts.push_back(value < 1 ? 0 : static_cast<NSUInteger>(value));
    }
    Ref<NSArray> system = UIDevice::currentDevice()->systemVersion()->componentsSeparatedByString(NSSTR("."));
    std::vector<NSUInteger> systemParts;
    for (NSUInteger i = 0; i < system->count(); ++i) {
        NSInteger value = cast<NSString>(system->objectAtIndex(i))->integerValue();
        systemParts.push_back(value < 1 ? 0 : static_cast<NSUInteger>(value));
    }
    size_t length = std::max(wantedParts.size(), systemParts.size());
    wantedParts.resize(length, 0);
    systemParts.resize(length, 0);
    Ref<NSIndexPath> systemPath = NSIndexPath::indexPathWithIndexes(systemParts.data(), static_cast<NSUInteger>(length));
    Ref<NSIndexPath> wantedPath = NSIndexPath::indexPathWithIndexes(wantedParts.data(), static_cast<NSUInteger>(length));
    return systemPath->compare(wantedPath.get()) != NSOrderedAscending;
}

bool HVDevice::systemVersionIsLessThan(NSString* version)
{
    return !systemVersionIsGreaterThanOrEqualTo(version);
}

// MARK: - Resources and process

uint64_t HVDevice::freeMemoryCount()
{
    long pages = ::sysconf(_SC_AVPHYS_PAGES);
    long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages < 0 || pageSize <= 0)
        return 0;
    return static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
}

uint64_t HVDevice::totalMemoryCount()
{
    long pages = ::sysconf(_SC_PHYS_PAGES);
    long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages < 0 || pageSize <= 0)
        return 0;
    return static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
}

namespace {

// Field 0 (total program size) or 1 (resident set) of /proc/self/statm, in
// bytes.
uint64_t statmBytes(int field)
{
    unsigned long long sizes[2];
    std::string text = readFile("/proc/self/statm");
    long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pageSize <= 0 || std::sscanf(text.c_str(), "%llu %llu", &sizes[0], &sizes[1]) != 2)
        return 0;
    return sizes[field] * static_cast<uint64_t>(pageSize);
}

} // namespace

uint64_t HVDevice::residentMemoryCount()
{
    return statmBytes(1);
}

uint64_t HVDevice::virtualMemoryCount()
{
    return statmBytes(0);
}

uint64_t HVDevice::freeDiskCount()
{
    Ref<NSString> documents = HVDocumentsDirectoryPath();
    struct statvfs volume;
    if (!documents || ::statvfs(documents->utf8().c_str(), &volume) != 0)
        return 0;
    return static_cast<uint64_t>(volume.f_bavail) * static_cast<uint64_t>(volume.f_frsize);
}

uint8_t HVDevice::memoryState()
{
    Facts& state = initializedFacts();
    Locker locker { state.factsMutex };
    return state.memoryState;
}

void HVDevice::didReceiveMemoryWarning(NSNotification*)
{
    Facts& state = initializedFacts();
    {
        Locker locker { state.factsMutex };
        state.memoryState = 1;
    }
    NSNotificationCenter::defaultCenter()->postNotificationName(HVMemoryStateDidChangeNotification, nullptr);
}

Ref<NSArray> HVDevice::loadAvgWithPrecision(double precision)
{
    double loads[3];
    if (::getloadavg(loads, 3) != 3)
        return nullptr;
    double scale = std::pow(10.0, precision);
    return NSArray::arrayWithObjects({
        NSNumber::numberWithDouble(std::floor(loads[0] * scale) / scale).get(),
        NSNumber::numberWithDouble(std::floor(loads[1] * scale) / scale).get(),
        NSNumber::numberWithDouble(std::floor(loads[2] * scale) / scale).get(),
    });
}

bool HVDevice::absoluteStartTime(double* timeInterval)
{
    HVAssert(timeInterval, "timeinterval pointer must not be NULL");
    if (!timeInterval)
        return false;
    unsigned long long startTicks;
    long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
    long long boot = bootTime();
    if (ticksPerSecond <= 0 || boot <= 0 || !statField(statFields(readFile("/proc/self/stat")), 22, &startTicks))
        return false;
    *timeInterval = static_cast<double>(boot) + static_cast<double>(startTicks) / static_cast<double>(ticksPerSecond);
    return true;
}

bool HVDevice::getCPUTimeSeconds(const std::function<void(double userSeconds, double systemSeconds)>& block, HVThreadCPUTime* terminatedThreads)
{
    HVAssert(block, "Block must not be NULL");
    HVAssert(terminatedThreads, "Structure pointer must not be NULL");
    if (!block || !terminatedThreads)
        return false;
    long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
    if (ticksPerSecond <= 0)
        return false;
    double tick = 1.0 / static_cast<double>(ticksPerSecond);

    // The process's times count its live threads and those that have ended.
    unsigned long long processUser, processSystem;
    std::vector<std::string> process = statFields(readFile("/proc/self/stat"));
    if (!statField(process, 14, &processUser) || !statField(process, 15, &processSystem))
        return false;
    DIR* tasks = ::opendir("/proc/self/task");
    if (!tasks)
        return false;
    std::vector<std::string> threadIDs;
    while (dirent* entry = ::readdir(tasks)) {
        if (entry->d_name[0] != '.')
            threadIDs.push_back(entry->d_name);
    }
    ::closedir(tasks);

    bool succeeded = true;
    unsigned long long liveUser = 0, liveSystem = 0;
    std::vector<std::pair<double, double>> threadTimes;
    for (const std::string& threadID : threadIDs) {
        std::vector<std::string> thread = statFields(readFile(("/proc/self/task/" + threadID + "/stat").c_str()));
        unsigned long long user, system;
        if (!statField(thread, 14, &user) || !statField(thread, 15, &system)) {
            succeeded = false;
            break;
        }
        liveUser += user;
        liveSystem += system;
        threadTimes.emplace_back(static_cast<double>(user) * tick, static_cast<double>(system) * tick);
    }
    terminatedThreads->userSeconds = processUser > liveUser ? static_cast<double>(processUser - liveUser) * tick : 0;
    terminatedThreads->systemSeconds = processSystem > liveSystem ? static_cast<double>(processSystem - liveSystem) * tick : 0;
    for (const auto& [user, system] : threadTimes)
        block(user, system);
    return succeeded;
}

Ref<NSString> HVDevice::batteryStateWithDeviceBatteryState(NSInteger batteryState)
{
    switch (batteryState) {
    case 0:
        return NSSTR("unknown");
    case 1:
        return NSSTR("unplugged");
    case 2:
        return NSSTR("charging");
    case 3:
        return NSSTR("full");
    default:
        HVAssertNotReached();
        return NSSTR("invalid");
    }
}

Ref<NSString> HVDevice::carrierName()
{
    Ref<HVCarrier> carrier = make<HVCarrierFetcher>()->carrier_DEPRECATED();
    NSString* name = carrier ? carrier->carrierName() : nullptr;
    if (!name)
        return NSSTR("");
    return name->stringByReplacingOccurrencesOfString(NSSTR(" "), NSSTR(""))->stringByReplacingOccurrencesOfString(NSSTR("/"), NSSTR(""));
}

Ref<NSString> HVDevice::networkSSID()
{
    // The wireless interfaces, one per line after two header lines.
    std::string table = readFile("/proc/net/wireless");
    std::vector<std::string> interfaces;
    size_t lineStart = 0;
    for (int line = 0; lineStart < table.size(); ++line) {
        size_t lineEnd = table.find('\n', lineStart);
        if (lineEnd == std::string::npos)
            lineEnd = table.size();
        std::string text = table.substr(lineStart, lineEnd - lineStart);
        size_t colon = text.find(':');
        if (line >= 2 && colon != std::string::npos) {
            size_t start = text.find_first_not_of(' ');
            interfaces.push_back(text.substr(start, colon - start));
        }
        lineStart = lineEnd + 1;
    }
    if (interfaces.empty())
        return nullptr;
    int socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (socket < 0)
        return nullptr;
    Ref<NSString> bssid;
    for (const std::string& name : interfaces) {
        struct iwreq request { };
        std::strncpy(request.ifr_name, name.c_str(), IFNAMSIZ - 1);
        if (::ioctl(socket, SIOCGIWAP, &request) != 0)
            continue;
        const auto* address = reinterpret_cast<const unsigned char*>(request.u.ap_addr.sa_data);
        bool unassociated = true;
        for (int i = 0; i < 6; ++i)
            unassociated = unassociated && (address[i] == 0 || address[i] == 0xff);
        if (unassociated)
            continue;
        char text[18];
        std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", address[0], address[1], address[2], address[3], address[4], address[5]);
        bssid = NSString::stringWithUTF8String(text);
        break;
    }
    ::close(socket);
    return bssid;
}
