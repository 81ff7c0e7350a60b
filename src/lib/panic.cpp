/*
 * Turns a fatal error into an error log line, a record in the panic log and a line on the error
 * output. The terminate handler, the host's panic reporter and fatal_error all end in
 * record_panic, which runs on the failing thread so that it can name it. install_panic_hook comes
 * first: it fills the two globals the others read.
 */
#include "panic.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "host/logging.h"
#include "host/panic_boundary.h"
#include "panic_log.h"

namespace tw::app {
namespace {

std::terminate_handler g_previous = nullptr;
char g_process_name[16] = {};

// "main" for the main thread; a thread never named keeps the process's name and is
// "unnamed".
std::string current_thread_name() {
    if (static_cast<pid_t>(syscall(SYS_gettid)) == getpid()) return "main";
    char name[16] = {};
    if (pthread_getname_np(pthread_self(), name, sizeof name) != 0 || name[0] == '\0')
        return "unnamed";
    // A new thread inherits its creator's name, so a match means that nobody named it. Before
    // install_panic_hook the stored name is empty and nothing matches.
    if (std::string_view(name) == g_process_name) return "unnamed";
    return name;
}

std::int64_t unix_seconds() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
    return seconds < 0 ? 0 : seconds;
}

// The previous hook's part: the panic on the error output.
void print_panic(const std::string& thread, const std::string& description) {
    std::fprintf(stderr, "thread '%s' %s\n", thread.c_str(), description.c_str());
}

[[noreturn]] void on_terminate() {
    std::string message = "terminate called without an active exception";
    if (std::exception_ptr error = std::current_exception()) {
        try {
            // Rethrowing is the way to get at the object behind an exception_ptr.
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            message = e.what();
        } catch (...) {
            message = "unknown exception";
        }
    }
    record_panic(host::panic_description(message));
    // A terminate handler must not return, so abort follows in case the previous one does.
    if (g_previous) g_previous();
    std::abort();
}

}  // namespace

void record_panic(const std::string& description) {
    const std::string thread = current_thread_name();
    host::log(host::LogLevel::Error, "app_lib", "PANIC: " + description);
    if (auto path = panic_log_path()) {
        // Home folders are shortened in the file's record only; the other two outputs get the full
        // description.
        append_panic_record(*path, panic_message(description, home_folders_from_environment()),
                            thread, unix_seconds(), this_run());
    }
    print_panic(thread, description);
}

void fatal_error(std::string_view message, const std::source_location& where) {
    record_panic(host::panic_description(message, where));
    // abort does not pass through on_terminate, so the error is recorded once.
    std::abort();
}

void install_panic_hook() {
    (void)this_run();  // named before any panic, so recording one makes nothing new
    pthread_getname_np(pthread_self(), g_process_name, sizeof g_process_name);
    g_previous = std::set_terminate(on_terminate);
    host::set_panic_reporter(record_panic);
}

}  // namespace tw::app
