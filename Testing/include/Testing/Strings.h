// Strings.h: strings in tests, one way.
//
//   EXPECT_EQ(str(name), "Ann");            // NSString -> std::string
//   EXPECT_EQ(str(array), "(\n    1\n)");     // other objects: their description
//   Ref<NSString> text = ns(std::string(3, 'x'));
//
// Literals are NSSTR("...").
#pragma once

#include <ObjC/Ref.h>

#include <string>
#include <string_view>

class NSObject;
class NSString;

// The UTF-8 text of a string (NUL characters included), the description of
// another object, "<nil>" for nil.
std::string str(const NSObject* object);
// A string of UTF-8 text.
Ref<NSString> ns(std::string_view text);
