// ApplicationContainer.h: the temporary application container of a test.
//
// Before each test the test main makes a new empty directory and sets
// TRELLION_CONTAINER to it; after the test the directory is removed and the
// variable is restored.
#pragma once

#include <string>

namespace Testing {

inline constexpr const char kApplicationContainerVariable[] = "TRELLION_CONTAINER";

// The current test's container ("" outside a test).
std::string applicationContainerPath();

}
