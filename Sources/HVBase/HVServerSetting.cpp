#include <HVBase/HVServerSetting.h>

#include "HVURLInternal.h"

#include <Foundation/NSData.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSError.h>
#include <Foundation/NSJSONSerialization.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSString.h>
#include <Foundation/NSURLProtectionSpace.h>
#include <ObjC/Lock.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

const char* const HVServerSettingVariable = "TRELLION_SERVER";

namespace {

bool portFrom(NSDictionary* dictionary, const char* key, uint16_t* port)
{
    auto* number = dyn_cast<NSNumber>(dictionary->objectForKey(NSString::stringWithUTF8String(key)));
    if (!number)
        return false;
    long long value = number->longLongValue();
    if (value <= 0 || value > 65535)
        return false;
    *port = static_cast<uint16_t>(value);
    return true;
}

} // namespace

bool HVReadServerEndpointFile(const std::string& path, HVServerEndpoint* endpoint, std::string* error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "cannot read " + path;
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    std::string contents = text.str();
    Ref<NSError> parseError;
    Ref<NSObject> object = NSJSONSerialization::JSONObjectWithData(NSData::dataWithBytes(contents.data(), contents.size()),
        NSJSONReadingOptions(0), &parseError);
    auto* dictionary = dyn_cast<NSDictionary>(object.get());
    if (!dictionary) {
        *error = path + " is not a JSON object";
        return false;
    }
    auto* host = dyn_cast<NSString>(dictionary->objectForKey(NSSTR("host")));
    auto* authority = dyn_cast<NSString>(dictionary->objectForKey(NSSTR("ca_file")));
    HVServerEndpoint found;
    if (!host || !host->length() || !authority || !portFrom(dictionary, "https_port", &found.httpsPort)) {
        *error = path + " names no host, HTTPS port and authority";
        return false;
    }
    found.host = host->utf8();
    found.authorityFile = authority->utf8();
    portFrom(dictionary, "mqtt_port", &found.mqttPort);
    *endpoint = std::move(found);
    return true;
}

namespace {

Lock& overrideLock()
{
    static Lock* const lock = new Lock;
    return *lock;
}

// Set by HVSetConfiguredServerForTesting; the endpoints handed out stay
// valid for the process, since callers keep the pointer.
bool gOverridden GUARDED_BY(overrideLock()) = false;
const HVServerEndpoint* gOverride GUARDED_BY(overrideLock()) = nullptr;
// Every endpoint ever set stays: a caller may still hold the one it read.
std::vector<std::unique_ptr<const HVServerEndpoint>>& keptOverrides() REQUIRES(overrideLock())
{
    static auto* const kept = new std::vector<std::unique_ptr<const HVServerEndpoint>>;
    return *kept;
}

const HVServerEndpoint* settingServer()
{
    static const HVServerEndpoint* const configured = []() -> const HVServerEndpoint* {
        const char* path = std::getenv(HVServerSettingVariable);
        if (!path || !*path)
            return nullptr;
        auto* endpoint = new HVServerEndpoint;
        std::string error;
        if (!HVReadServerEndpointFile(path, endpoint, &error)) {
            NSLog("%s is set but unusable (%s); using the network's hosts", HVServerSettingVariable, error.c_str());
            delete endpoint;
            return nullptr;
        }
        return endpoint;
    }();
    return configured;
}

} // namespace

const HVServerEndpoint* HVConfiguredServer()
{
    {
        Locker locker { overrideLock() };
        if (gOverridden)
            return gOverride;
    }
    return settingServer();
}

void HVSetConfiguredServerForTesting(const HVServerEndpoint* endpoint)
{
    {
        Locker locker { overrideLock() };
        gOverridden = true;
        gOverride = nullptr;
        if (endpoint) {
            keptOverrides().push_back(std::make_unique<const HVServerEndpoint>(*endpoint));
            gOverride = keptOverrides().back().get();
        }
    }
    HVURLForgetHosts();
    SecTrustSetSystemAnchorCertificatesFile(endpoint ? endpoint->authorityFile : std::string());
}

void HVApplyConfiguredServerTrust()
{
    if (const HVServerEndpoint* server = HVConfiguredServer())
        SecTrustSetSystemAnchorCertificatesFile(server->authorityFile);
}
