// HVServerSetting.h: the one setting that chooses the servers the
// application talks to. The environment variable TRELLION_SERVER names the
// endpoint file of a Halvora server (the server.json that the local server,
// Tools/HalvoraServer, writes into its state directory); every host kind
// then answers that server, and its test authority becomes the trust
// anchor of URL loading. Unset, the application talks to the network's own
// hosts. Read once, on first use, from any thread (tests may replace it).
#pragma once

#include <cstdint>
#include <string>

extern const char* const HVServerSettingVariable;

struct HVServerEndpoint {
    std::string host;
    uint16_t httpsPort { 0 };
    // 0 when the server runs no broker.
    uint16_t mqttPort { 0 };
    // PEM file of the authority that signed the server's certificate.
    std::string authorityFile;
};

// Reads an endpoint file. False, with the reason, when the file cannot be
// read or does not describe a server.
bool HVReadServerEndpointFile(const std::string& path, HVServerEndpoint* endpoint, std::string* error);

// The configured server, or null when TRELLION_SERVER is unset. A setting
// that names an unusable file is logged once and counts as unset.
const HVServerEndpoint* HVConfiguredServer();

// Makes the configured server's authority the trust anchor of URL loading;
// nothing without a configured server.
void HVApplyConfiguredServerTrust();

// For tests that start a server of their own: the endpoint stands for the
// setting from now on (null: no server), the host names follow it at once,
// and its authority becomes the trust anchor (the system's without one).
void HVSetConfiguredServerForTesting(const HVServerEndpoint* endpoint);
