// ApplicationContainerListener.h: gives each test its own container.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace Testing {

class ApplicationContainerListener : public testing::EmptyTestEventListener {
public:
    void OnTestStart(const testing::TestInfo&) override;
    void OnTestEnd(const testing::TestInfo&) override;

private:
    std::string m_path;
    std::string m_previous;
    bool m_hadPrevious { false };
};

}
