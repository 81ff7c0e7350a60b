// The written host contract and what the program registers name the same commands,
// service commands and events, in both directions.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "dispatcher.h"
#include "program_services.h"
#include "shell_test_app.h"

namespace tw {
namespace {

using Names = std::set<std::string>;

std::string contract_text() {
    std::ifstream file(TW_HOST_CONTRACT);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The backticked names in the first cell of each table row below `heading` and up to the
// next heading of the same or a higher level. "plugin:<service>|<command>" counts as
// <command>; argument names, error texts and paths are not in first cells.
Names first_cell_names(const std::string& lines) {
    Names names;
    static const std::regex name(R"(`(?:plugin:[a-z-]+\|)?([A-Za-z_][A-Za-z0-9_:/-]*)`)");
    std::istringstream in(lines);
    bool header_seen = false;
    for (std::string line; std::getline(in, line);) {
        if (!line.starts_with("|")) {
            header_seen = false;
            continue;
        }
        if (!header_seen) {  // the table's header row
            header_seen = true;
            continue;
        }
        // The cell ends at the first "|" outside backticks ("plugin:app|name" holds one).
        std::size_t end = 1;
        for (bool quoted = false; end < line.size() && (quoted || line[end] != '|'); ++end)
            if (line[end] == '`') quoted = !quoted;
        const std::string cell = line.substr(1, end - 1);
        for (std::sregex_iterator it(cell.begin(), cell.end(), name), end; it != end; ++it)
            names.insert((*it)[1]);
    }
    return names;
}

// The text of each "<marker> <title>" part, keyed by the title's first word.
std::map<std::string, std::string> parts(const std::string& text, const std::string& marker) {
    std::map<std::string, std::string> out;
    std::istringstream in(text);
    std::string title, body;
    auto keep = [&] {
        if (!title.empty()) out[title] += body;
    };
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with(marker + " ")) {
            keep();
            const std::string rest = line.substr(marker.size() + 1);
            title = rest.substr(0, rest.find(' '));
            body.clear();
        } else if (line.starts_with("#") && line.find(' ') < marker.size()) {
            keep();  // a higher heading ends the part
            title.clear();
            body.clear();
        } else {
            body += line + "\n";
        }
    }
    keep();
    return out;
}

std::string section(const std::string& text, const std::string& heading) {
    const auto start = text.find("\n" + heading);
    EXPECT_NE(start, std::string::npos) << heading;
    if (start == std::string::npos) return {};
    const auto next = text.find("\n## ", start + 1);
    return text.substr(start, next == std::string::npos ? std::string::npos : next - start);
}

template <typename List>
Names names_of(const List& list) {
    return Names(list.begin(), list.end());
}

TEST(HostContract, ListsExactlyTheProgramsOwnCommands) {
    const std::string text = contract_text();
    ASSERT_FALSE(text.empty()) << "docs/host-contract.md could not be read";
    EXPECT_EQ(first_cell_names(section(text, "## The program's own commands")),
              names_of(app::command_names()));
}

TEST(HostContract, ListsExactlyTheEventsTheProgramSends) {
    const std::string text = contract_text();
    EXPECT_EQ(first_cell_names(section(text, "## Events")), names_of(app::program_events()));
}

TEST(HostContract, ListsExactlyTheCommandsOfEveryRegisteredService) {
    test_app();  // the Qt application the services are made under
    const std::string text = contract_text();
    const auto written = parts(section(text, "## Services"), "###");
    const std::string not_offered = written.count("Granted") ? written.at("Granted") : "";
    TempFolder home;
    const host::BaseFolders folders{.app = home.path / "config",
                                    .app_cache = home.path / "cache",
                                    .app_data = home.path / "data",
                                    .app_log = home.path / "logs",
                                    .document = home.path / "document",
                                    .download = home.path / "download"};
    Names registered_services;
    for (const auto& service : app::program_services(folders, test_logger(), {})) {
        const std::string name(service->name());
        registered_services.insert(name);
        const Names commands = names_of(service->commands());
        if (const auto it = written.find(name); it != written.end()) {
            EXPECT_EQ(first_cell_names(it->second), commands) << "service " << name;
            continue;
        }
        // A service without a section of its own offers nothing the page may call, or
        // is named where the grants that are refused are listed.
        for (const std::string& command : commands)
            EXPECT_NE(not_offered.find("`" + name + "|" + command + "`"), std::string::npos)
                << name << "|" << command << " is offered but not written down";
    }
    for (const auto& [name, body] : written) {
        if (name == "Granted") continue;
        EXPECT_TRUE(registered_services.contains(name)) << "### " << name << " is not registered";
    }
}

}  // namespace
}  // namespace tw
