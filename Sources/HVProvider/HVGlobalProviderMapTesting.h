// HVGlobalProviderMapTesting.h: test support; not for application code.
#pragma once

// Uninstalls the global map and drops the waiting blocks.
void HVGlobalProviderMapResetForTesting();
