// HVURLInternal.h: what the server setting tells the host names.
#pragma once

// Drops the host names made so far; the next ones follow the configured
// server and sandbox as they are then.
void HVURLForgetHosts();
