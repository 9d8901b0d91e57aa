// HVDirectories.h: the standard directories, whether the process runs unit
// tests, and string joining. Any thread.
#pragma once

#include <Foundation/NSMutableString.h>
#include <Foundation/NSURL.h>

#include <initializer_list>

// The user's documents directory, looked up on each call.
Ref<NSString> HVDocumentsDirectoryPath();
// The user's caches directory, looked up once.
NSString* HVCachesDirectoryPath();
// A directory URL of HVCachesDirectoryPath, made once.
NSURL* HVCachesDirectoryURL();
// A directory URL of the user's library directory, made once.
NSURL* HVLibraryDirectoryURL();
// A directory URL of the process's temporary directory, on each call.
Ref<NSURL> HVTemporaryDirectoryURL();

// YES when the runtime has a class named "SenTestCase" or "XCTest"; worked
// out once.
bool HVIsRunningUnitTests();

// The strings in order with the separator between each two, up to the
// first nil; an empty string for none.
Ref<NSMutableString> HVStringByJoiningStrings(NSString* separator, std::initializer_list<NSString*> strings);
