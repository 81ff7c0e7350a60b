/*
 * Numbers tasks and puts their failures into words. start_task hands a caught exception to
 * exception_message, and whether text comes back decides which panicked kind describe later
 * reports.
 */
#include <atomic>
#include <cstdio>
#include <stdexcept>

#include "stem_engine/tasks.hpp"
#include "text/debug_quote.hpp"

namespace stem_engine {
std::string TaskFailure::describe() const {
    const std::string task = "task " + std::to_string(task_id);
    switch (kind) {
        case Kind::panicked_with_message:
            return task + " panicked with message " + debug_quoted(message);
        case Kind::panicked:
            return task + " panicked";
        case Kind::cancelled:
            return task + " was cancelled";
    }
    return task;
}

std::uint64_t next_task_id() {
    static std::atomic<std::uint64_t> counter{0};
    return ++counter;
}

namespace detail {

std::optional<std::string> exception_message(std::exception_ptr error) {
    try {
        // Rethrowing is the way to reach the exception's type; `error` must not be null.
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return std::string(e.what());
    } catch (const std::string& text) {
        return text;
    } catch (const char* text) {
        // Building a std::string from a null pointer is undefined, so that case counts as no
        // message.
        return text ? std::optional<std::string>(text) : std::nullopt;
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace detail
}  // namespace stem_engine
