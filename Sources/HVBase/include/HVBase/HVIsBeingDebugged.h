// HVIsBeingDebugged.h: whether a debugger traces this process.
#pragma once

// Worked out once, on first use: YES while a tracer is attached then; NO
// when the kernel cannot be asked. Any thread.
bool HVIsBeingDebugged();
// The same question for any process, asked each time.
bool HVProcessIsTraced(int processID);
