#pragma once
// Deep links ("tamblewick://..."): the links the program was started with, and the
// ones later launches hand over, sent to the page as "deep-link://new-url".

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "host/service.h"

namespace tw::host {

inline constexpr std::string_view kNewUrlEvent = "deep-link://new-url";

class DeepLinkService : public HostService {
public:
    DeepLinkService(std::vector<std::string> schemes, std::vector<std::string> launch_args);

    std::string_view name() const override { return "deep-link"; }
    bool handle(App& app, std::string_view command, const CommandCall& call,
                const Reply& reply) override;
    std::vector<std::string> commands() const override { return {"get_current"}; }
    void on_ready(App& app) override;

    // The arguments of a later launch: its links become the current ones and are sent.
    void on_new_launch(App& app, const std::vector<std::string>& args);

    // The arguments that are links of the registered schemes, in order.
    std::vector<std::string> links_in(const std::vector<std::string>& args) const;

private:
    std::vector<std::string> schemes_;
    std::mutex mutex_;
    std::vector<std::string> current_;
};

}  // namespace tw::host
