/*
 * Carries the page's calls to the app and the answers back. A call passes size, depth and shape
 * checks, each of which can reject it through the same Reply that dispatch gets later. An answer
 * is turned into JSON text where it is produced, then posted to the main thread. There it is
 * emitted only if the bridge still exists and its page generation has not moved on since the call;
 * events are posted the same way without the generation test.
 */
#include "bridge.h"

#include <QCoreApplication>
#include <QMetaObject>

#include "host/app.h"
#include "host/argument_bounds.h"
#include "json_depth.h"

namespace tw::host {

Bridge::Bridge(App& app, QString window_label, QObject* parent)
    : QObject(parent), app_(app), window_label_(std::move(window_label)) {}

void Bridge::invoke(int id, const QString& name, const QString& args_json) {
    QPointer<Bridge> self(this);
    const quint64 generation = page_generation_;
    Reply reply([self, id, generation](CommandResult result) {
        const bool ok = result.has_value();
        // The replace handler swaps invalid UTF-8 for a replacement character; by default dump
        // would throw on it, and the page would get no answer.
        const QString payload =
            ok ? QString::fromStdString(
                     result->dump(-1, ' ', false, Json::error_handler_t::replace))
               : QString::fromStdString(error_payload(result.error())
                                            .dump(-1, ' ', false, Json::error_handler_t::replace));
        // Posted to the application object, since the bridge may be destroyed before the answer is
        // ready.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, id, ok, payload, generation] {
                // A call with id 1 made in generation 1 and answered after a reload finds
                // generation 2 and is dropped, so it can't settle the new page's own call 1.
                if (self && self->page_generation_ == generation) emit self->reply(id, ok, payload);
            },
            Qt::QueuedConnection);
    });

    // Refused before anything is converted, parsed or copied.
    if (args_json.size() > qsizetype(kMaxArgumentTextBytes) ||
        name.size() > qsizetype(kMaxCommandNameBytes)) {
        reply.reject(ErrorKind::too_large,
                     "invalid args for command `" + shown_text(name.left(64).toStdString(), 64) +
                         "`: the arguments are " + std::to_string(args_json.size()) +
                         " characters long, more than any command takes");
        return;
    }
    CommandCall call;
    call.name = name.toStdString();
    call.window_label = window_label_.toStdString();
    call.origin = origin_ ? origin_().toStdString() : std::string();
    const std::string text = args_json.toStdString();
    // Refused before anything is parsed or copied.
    if (nested_deeper_than(text, kMaxArgumentDepth)) {
        reply.reject(ErrorKind::malformed, "invalid args for command `" + call.name +
                                               "`: nested deeper than " +
                                               std::to_string(kMaxArgumentDepth) + " levels");
        return;
    }
    try {
        // Empty text means a call without arguments; text such as `[]` or `null` parses but is
        // refused by the object check below.
        call.args = text.empty() ? Json::object() : Json::parse(text);
    } catch (const std::exception& e) {
        reply.reject(ErrorKind::malformed,
                     std::string("invalid args for command `") + call.name + "`: " + e.what());
        return;
    }
    if (!call.args.is_object()) {
        reply.reject(ErrorKind::malformed,
                     "invalid args for command `" + call.name + "`: expected an object");
        return;
    }
    app_.dispatch(call, reply);
}

void Bridge::ready() {
    // Only equality is tested, so it does no harm that a page ending and the next becoming ready
    // count twice, as in 1 to 2 to 3.
    ++page_generation_;
    app_.page_ready(window_label_.toStdString());
}

void Bridge::page_ended() {
    ++page_generation_;
}

void Bridge::send_event(const QString& name, const QString& payload_json) {
    QPointer<Bridge> self(this);
    QMetaObject::invokeMethod(
        qApp,
        [self, name, payload_json] {
            if (self) emit self->event(name, payload_json);
        },
        Qt::QueuedConnection);
}

}  // namespace tw::host
