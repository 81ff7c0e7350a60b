#pragma once
// One host for the shell's tests, with the program's dispatcher and every standard
// folder inside a fresh home.

#include <filesystem>

#include "host/app.h"
#include "host/logging.h"

namespace tw {

// The program's dispatcher with the host services the page reaches most: app, log,
// fs, resources, store, http and window.
host::App& test_app();

// Calls a command as the main window's page and waits for its answer, which may come
// from a worker thread, while the main loop keeps running.
host::CommandResult call_command(std::string name, host::Json args = host::Json::object(),
                                 std::string origin = std::string(config::kAppOrigin));

// The bytes of a byte answer, taken as the scheme hands them to the page (once); a text
// saying so when the answer is none.
std::string fetched_bytes(const host::Json& answer);

// The logger behind the test app's log service, writing into a fresh folder.
std::shared_ptr<host::FileLogger> test_logger();

// The process's peak resident size as the kernel counts it, in bytes, and a fresh start of
// that count from what is resident now (answered).
std::size_t peak_resident_bytes();
std::size_t reset_peak_resident();

// A fresh folder under /tmp, removed with everything in it.
struct TempFolder {
    std::filesystem::path path;
    TempFolder();
    ~TempFolder();
};

}  // namespace tw
