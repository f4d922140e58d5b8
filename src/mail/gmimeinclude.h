#pragma once
// GMime for code that also includes Qt: GLib's headers use "signals" as a name, which Qt defines as a keyword.

#pragma push_macro("signals")
#undef signals
#include <gmime/gmime.h>
#pragma pop_macro("signals")
