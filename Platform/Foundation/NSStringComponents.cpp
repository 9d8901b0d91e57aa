// NSStringComponents.cpp: the NSString methods that answer arrays.
#include <Foundation/NSString.h>

#include "StringInternal.h"

#include <Foundation/NSArray.h>
#include <Foundation/NSCharacterSet.h>
#include <Foundation/NSException.h>

Ref<NSArray> NSString::componentsSeparatedByString(const NSString* separator) const
{
    if (!separator)
        NSException::raise(NSInvalidArgumentException, "-[%s componentsSeparatedByString:]: nil argument", class_getName(getClass()));
    Ref<NSMutableArray> components = make<NSMutableArray>();
    NSUInteger start = 0;
    while (true) {
        NSRange remaining = NSMakeRange(start, length() - start);
        NSRange found = remaining.length ? rangeOfString(separator, NSLiteralSearch, remaining) : NSRange { static_cast<NSUInteger>(NSNotFound), 0 };
        if (found.location == static_cast<NSUInteger>(NSNotFound)) {
            components->addObject(substringFromIndex(start));
            break;
        }
        components->addObject(substringWithRange(NSMakeRange(start, found.location - start)));
        start = NSMaxRange(found);
    }
    return components;
}

Ref<NSArray> NSString::componentsSeparatedByCharactersInSet(const NSCharacterSet* set) const
{
    if (!set)
        NSException::raise(NSInvalidArgumentException, "-[%s componentsSeparatedByCharactersInSet:]: nil argument", class_getName(getClass()));
    Ref<NSMutableArray> components = make<NSMutableArray>();
    size_t start = 0;
    for (size_t i = 0; i < characters().size();) {
        size_t units;
        char32_t c = Strings::codePointAt(characters(), i, &units);
        if (set->longCharacterIsMember(c)) {
            components->addObject(substringWithRange(NSMakeRange(static_cast<NSUInteger>(start), static_cast<NSUInteger>(i - start))));
            start = i + units;
        }
        i += units;
    }
    components->addObject(substringFromIndex(static_cast<NSUInteger>(start)));
    return components;
}

// "/" leads an absolute path's components and ends those of a path with a
// trailing slash; repeated slashes count once.
Ref<NSArray> NSString::pathComponents() const
{
    Ref<NSMutableArray> components = make<NSMutableArray>();
    std::u16string_view path = characters();
    if (path.empty())
        return components;
    if (path[0] == '/')
        components->addObject(NSSTR("/"));
    size_t i = 0;
    while (i < path.size()) {
        while (i < path.size() && path[i] == '/')
            ++i;
        if (i >= path.size())
            break;
        size_t end = path.find(u'/', i);
        if (end == std::u16string_view::npos)
            end = path.size();
        components->addObject(make<NSString>(std::u16string(path.substr(i, end - i))));
        i = end;
    }
    if (path.size() > 1 && path.back() == '/')
        components->addObject(NSSTR("/"));
    return components;
}
