#include "stem_models/catalogue_reader.hpp"

#include <functional>
#include <limits>
#include <span>
#include <vector>

#include "json_cursor.hpp"

namespace stem_models {
namespace {

using detail::JsonCursor;
using detail::Read;
using detail::ValueKind;

struct FieldSpec {
    std::string_view name;
    bool required;
    std::function<Read<void>(JsonCursor&)> read;
};

Read<void> fail(const JsonCursor& c, std::string message) {
    return std::unexpected(c.error(std::move(message)));
}

Read<void> read_struct_object(JsonCursor& c, std::span<const FieldSpec> fields) {
    c.eat('{');
    std::vector<bool> seen(fields.size(), false);
    if (!c.eat('}')) {
        while (true) {
            if (c.peek_kind() != ValueKind::string) {
                if (c.at_end()) return fail(c, "EOF while parsing an object");
                return fail(c, "key must be a string");
            }
            auto key = c.read_string();
            if (!key) return std::unexpected(key.error());
            if (auto colon = c.expect_colon(); !colon) return colon;
            std::size_t index = fields.size();
            for (std::size_t i = 0; i < fields.size(); ++i)
                if (fields[i].name == *key) index = i;
            if (index == fields.size()) {
                if (auto skipped = c.skip_value(); !skipped) return skipped;
            } else {
                if (seen[index])
                    return fail(c, "duplicate field `" + std::string(fields[index].name) + "`");
                seen[index] = true;
                if (auto value = fields[index].read(c); !value) return value;
            }
            auto more = c.next_member('}');
            if (!more) return std::unexpected(more.error());
            if (!*more) break;
        }
    }
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (fields[i].required && !seen[i])
            return fail(c, "missing field `" + std::string(fields[i].name) + "`");
    return {};
}

Read<void> read_struct_array(JsonCursor& c, std::string_view name,
                             std::span<const FieldSpec> fields) {
    c.eat('[');
    std::string expectation = "struct " + std::string(name) + " with " +
                              std::to_string(fields.size()) +
                              (fields.size() == 1 ? " element" : " elements");
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0 && !c.eat(',')) {
            if (c.eat(']'))
                return fail(c, "invalid length " + std::to_string(i) + ", expected " + expectation);
            if (c.at_end()) return fail(c, "EOF while parsing a list");
            return fail(c, "expected `,` or `]`");
        }
        if (i == 0 && c.eat(']')) return fail(c, "invalid length 0, expected " + expectation);
        if (auto value = fields[i].read(c); !value) return value;
    }
    if (c.eat(']')) return {};
    if (c.eat(',')) return fail(c, c.eat(']') ? "trailing comma" : "trailing characters");
    if (c.at_end()) return fail(c, "EOF while parsing a list");
    return fail(c, "trailing characters");
}

Read<void> read_struct(JsonCursor& c, std::string_view name, std::span<const FieldSpec> fields) {
    switch (c.peek_kind()) {
        case ValueKind::object:
            return read_struct_object(c, fields);
        case ValueKind::array:
            return read_struct_array(c, name, fields);
        default:
            return c.invalid_type("struct " + std::string(name));
    }
}

std::function<Read<void>(JsonCursor&)> string_into(std::string& out) {
    return [&out](JsonCursor& c) -> Read<void> {
        if (c.peek_kind() != ValueKind::string) return c.invalid_type("a string");
        auto s = c.read_string();
        if (!s) return std::unexpected(s.error());
        out = std::move(*s);
        return {};
    };
}

template <typename T>
std::function<Read<void>(JsonCursor&)> unsigned_into(T& out, std::string_view type_name) {
    return [&out, type_name](JsonCursor& c) -> Read<void> {
        auto v = c.read_unsigned(std::numeric_limits<T>::max(), type_name);
        if (!v) return std::unexpected(v.error());
        out = static_cast<T>(*v);
        return {};
    };
}

