// CFNetwork.h: name resolution.
#pragma once

#include <CFNetwork/CFHost.h>
