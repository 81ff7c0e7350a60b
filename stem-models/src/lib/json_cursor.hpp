#pragma once
// A pull reader over JSON text that keeps line and column, so that every reading error
// of the catalogue names where it happened. Values are read one token at a time; the
// callers decide what each value must be.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "stem_models/catalogue_reader.hpp"

namespace stem_models::detail {

template <typename T>
using Read = std::expected<T, CatalogueError>;

enum class ValueKind { object, array, string, number, boolean, null, end, invalid };

class JsonCursor {
public:
    explicit JsonCursor(std::string_view text) : text_(text) {}

    // Kind of the next value after whitespace (does not consume).
    ValueKind peek_kind();
    // True and consumes when the next non-blank character is c.
    bool eat(char c);
    bool at_end();

    CatalogueError error(std::string message) const;

    Read<std::string> read_string();
    Read<void> skip_value();
    // Reads any value and describes it the way type errors name it ("string \"x\"",
    // "integer `5`", "floating point `4.0`", "boolean `true`", "null", "map", "sequence").
    Read<std::string> describe_value();
    Read<void> invalid_type(std::string_view expected);

    // Integers only; `type_name` ("u64", "u32") names the expectation in errors.
    Read<std::uint64_t> read_unsigned(std::uint64_t max, std::string_view type_name);

    // Object / array punctuation with the reader's messages.
    Read<void> expect_colon();
    // After a member or element: true when another follows, false at the closing bracket.
    Read<bool> next_member(char close);

private:
    void skip_blank();
    char next_char();
    struct Number {
        bool negative = false;
        bool integral = true;
        std::string text;
    };
    Read<Number> read_number_token();
    Read<void> read_literal(std::string_view word);

    std::string_view text_;
    std::size_t pos_ = 0;
    std::size_t line_ = 1;
    std::size_t column_ = 0;
};

}  // namespace stem_models::detail
