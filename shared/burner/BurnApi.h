#pragma once
// The disc libraries' C interfaces in the order they need each other. libburn declares its
// types in namespace burn for C++, and libisoburn's declarations find them only through a
// using-directive made before it is read. Private to the burner.

#include <cstdint>

#include <libisofs.h>
#include <libburn.h>

using namespace burn;

#include <libisoburn.h>
