#include "host/command.h"

namespace tw::host {

std::string invalid_args_error(std::string_view command, std::string_view key,
                               std::string_view detail) {
    return "invalid args `" + std::string(key) + "` for command `" + std::string(command) +
           "`: " + std::string(detail);
}

}  // namespace tw::host
