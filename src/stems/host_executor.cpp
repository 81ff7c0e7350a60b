#include "host_executor.h"

#include <system_error>
#include <thread>

namespace tw::app {

bool HostExecutor::start(std::function<void()> job) {
    try {
        std::thread(std::move(job)).detach();
        return true;
    } catch (const std::system_error&) {
        return false;  // the system refused a thread: the task counts as cancelled
    }
}

HostExecutor& host_executor() {
    static auto* executor = new HostExecutor;  // never destroyed: detached tasks may outlive main
    return *executor;
}

}  // namespace tw::app
