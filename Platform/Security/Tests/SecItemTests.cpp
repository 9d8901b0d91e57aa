#include <Security/Security.h>
#include <gtest/gtest.h>
TEST(SecItem, Builds) { EXPECT_EQ(SecItemDelete(nullptr), errSecParam); }
