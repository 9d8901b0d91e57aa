// HVExceptionHandlerTestSupport.h: the report directory and handler set-up
// shared by the crash-reporting tests.
//
// The crash paths and the timestamps path are process-wide and outlive a
// handler, so every test of a process uses one exception directory. A death
// test child is the test binary run again; it finds the directory in the
// environment and writes its report where the parent reads it.
#pragma once

#include <HVBase/HVExceptionHandler.h>
#include <HVBase/HVQueryString.h>

#include <Foundation/NSString.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>

namespace CrashTesting {

inline constexpr const char kDirectoryVariable[] = "HV_EXCEPTION_TEST_DIRECTORY";

// The process's exception directory, emptied by each test's fixture.
inline const std::string& exceptionDirectory()
{
    static const std::string directory = [] {
        if (const char* inherited = getenv(kDirectoryVariable))
            return std::string(inherited);
        char pattern[] = "/tmp/hv-exceptions-XXXXXX";
        std::string made = mkdtemp(pattern);
        setenv(kDirectoryVariable, made.c_str(), 1);
        static const pid_t owner = getpid();
        atexit([] {
            if (getpid() == owner)
                std::filesystem::remove_all(getenv(kDirectoryVariable));
        });
        return made;
    }();
    return directory;
}

inline std::string pathOf(const std::string& name)
{
    return exceptionDirectory() + "/" + name;
}

inline bool exists(const std::string& name)
{
    return std::filesystem::exists(std::filesystem::symlink_status(pathOf(name)));
}

inline std::string contentsOf(const std::string& name)
{
    std::ifstream file(pathOf(name), std::ios::binary);
    std::stringstream contents;
    contents << file.rdbuf();
    return contents.str();
}

inline void writeFile(const std::string& name, const std::string& contents)
{
    std::ofstream(pathOf(name), std::ios::binary) << contents;
}

inline Ref<NSString> string(const std::string& text)
{
    return NSString::stringWithUTF8String(text);
}

// The decoded pairs of a form body.
inline std::map<std::string, std::string> formFields(const std::string& body)
{
    std::map<std::string, std::string> fields;
    HVQueryStringEnumerateParameters(string(body), [&](NSString* key, NSString* value, bool*) { fields[key->utf8()] = value->utf8(); });
    return fields;
}

// A non-production handler on the shared directory, for this process.
inline Ref<HVExceptionHandler> makeHandler(bool isProductionBuild = false)
{
    return make<HVExceptionHandler>(NSSTR("6628568379"), NSSTR("main"), NSSTR("4521"), NSSTR("r9f3c2"), NSSTR("2026-12-17"),
        NSSTR("com.example.trellion"), NSSTR("en_US"), isProductionBuild, string(exceptionDirectory()), static_cast<int32_t>(getpid()));
}

// Empties the directory; uninstalls and drops the handler after the test,
// with crashes ending the process again.
class ExceptionDirectoryTest : public testing::Test {
protected:
    void SetUp() override
    {
        for (const auto& entry : std::filesystem::directory_iterator(exceptionDirectory()))
            std::filesystem::remove_all(entry.path());
    }
    void TearDown() override
    {
        HVSetCurrentExceptionHandler(nullptr);
        m_handler = nullptr;
        HVExceptionHandler::setShouldCrashOnException(true);
    }

    // Set up, installed, and handling crashes in-process.
    HVExceptionHandler& installInProcess(bool isProductionBuild = false)
    {
        m_handler = makeHandler(isProductionBuild);
        m_handler->setupHandlers();
        HVExceptionHandler::setShouldCrashOnException(false);
        return *m_handler;
    }

    Ref<HVExceptionHandler> m_handler;
};

}
