#pragma once
// JSON text read by nlohmann-json into a small tree that remembers where each value ended,
// so that a reader checking the values can say at which line and column a value was wrong.
// A syntax error comes back in the catalogue's own wording with its line and column,
// together with the tree read up to it: values before the error are complete, the
// containers still open when it came are marked incomplete, so a reader can report a
// wrong value that stands before the syntax error first, in the order of the text.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "stem_models/catalogue_reader.hpp"

namespace stem_models::detail {

// Deeper nesting than this is refused ("recursion limit exceeded"), so a hostile text
// cannot exhaust the stack of whoever walks or frees the tree.
inline constexpr std::size_t kMaxJsonDepth = 128;

struct JsonMember;

struct JsonNode {
    enum class Kind {
        object,
        array,
        string,
        unsigned_integer,
        negative_integer,
        floating,
        boolean,
        null
    };
    Kind kind = Kind::null;
    std::size_t end = 0;               // offset just past the value
    bool complete = true;              // false: cut off by a syntax error
    std::string text;                  // a string's value, or a number as written
    std::uint64_t unsigned_value = 0;  // unsigned_integer
    bool boolean = false;
    std::vector<JsonMember> members;  // object, in text order
    std::vector<JsonNode> items;      // array
};

struct JsonMember {
    std::string key;
    std::size_t key_end = 0;  // offset just past the key and its ":"
    JsonNode value;
};

// Line (from 1) and column (bytes since the line's start) of an offset.
CatalogueError error_at(std::string_view text, std::size_t offset, std::string message);

struct PositionedJson {
    std::optional<JsonNode> root;  // none when the error came before any value
    std::optional<CatalogueError> syntax_error;
};

PositionedJson read_positioned_json(std::string_view text);

}  // namespace stem_models::detail
