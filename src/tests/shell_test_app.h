#pragma once
// One host for the shell's tests, with the program's dispatcher and every standard
// folder inside a fresh home.

#include <filesystem>

#include "host/app.h"

namespace tw {

host::App& test_app();

// A fresh folder under /tmp, removed with everything in it.
struct TempFolder {
    std::filesystem::path path;
    TempFolder();
    ~TempFolder();
};

}  // namespace tw