Read<ModelFormat> format_variant(JsonCursor& c, const std::string& text) {
    if (text == "ggml") return ModelFormat::ggml;
    if (text == "onnx") return ModelFormat::onnx;
    return std::unexpected(c.error("unknown variant `" + text + "`, expected `ggml` or `onnx`"));
}

Read<void> read_format(JsonCursor& c, ModelFormat& out) {
    if (c.peek_kind() == ValueKind::string) {
        auto s = c.read_string();
        if (!s) return std::unexpected(s.error());
        auto f = format_variant(c, *s);
        if (!f) return std::unexpected(f.error());
        out = *f;
        return {};
    }
    if (c.peek_kind() != ValueKind::object) return fail(c, "expected value");
    // One-key object form of a unit variant: {"onnx": null}.
    c.eat('{');
    if (c.peek_kind() != ValueKind::string) return fail(c, "key must be a string");
    auto key = c.read_string();
    if (!key) return std::unexpected(key.error());
    auto f = format_variant(c, *key);
    if (!f) return std::unexpected(f.error());
    if (auto colon = c.expect_colon(); !colon) return colon;
    if (c.peek_kind() != ValueKind::null) return c.invalid_type("unit variant");
    if (auto null = c.skip_value(); !null) return null;
    if (!c.eat('}')) return fail(c, "expected `}`");
    out = *f;
    return {};
}

Read<void> read_origin_url(JsonCursor& c, std::optional<std::string>& out) {
    if (c.peek_kind() == ValueKind::null) {
        out.reset();
        return c.skip_value();
    }
    std::string text;
    if (auto r = string_into(text)(c); !r) return r;
    out = std::move(text);
    return {};
}

Read<void> read_licence(JsonCursor& c, Licence& licence) {
    const FieldSpec fields[] = {
        {"name", true, string_into(licence.name)},
        {"version", true, string_into(licence.version)},
        {"text", true, string_into(licence.text)},
    };
    return read_struct(c, "Licence", fields);
}

Read<void> read_model(JsonCursor& c, Model& model) {
    const FieldSpec fields[] = {
        {"id", true, string_into(model.id)},
        {"label", true, string_into(model.label)},
        {"description", true, string_into(model.description)},
        {"fileName", true, string_into(model.fileName)},
        {"format", false, [&model](JsonCursor& k) { return read_format(k, model.format); }},
        {"stemCount", true, unsigned_into(model.stemCount, "u64")},
        {"sizeBytes", true, unsigned_into(model.sizeBytes, "u64")},
        {"sha256", true, string_into(model.sha256)},
        {"originUrl", false,
         [&model](JsonCursor& k) { return read_origin_url(k, model.originUrl); }},
        {"originLabel", true, string_into(model.originLabel)},
        {"acceptanceVersion", true, unsigned_into(model.acceptanceVersion, "u32")},
        {"licence", true, [&model](JsonCursor& k) { return read_licence(k, model.licence); }},
    };
    return read_struct(c, "Model", fields);
}

Read<void> read_models(JsonCursor& c, std::vector<Model>& models) {
    if (c.peek_kind() != ValueKind::array) return c.invalid_type("a sequence");
    c.eat('[');
    if (c.eat(']')) return {};
    while (true) {
        Model model;
        if (auto r = read_model(c, model); !r) return r;
        models.push_back(std::move(model));
        auto more = c.next_member(']');
        if (!more) return std::unexpected(more.error());
        if (!*more) return {};
    }
}

}  // namespace

std::expected<Manifest, CatalogueError> parse_catalogue_text(std::string_view text) {
    JsonCursor cursor(text);
    Manifest manifest;
    const FieldSpec fields[] = {
        {"models", true, [&manifest](JsonCursor& c) { return read_models(c, manifest.models); }},
    };
    if (cursor.peek_kind() == ValueKind::end)
        return std::unexpected(cursor.error("EOF while parsing a value"));
    if (auto r = read_struct(cursor, "Manifest", fields); !r) return std::unexpected(r.error());
    if (!cursor.at_end()) return std::unexpected(cursor.error("trailing characters"));
    return manifest;
}

}  // namespace stem_models
