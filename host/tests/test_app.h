#pragma once
// A host without windows for the service tests: HOME points at a fresh folder, so
// every standard folder (and every scope) lies inside it.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/app.h"

namespace tw::host::test_support {

// The test's home folder; created once per process.
const std::filesystem::path& home();

// Builds a host with these services (once per process; later calls return it).
App& app_with(std::vector<std::unique_ptr<HostService>> services);

// The host with the services the tests drive: fs, resources, path, store (in
// "<home>/store"), app, midi, http, dialog (answered from a script file in tests) and opener.
App& service_app();

// Calls a command as the main window's page and waits for its answer.
CommandResult call(App& app, std::string name, Json args = Json::object(),
                   std::string origin = std::string(config::kAppOrigin),
                   std::string window = "main");

// The bytes of a byte answer ({"url", "size"}) as the scheme hands them to the page that
// fetches its address: once, and only while the answer is held. Fails the test when the
// answer is no byte answer of the application's origin or its size differs.
std::optional<std::string> fetch_bytes(App& app, const Json& answer);

}  // namespace tw::host::test_support
