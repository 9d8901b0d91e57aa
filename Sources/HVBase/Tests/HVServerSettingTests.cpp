// The endpoint file a local Halvora server writes, as the setting reads it.
#include <HVBase/HVServerSetting.h>

#include <Testing/HalvoraServer.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

namespace {

TEST(HVServerSetting, ReadsTheEndpointFileOfARunningServer)
{
    Testing::HalvoraServer::Options options;
    options.broker = false;
    Testing::HalvoraServer server(options);
    HVServerEndpoint endpoint;
    std::string error;
    ASSERT_TRUE(HVReadServerEndpointFile(server.stateDirectory() + "/server.json", &endpoint, &error)) << error;
    EXPECT_EQ(endpoint.host, "localhost");
    EXPECT_EQ(endpoint.httpsPort, server.httpsPort());
    EXPECT_EQ(endpoint.mqttPort, 0);
    EXPECT_EQ(endpoint.authorityFile, server.authorityFile());
}

TEST(HVServerSetting, RefusesFilesThatDescribeNoServer)
{
    struct Case {
        const char* name;
        const char* contents;
    } cases[] = {
        { "not JSON", "{" },
        { "an array", "[]" },
        { "no port", R"({"host": "localhost", "ca_file": "/x.pem"})" },
        { "port out of range", R"({"host": "localhost", "https_port": 70000, "ca_file": "/x.pem"})" },
        { "no authority", R"({"host": "localhost", "https_port": 443})" },
        { "empty host", R"({"host": "", "https_port": 443, "ca_file": "/x.pem"})" },
    };
    std::string path = testing::TempDir() + "/endpoint.json";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(path, std::ios::trunc) << c.contents;
        HVServerEndpoint endpoint;
        std::string error;
        EXPECT_FALSE(HVReadServerEndpointFile(path, &endpoint, &error));
        EXPECT_FALSE(error.empty());
    }
    std::remove(path.c_str());
    HVServerEndpoint endpoint;
    std::string error;
    EXPECT_FALSE(HVReadServerEndpointFile(path, &endpoint, &error)) << "a missing file";
}

} // namespace
