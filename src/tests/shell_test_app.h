#pragma once
// One host for the shell's tests, with the program's dispatcher and every standard
// folder inside a fresh home.

#include "host/app.h"

namespace tw {

host::App& test_app();

}  // namespace tw
