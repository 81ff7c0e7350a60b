/*
 * Packs a later launch's arguments and folder into one JSON object and emits it to the pages.
 */
#include "second_instance.h"

namespace tw::app {

void on_second_instance(host::App& app, const std::vector<std::string>& args,
                        const std::string& cwd) {
    host::Json payload;
    payload["args"] = args;
    payload["cwd"] = cwd;
    app.emit_event(kNewInstanceEvent, payload);
}

}  // namespace tw::app
