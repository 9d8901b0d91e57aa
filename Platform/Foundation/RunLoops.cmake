# RunLoops: threads, run loops and timers over Dispatch and CoreFoundation.
target_sources(Foundation PRIVATE
  NSRunLoop.cpp
  NSThread.cpp
  NSTimer.cpp
)
target_link_libraries(Foundation PUBLIC Dispatch CoreFoundation)
trellion_tests(RunLoopTests
  SOURCES
    Tests/RunLoopThreadTests.cpp
    Tests/RunLoopTimerTests.cpp
  DEPS Foundation
)
