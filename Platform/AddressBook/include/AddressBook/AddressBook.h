// AddressBook.h: the whole stand-in.
#pragma once

#include <AddressBook/ABPerson.h>
