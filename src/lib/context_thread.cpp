/*
 * Runs config::build_app_context on a thread of its own while the caller blocks until it ends.
 * Both threads share one Work on the caller's stack: body fills in the context or a panic text,
 * and the caller reads it only after the join, so no lock is needed. An exception is recorded as a
 * panic and comes back as a ContextError.
 */
#include "context_thread.h"

#include <pthread.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <stdexcept>

#include "host/panic_boundary.h"
#include "panic.h"

namespace tw::app {
namespace {

constexpr std::size_t kStackSize = 8 * 1024 * 1024;
// Linux takes at most 15 bytes and a terminator; these 14 fit, so record_panic can name the
// thread.
constexpr const char* kThreadName = "create-context";

struct Work {
    const config::AssetTable* assets;
    std::optional<config::AppContext> context;
    std::string panic;
};

void* body(void* raw) {
    auto* work = static_cast<Work*>(raw);
    pthread_setname_np(pthread_self(), kThreadName);
    try {
        // Lets the start-up tests check what a broken configuration does.
        if (const char* force = std::getenv("TAMBLEWICK_FORCE_CONTEXT_PANIC");
            force && *force == '1') {
            throw std::runtime_error("forced configuration panic");
        }
        work->context = config::build_app_context(*work->assets);
    } catch (const std::exception& e) {
        // Caught here because an exception leaving a thread's start function ends the process.
        work->panic = e.what();
        record_panic(host::panic_description(work->panic));
    } catch (...) {
        work->panic = "unknown panic";
        record_panic(host::panic_description(work->panic));
    }
    return nullptr;
}

}  // namespace

std::expected<config::AppContext, ContextError> create_context_on_thread(
    const config::AssetTable& assets) {
    Work work{&assets, std::nullopt, {}};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, kStackSize);
    pthread_t thread;
    const int started = pthread_create(&thread, &attr, body, &work);
    pthread_attr_destroy(&attr);
    if (started != 0) {
        return std::unexpected(
            ContextError{ContextFailure::ThreadNotStarted, std::strerror(started)});
    }
    pthread_join(thread, nullptr);
    // The missing context marks the failure, not the text, since what() may be empty.
    if (!work.context) return std::unexpected(ContextError{ContextFailure::Panicked, work.panic});
    return std::move(*work.context);
}

}  // namespace tw::app
