#include "panic.h"

#include <pthread.h>

#include <cstdio>
#include <exception>
#include <string>

#include "host/logging.h"

namespace tw::app {
namespace {

std::terminate_handler g_previous = nullptr;

std::string current_thread_name() {
    char name[32] = {};
    if (pthread_getname_np(pthread_self(), name, sizeof name) != 0) return "<unnamed>";
    return name;
}

std::string current_exception_message() {
    const std::exception_ptr error = std::current_exception();
    if (!error) return "terminate called without an active exception";
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown exception";
    }
}

[[noreturn]] void on_terminate() {
    record_panic(current_thread_name(), current_exception_message());
    if (g_previous) g_previous();
    std::abort();
}

}  // namespace

void record_panic(std::string_view thread_name, std::string_view message) {
    const std::string text = "thread '" + std::string(thread_name) + "' panicked: " + std::string(message);
    host::log(host::LogLevel::Error, "app_lib", text);
    std::fprintf(stderr, "%s\n", text.c_str());
}

void install_panic_hook() { g_previous = std::set_terminate(on_terminate); }

}  // namespace tw::app
