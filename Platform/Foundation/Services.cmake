# Services: errors, notifications, operation queues, user defaults, bundles,
# files and the standard directories, locales, UUIDs, the process, property
# lists.
target_sources(Foundation PRIVATE
  CFPreferences.cpp
  NSBundle.cpp
  NSError.cpp
  NSFileManager.cpp
  NSLocale.cpp
  NSNotification.cpp
  NSNotificationCenter.cpp
  NSOperation.cpp
  NSOperationQueue.cpp
  NSPathUtilities.cpp
  NSProcessInfo.cpp
  NSPropertyListSerialization.cpp
  BinaryPropertyListWriter.cpp
  NSUserDefaults.cpp
  NSUUID.cpp
  ServicesInternal.cpp
)
if(TARGET Dispatch)
  target_link_libraries(Foundation PUBLIC Dispatch)
endif()
trellion_tests(ServiceTests
  SOURCES
    Tests/CFPreferencesTests.cpp
    Tests/ServiceBasicsTests.cpp
    Tests/ServiceNotificationTests.cpp
    Tests/ServiceStorageTests.cpp
  DEPS Foundation
)
