// Security.h: the keychain.
#pragma once

#include <Security/SecBase.h>
#include <Security/SecItem.h>
