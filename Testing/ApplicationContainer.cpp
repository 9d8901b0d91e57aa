// ApplicationContainer.cpp: a temporary application container per test.
#include <Testing/ApplicationContainer.h>

#include "ApplicationContainerListener.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace Testing {

std::string applicationContainerPath()
{
    const char* path = std::getenv(kApplicationContainerVariable);
    return path ? path : "";
}

void ApplicationContainerListener::OnTestStart(const testing::TestInfo&)
{
    const char* previous = std::getenv(kApplicationContainerVariable);
    m_hadPrevious = previous != nullptr;
    m_previous = previous ? previous : "";

    std::error_code error;
    std::filesystem::path base = std::filesystem::temp_directory_path(error);
    if (error)
        base = "/tmp";
    std::string pattern = (base / "trellion-container-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        ADD_FAILURE() << "cannot create the application container under " << base;
        return;
    }
    m_path = pattern;
    setenv(kApplicationContainerVariable, m_path.c_str(), 1);
}

void ApplicationContainerListener::OnTestEnd(const testing::TestInfo&)
{
    if (!m_path.empty()) {
        std::error_code error;
        std::filesystem::remove_all(m_path, error);
        m_path.clear();
    }
    if (m_hadPrevious)
        setenv(kApplicationContainerVariable, m_previous.c_str(), 1);
    else
        unsetenv(kApplicationContainerVariable);
}

}
