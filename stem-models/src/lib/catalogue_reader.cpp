// The strict catalogue reader: nlohmann-json reads the text, this checks every field of it.
#include "stem_models/catalogue_reader.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <span>
#include <vector>

#include "positioned_json.hpp"

namespace stem_models {

std::string CatalogueError::describe() const {
    return message + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

namespace {

using detail::JsonMember;
using detail::JsonNode;
using Kind = JsonNode::Kind;

template <typename T>
using Read = std::expected<T, CatalogueError>;

// What the fields read, and where their errors point. Reading stops at a value the
// syntax error cut off: that error is then the first one in the text.
class Values {
public:
    // Keeps a view of the text and a reference to the optional error, so both must outlive this
    // object.
    Values(std::string_view text, const std::optional<CatalogueError>& syntax_error)
        : text_(text), syntax_error_(syntax_error) {}

    // Dereferences the syntax error without a check, so call it only where one is known to exist.
    // The readers below take a node whose `complete` is false as that sign.
    Read<void> cut_off() const { return std::unexpected(*syntax_error_); }

    CatalogueError error(std::size_t at, std::string message) const {
        return detail::error_at(text_, at, std::move(message));
    }
    Read<void> fail(std::size_t at, std::string message) const {
        return std::unexpected(error(at, std::move(message)));
    }
    // "invalid type: {what the value is}, expected {expected}" at the value's end.
    Read<void> invalid_type(const JsonNode& node, std::string_view expected) const {
        // A truncated value has no reliable type to complain about, so the syntax error that cut
        // it off is reported instead.
        if (!node.complete) return cut_off();
        return fail(node.end,
                    "invalid type: " + describe(node) + ", expected " + std::string(expected));
    }

private:
    std::string_view text_;
    const std::optional<CatalogueError>& syntax_error_;

    // A float as the error texts show it: the shortest form that reads back, with ".0"
    // added to a whole number.
    static std::string float_text(const std::string& token) {
        const double value = std::strtod(token.c_str(), nullptr);
        char buffer[64];
        auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
        std::string text(buffer, ec == std::errc{} ? end : buffer);
        // Keeps floats distinct from integers in messages: 4.0 prints as "4" and becomes "4.0",
        // while 0.5 and 1e+21 already show a point or exponent. Infinity, from a token such as
        // 1e400, gets no suffix.
        if (std::isfinite(value) && text.find_first_of(".eE") == std::string::npos) text += ".0";
        return text;
    }

public:
    static std::string describe(const JsonNode& node) {
        switch (node.kind) {
            case Kind::string:
                return "string \"" + node.text + "\"";
            case Kind::unsigned_integer:
            case Kind::negative_integer:
                return "integer `" + node.text + "`";
            case Kind::floating:
                return "floating point `" + float_text(node.text) + "`";
            case Kind::boolean:
                return std::string("boolean `") + (node.boolean ? "true" : "false") + "`";
            case Kind::null:
                return "null";
            case Kind::object:
                return "map";
            case Kind::array:
                return "sequence";
        }
        return "value";
    }

    static std::string float_of(const JsonNode& node) { return float_text(node.text); }
};

using FieldRead = std::function<Read<void>(const Values&, const JsonNode&)>;

// One field of a record. `required` matters only when the record is an object; the array form
// needs every position filled. `read` checks the value and stores it in a destination it holds by
// reference, so a spec must not outlive the record it fills.
struct FieldSpec {
    std::string_view name;
    bool required;
    FieldRead read;
};

// Handles members in text order and stops at the first failure, so the error reported is the
// earliest one. Fields before the failure have already been written to the record, so a caller
// must discard it on error.
Read<void> read_struct_object(const Values& v, const JsonNode& node,
                              std::span<const FieldSpec> fields) {
    std::vector<bool> seen(fields.size(), false);
    for (const JsonMember& member : node.members) {
        // An index equal to `fields.size()` means the key matched no field.
        std::size_t index = fields.size();
        for (std::size_t i = 0; i < fields.size(); ++i)
            if (fields[i].name == member.key) index = i;
        if (index == fields.size()) {  // not a field: skipped with its value
            if (!member.value.complete) return v.cut_off();
            continue;
        }
        // Tested before the value is read, so a repeated key is reported at the key even when its
        // second value is also wrong.
        if (seen[index])
            return v.fail(member.key_end,
                          "duplicate field `" + std::string(fields[index].name) + "`");
        seen[index] = true;
        if (auto value = fields[index].read(v, member.value); !value) return value;
    }
    // Must come before the missing-field check: a field absent from a truncated object might have
    // followed the cut, so the syntax error takes precedence.
    if (!node.complete) return v.cut_off();
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (fields[i].required && !seen[i])
            return v.fail(node.end, "missing field `" + std::string(fields[i].name) + "`");
    return {};
}

// The record written as an array of its values in field order.
Read<void> read_struct_array(const Values& v, const JsonNode& node, std::string_view name,
                             std::span<const FieldSpec> fields) {
    // Only positions that have both a value and a field are read here; a surplus or shortage is
    // dealt with afterwards, once the values present have passed.
    const std::size_t given = std::min(node.items.size(), fields.size());
    for (std::size_t i = 0; i < given; ++i)
        if (auto value = fields[i].read(v, node.items[i]); !value) return value;
    // Points at the end of the last expected value, where the array should have closed. The index
    // relies on `fields` not being empty.
    if (node.items.size() > fields.size())
        return v.fail(node.items[fields.size() - 1].end, "trailing characters");
    if (!node.complete) return v.cut_off();
    // Optional fields count too, since a position cannot be left out. A Licence given as ["a",
    // "b"] yields "invalid length 2, expected struct Licence with 3 elements".
    if (node.items.size() < fields.size())
        return v.fail(node.end, "invalid length " + std::to_string(node.items.size()) +
                                    ", expected struct " + std::string(name) + " with " +
                                    std::to_string(fields.size()) +
                                    (fields.size() == 1 ? " element" : " elements"));
    return {};
}

// Accepts a record either as an object keyed by field name or as an array in field order, so the
// order of a FieldSpec table is part of the accepted format. `name` appears only in error texts.
Read<void> read_struct(const Values& v, const JsonNode& node, std::string_view name,
                       std::span<const FieldSpec> fields) {
    switch (node.kind) {
        case Kind::object:
            return read_struct_object(v, node, fields);
        case Kind::array:
            return read_struct_array(v, node, name, fields);
        default:
            return v.invalid_type(node, "struct " + std::string(name));
    }
}

// The returned reader writes through a reference to `out`, which must still exist when the reader
// runs. `out` is left untouched on failure.
FieldRead string_into(std::string& out) {
    return [&out](const Values& v, const JsonNode& node) -> Read<void> {
        if (!node.complete) return v.cut_off();
        if (node.kind != Kind::string) return v.invalid_type(node, "a string");
        out = node.text;
        return {};
    };
}

// JSON integers from 0 to the type's largest value; `type_name` ("u64", "u32") names the
// expectation in errors.
template <typename T>
FieldRead unsigned_into(T& out, std::string_view type_name) {
    return [&out, type_name](const Values& v, const JsonNode& node) -> Read<void> {
        if (!node.complete) return v.cut_off();
        const std::string expected(type_name);
        switch (node.kind) {
            case Kind::unsigned_integer:
                // Compares in 64 bits before narrowing: for a 32-bit field 4294967295 passes and
                // 4294967296 is refused instead of wrapping to 0.
                if (node.unsigned_value > std::numeric_limits<T>::max())
                    return v.fail(node.end, "invalid value: integer `" + node.text +
                                                "`, expected " + expected);
                out = static_cast<T>(node.unsigned_value);
                return {};
            case Kind::negative_integer:
                return v.fail(node.end,
                              "invalid value: integer `" + node.text + "`, expected " + expected);
            // A number read as floating point is refused even when it is whole, so 4.0 is not
            // taken as a stem count of 4.
            case Kind::floating:
                return v.fail(node.end, "invalid type: floating point `" + Values::float_of(node) +
                                            "`, expected " + expected);
            default:
                return v.invalid_type(node, expected);
        }
    };
}

// `at` is the offset an error points to: the end of the string in the plain form, the end of the
// key in the object form.
Read<ModelFormat> format_variant(const Values& v, std::size_t at, const std::string& text) {
    if (text == "ggml") return ModelFormat::ggml;
    if (text == "onnx") return ModelFormat::onnx;
    return std::unexpected(
        v.error(at, "unknown variant `" + text + "`, expected `ggml` or `onnx`"));
}

// Takes "onnx" or {"onnx": null}. `out` is assigned only after all checks pass, so a failure
// leaves the previous format in place.
Read<void> read_format(const Values& v, const JsonNode& node, ModelFormat& out) {
    // A truncated object is let through because its key or value may hold a mistake that comes
    // before the cut; the checks below report whichever comes first.
    if (!node.complete && node.kind != Kind::object) return v.cut_off();
    if (node.kind == Kind::string) {
        auto format = format_variant(v, node.end, node.text);
        if (!format) return std::unexpected(format.error());
        out = *format;
        return {};
    }
    if (node.kind != Kind::object) return v.fail(node.end, "expected value");
    // One-key object form of a unit variant: {"onnx": null}.
    if (node.members.empty())
        return node.complete ? v.fail(node.end - 1, "key must be a string") : v.cut_off();
    const JsonMember& member = node.members.front();
    auto format = format_variant(v, member.key_end, member.key);
    if (!format) return std::unexpected(format.error());
    // These checks follow the order of the text: the value must be whole, then null, then the only
    // member, and last the object must be closed. Reordering them would let a later mistake hide
    // an earlier one.
    if (!member.value.complete) return v.cut_off();
    if (member.value.kind != Kind::null) return v.invalid_type(member.value, "unit variant");
    if (node.members.size() > 1) return v.fail(member.value.end, "expected `}`");
    if (!node.complete) return v.cut_off();
    out = *format;
    return {};
}

// Null clears the value, and an absent key leaves the optional in its default empty state, so both
// end up the same. Anything else must be a string.
Read<void> read_origin_url(const Values& v, const JsonNode& node, std::optional<std::string>& out) {
    if (!node.complete) return v.cut_off();
    if (node.kind == Kind::null) {
        out.reset();
        return {};
    }
    std::string text;
    // Reads into a local first, so a value of the wrong type does not leave `out` holding an empty
    // string.
    if (auto r = string_into(text)(v, node); !r) return r;
    out = std::move(text);
    return {};
}

Read<void> read_licence(const Values& v, const JsonNode& node, Licence& licence) {
    const FieldSpec fields[] = {
        {"name", true, string_into(licence.name)},
        {"version", true, string_into(licence.version)},
        {"text", true, string_into(licence.text)},
    };
    return read_struct(v, node, "Licence", fields);
}

// Table order is the order expected in the array form. In the object form `format` and `originUrl`
// may be left out, and the model then keeps its defaults: ggml and no URL.
Read<void> read_model(const Values& v, const JsonNode& node, Model& model) {
    const FieldSpec fields[] = {
        {"id", true, string_into(model.id)},
        {"label", true, string_into(model.label)},
        {"description", true, string_into(model.description)},
        {"fileName", true, string_into(model.fileName)},
        {"format", false,
         [&model](const Values& k, const JsonNode& n) { return read_format(k, n, model.format); }},
        {"stemCount", true, unsigned_into(model.stemCount, "u64")},
        {"sizeBytes", true, unsigned_into(model.sizeBytes, "u64")},
        {"sha256", true, string_into(model.sha256)},
        {"originUrl", false,
         [&model](const Values& k, const JsonNode& n) {
             return read_origin_url(k, n, model.originUrl);
         }},
        {"originLabel", true, string_into(model.originLabel)},
        {"acceptanceVersion", true, unsigned_into(model.acceptanceVersion, "u32")},
        {"licence", true,
         [&model](const Values& k, const JsonNode& n) {
             return read_licence(k, n, model.licence);
         }},
    };
    return read_struct(v, node, "Model", fields);
}

// An array cut short still has its items checked first, so a bad field in an early model is
// reported ahead of the syntax error further on.
Read<void> read_models(const Values& v, const JsonNode& node, std::vector<Model>& models) {
    if (node.kind != Kind::array) return v.invalid_type(node, "a sequence");
    for (const JsonNode& item : node.items) {
        // A fresh Model for each item keeps an omitted optional field from inheriting the previous
        // model's value.
        Model model;
        if (auto r = read_model(v, item, model); !r) return r;
        models.push_back(std::move(model));
    }
    if (!node.complete) return v.cut_off();
    return {};
}

}  // namespace

// Parses the whole text into positioned nodes, then checks them against the field tables. A syntax
// error does not end the work at once: the part read before it is checked first, so a bad field
// earlier in the text wins.
std::expected<Manifest, CatalogueError> parse_catalogue_text(std::string_view text) {
    const detail::PositionedJson json = detail::read_positioned_json(text);
    // Without a root value there is nothing to check, so the syntax error is the whole answer.
    if (!json.root) return std::unexpected(*json.syntax_error);
    const Values values(text, json.syntax_error);
    Manifest manifest;
    const FieldSpec fields[] = {
        {"models", true,
         [&manifest](const Values& v, const JsonNode& n) {
             return read_models(v, n, manifest.models);
         }},
    };
    if (auto r = read_struct(values, *json.root, "Manifest", fields); !r)
        return std::unexpected(r.error());
    // Reached when the root value is whole and valid but the text after it is not, so the manifest
    // is refused despite its good content.
    if (json.syntax_error) return std::unexpected(*json.syntax_error);  // after the value
    return manifest;
}

}  // namespace stem_models
