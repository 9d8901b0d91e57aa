// ServiceTestSupport.h: helpers of the service tests.
#pragma once

#include <Testing/ScopedEnvironment.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSLocale.h>
#include <Foundation/NSString.h>
#include <Testing/Strings.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ServiceTests {

inline Ref<NSArray> strings(std::initializer_list<const char*> values)
{
    Ref<NSMutableArray> array = make<NSMutableArray>();
    for (const char* value : values)
        array->addObject(NSString::stringWithUTF8String(value));
    return array;
}

inline std::vector<std::string> stdStrings(const NSArray* array)
{
    std::vector<std::string> result;
    if (!array)
        return result;
    for (NSObject* element : *array)
        result.push_back(str(dyn_cast<NSString>(element)));
    return result;
}

using Testing::ScopedEnvironment;

// Clears the locale settings of tests when it goes.
struct ScopedLocaleOverrides {
    ~ScopedLocaleOverrides()
    {
        NSLocale::setCurrentLocaleIdentifierOverride(nullptr);
        NSLocale::setPreferredLanguagesOverride(nullptr);
    }
};

}
