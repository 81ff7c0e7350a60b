/*
 * Keeps exceptions from work on Qt's global thread pool inside the task that threw them. Both
 * spawn functions catch whatever the work throws and pass it to report_current_exception, which
 * describes it to the shared reporter; a command's caller also gets a rejected reply.
 */
#include "host/panic_boundary.h"

#include <QRunnable>
#include <QThreadPool>
#include <exception>
#include <mutex>

namespace tw::host {
namespace {

std::mutex g_mutex;
PanicReporter g_reporter;

}  // namespace

void set_panic_reporter(PanicReporter reporter) {
    std::lock_guard lock(g_mutex);
    g_reporter = std::move(reporter);
}

std::string panic_description(std::string_view message, const std::source_location& where) {
    std::string text = "panicked at " + std::string(where.file_name()) + ":" +
                       std::to_string(where.line()) + ":" + std::to_string(where.column());
    if (!message.empty()) text += ":\n" + std::string(message);
    return text;
}

std::string report_current_exception(const std::source_location& where) {
    std::string message = "unknown exception";
    try {
        // Rethrows to learn the type, so this must run inside a catch block: with no exception in
        // flight, a bare throw ends the program.
        throw;
    } catch (const std::exception& e) {
        message = e.what();
    } catch (...) {
    }
    PanicReporter reporter;
    {
        // Copied under the lock but called outside it, since a reporter that calls
        // set_panic_reporter would otherwise deadlock. Without a reporter the message is still
        // returned.
        std::lock_guard lock(g_mutex);
        reporter = g_reporter;
    }
    if (reporter) reporter(panic_description(message, where));
    return message;
}

void spawn_task(std::function<void()> work, const std::source_location& where) {
    QThreadPool::globalInstance()->start([work = std::move(work), where] {
        try {
            work();
        } catch (...) {
            report_current_exception(where);
        }
    });
}

void spawn_command(const CommandCall& call, const Reply& reply, std::function<CommandResult()> work,
                   const std::source_location& where) {
    QThreadPool::globalInstance()->start([name = call.name, reply, work = std::move(work), where] {
        try {
            reply.send(work());
        } catch (...) {
            reply.reject(ErrorKind::internal,
                         "Command " + name + " failed: " + report_current_exception(where));
        }
    });
}

}  // namespace tw::host
