/*
 * Reads JSON straight from text with a cursor that moves forward one byte at a time and keeps line
 * and column in step. Callers look at the next value with peek_kind, then call a matching reader;
 * expect_colon and next_member handle the punctuation between values. skip_value and
 * describe_value call each other to pass over nested input while still checking it. A failure
 * comes back as a CatalogueError at the position reached, and the cursor is not moved back, so a
 * failed read cannot be retried.
 */
#include "json_cursor.hpp"

#include <charconv>
#include <cmath>
#include <limits>

namespace stem_models {

std::string CatalogueError::describe() const {
    return message + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

}  // namespace stem_models

namespace stem_models::detail {
namespace {

// Encodes one code point in one to four bytes: the lead byte carries the length and the top bits,
// and each following byte carries six more. U+00E9 becomes C3 A9 and U+20AC becomes E2 82 AC.
// Surrogates are not checked here; read_string combines or refuses them first.
void append_utf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string float_text(const std::string& token) {
    double value = std::strtod(token.c_str(), nullptr);
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, ec == std::errc{} ? end : buffer);
    // Marks a whole number as floating point in messages: "1e3" is converted to 1000 and shown as
    // "1000.0". Text that already has a point or exponent is left alone, as is infinity.
    if (std::isfinite(value) && text.find_first_of(".eE") == std::string::npos) text += ".0";
    return text;
}

}  // namespace

// Uses the current position, so whether a caller consumes the offending character before calling
// this decides the column shown.
CatalogueError JsonCursor::error(std::string message) const {
    return CatalogueError{std::move(message), line_, column_};
}

// Every advance must go through here, or line and column drift from `pos_`. There is no bounds
// check, so callers first make sure that a character is left. After a newline the column is 0,
// which makes the first character of the next line column 1; columns count bytes, so a two-byte
// UTF-8 letter adds 2.
char JsonCursor::next_char() {
    char c = text_[pos_++];
    if (c == '\n') {
        ++line_;
        column_ = 0;
    } else {
        ++column_;
    }
    return c;
}

void JsonCursor::skip_blank() {
    while (pos_ < text_.size()) {
        char c = text_[pos_];
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
        next_char();
    }
}

// Skips blanks first, so trailing spaces and newlines count as the end. This moves the cursor, and
// with it the position of a later error.
bool JsonCursor::at_end() {
    skip_blank();
    return pos_ >= text_.size();
}

// Leading blanks are consumed even when the answer is false; only the character itself stays
// unread.
bool JsonCursor::eat(char c) {
    skip_blank();
    if (pos_ < text_.size() && text_[pos_] == c) {
        next_char();
        return true;
    }
    return false;
}

// Judges by the first character alone and leaves it unread. A word such as "nope" is therefore
// reported as null here and refused later by read_literal.
ValueKind JsonCursor::peek_kind() {
    skip_blank();
    if (pos_ >= text_.size()) return ValueKind::end;
    switch (text_[pos_]) {
        case '{':
            return ValueKind::object;
        case '[':
            return ValueKind::array;
        case '"':
            return ValueKind::string;
        case 't':
        case 'f':
            return ValueKind::boolean;
        case 'n':
            return ValueKind::null;
        default:
            if (text_[pos_] == '-' || (text_[pos_] >= '0' && text_[pos_] <= '9'))
                return ValueKind::number;
            return ValueKind::invalid;
    }
}

// Returns the unescaped content without the quotes. Bytes outside escapes are copied as they
// stand.
Read<std::string> JsonCursor::read_string() {
    skip_blank();
    if (pos_ >= text_.size() || text_[pos_] != '"') return std::unexpected(error("expected value"));
    next_char();
    std::string out;
    while (true) {
        if (pos_ >= text_.size()) return std::unexpected(error("EOF while parsing a string"));
        char c = next_char();
        if (c == '"') return out;
        // The cast matters where char is signed: UTF-8 bytes from 0x80 up would otherwise be
        // negative and be refused as control characters.
        if (static_cast<unsigned char>(c) < 0x20)
            return std::unexpected(
                error("control character (\\u0000-\\u001F) found while parsing a string"));
        if (c != '\\') {
            out += c;
            continue;
        }
        if (pos_ >= text_.size()) return std::unexpected(error("EOF while parsing a string"));
        char e = next_char();
        switch (e) {
            case '"':
                out += '"';
                break;
            case '\\':
                out += '\\';
                break;
            case '/':
                out += '/';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u': {
                // Reads four hex digits, shifting the earlier ones up by four bits each time, so
                // 00e9 gives 0xE9. The first wrong character is consumed before the error is made,
                // so the position points at it.
                auto hex4 = [&]() -> std::expected<std::uint32_t, CatalogueError> {
                    std::uint32_t v = 0;
                    for (int i = 0; i < 4; ++i) {
                        if (pos_ >= text_.size())
                            return std::unexpected(error("EOF while parsing a string"));
                        char h = next_char();
                        v <<= 4;
                        if (h >= '0' && h <= '9')
                            v |= static_cast<std::uint32_t>(h - '0');
                        else if (h >= 'a' && h <= 'f')
                            v |= static_cast<std::uint32_t>(h - 'a' + 10);
                        else if (h >= 'A' && h <= 'F')
                            v |= static_cast<std::uint32_t>(h - 'A' + 10);
                        else
                            return std::unexpected(error("invalid escape"));
                    }
                    return v;
                };
                auto first = hex4();
                if (!first) return std::unexpected(first.error());
                std::uint32_t cp = *first;
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    if (pos_ + 1 >= text_.size() || text_[pos_] != '\\' || text_[pos_ + 1] != 'u')
                        return std::unexpected(error("unexpected end of hex escape"));
                    next_char();
                    next_char();
                    auto second = hex4();
                    if (!second) return std::unexpected(second.error());
                    if (*second < 0xDC00 || *second > 0xDFFF)
                        return std::unexpected(error("lone leading surrogate in hex escape"));
                    // Each half supplies ten bits above 0x10000. For D83D DE00 that is 0x10000 +
                    // (0x3D << 10) + 0x200 = 0x1F600.
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (*second - 0xDC00);
                } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                    return std::unexpected(error("lone leading surrogate in hex escape"));
                }
                append_utf8(out, cp);
                break;
            }
            default:
                return std::unexpected(error("invalid escape"));
        }
    }
}

// Does not skip blanks, so the cursor must already be on the first letter, as it is after
// peek_kind. Text following the word is not examined: "nullx" succeeds and leaves the x for the
// next read.
Read<void> JsonCursor::read_literal(std::string_view word) {
    for (char w : word) {
        if (pos_ >= text_.size()) return std::unexpected(error("EOF while parsing a value"));
        if (next_char() != w) return std::unexpected(error("expected ident"));
    }
    return {};
}

// Checks the JSON number grammar and keeps the token as text, leaving conversion and range to the
// caller. A fraction or exponent clears `integral`, so 4.0 and 1e3 both count as non-integers even
// though their values are whole.
Read<JsonCursor::Number> JsonCursor::read_number_token() {
    skip_blank();
    Number number;
    auto digit_at = [&](std::size_t i) {
        return i < text_.size() && text_[i] >= '0' && text_[i] <= '9';
    };
    if (pos_ < text_.size() && text_[pos_] == '-') {
        number.negative = true;
        number.text += next_char();
    }
    if (!digit_at(pos_)) return std::unexpected(error("invalid number"));
    if (text_[pos_] == '0') {
        number.text += next_char();
        // JSON allows no leading zeros, so 0 and 0.5 pass but 01 is refused.
        if (digit_at(pos_)) return std::unexpected(error("invalid number"));
    } else {
        while (digit_at(pos_)) number.text += next_char();
    }
    if (pos_ < text_.size() && text_[pos_] == '.') {
        number.integral = false;
        number.text += next_char();
        if (!digit_at(pos_)) return std::unexpected(error("invalid number"));
        while (digit_at(pos_)) number.text += next_char();
    }
    if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
        number.integral = false;
        number.text += next_char();
        if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-'))
            number.text += next_char();
        if (!digit_at(pos_)) return std::unexpected(error("invalid number"));
        while (digit_at(pos_)) number.text += next_char();
    }
    return number;
}

// Consumes the value as well as naming it, so an error made afterwards points at its end. If the
// value is itself malformed, that syntax error is returned in place of a description.
Read<std::string> JsonCursor::describe_value() {
    switch (peek_kind()) {
        case ValueKind::string: {
            auto s = read_string();
            if (!s) return std::unexpected(s.error());
            return "string \"" + *s + "\"";
        }
        case ValueKind::number: {
            auto n = read_number_token();
            if (!n) return std::unexpected(n.error());
            if (n->integral) {
                // Integers beyond 64 bits read as floating point, as a JSON number reader does.
                std::uint64_t magnitude = 0;
                // from_chars accepts no minus sign for an unsigned type, so the sign is stepped
                // over and only the magnitude is tested for fit.
                const char* first = n->text.data() + (n->negative ? 1 : 0);
                auto [ptr, ec] = std::from_chars(first, n->text.data() + n->text.size(), magnitude);
                (void)ptr;
                if (ec == std::errc{}) return "integer `" + n->text + "`";
            }
            return "floating point `" + float_text(n->text) + "`";
        }
        case ValueKind::boolean: {
            // peek_kind has left the cursor on the first letter, which is t or f here, so one
            // comparison picks the word to match.
            bool value = text_[pos_] == 't';
            auto r = read_literal(value ? "true" : "false");
            if (!r) return std::unexpected(r.error());
            return std::string("boolean `") + (value ? "true" : "false") + "`";
        }
        case ValueKind::null: {
            auto r = read_literal("null");
            if (!r) return std::unexpected(r.error());
            return std::string("null");
        }
        case ValueKind::object: {
            auto r = skip_value();
            if (!r) return std::unexpected(r.error());
            return std::string("map");
        }
        case ValueKind::array: {
            auto r = skip_value();
            if (!r) return std::unexpected(r.error());
            return std::string("sequence");
        }
        case ValueKind::end:
            return std::unexpected(error("EOF while parsing a value"));
        case ValueKind::invalid:
            break;
    }
    return std::unexpected(error("expected value"));
}

// Holds an error on both paths, which read_unsigned relies on when it takes `error()` without
// testing the result.
Read<void> JsonCursor::invalid_type(std::string_view expected) {
    auto what = describe_value();
    if (!what) return std::unexpected(what.error());
    return std::unexpected(error("invalid type: " + *what + ", expected " + std::string(expected)));
}

// Checks the syntax of what it passes over, so an ignored value must still be well formed. Objects
// and arrays recurse here and other kinds go to describe_value, which comes back only for objects
// and arrays, so the two do not loop.
Read<void> JsonCursor::skip_value() {
    switch (peek_kind()) {
        case ValueKind::object: {
            next_char();
            // The empty object needs its own test because the loop insists on a key. For the same
            // reason {"a":1,} fails: after the comma a closing brace is not a string.
            if (eat('}')) return {};
            while (true) {
                if (peek_kind() != ValueKind::string)
                    return std::unexpected(error("key must be a string"));
                if (auto k = read_string(); !k) return std::unexpected(k.error());
                if (auto c = expect_colon(); !c) return c;
                if (auto v = skip_value(); !v) return v;
                auto more = next_member('}');
                if (!more) return std::unexpected(more.error());
                if (!*more) return {};
            }
        }
        case ValueKind::array: {
            next_char();
            if (eat(']')) return {};
            while (true) {
                if (auto v = skip_value(); !v) return v;
                auto more = next_member(']');
                if (!more) return std::unexpected(more.error());
                if (!*more) return {};
            }
        }
        case ValueKind::string: {
            auto s = read_string();
            if (!s) return std::unexpected(s.error());
            return {};
        }
        default: {
            auto d = describe_value();
            if (!d) return std::unexpected(d.error());
            return {};
        }
    }
}

// Reads an integer from 0 to `max`; `type_name` serves only the error texts. The token is consumed
// before its range is judged, so range errors point at its end.
Read<std::uint64_t> JsonCursor::read_unsigned(std::uint64_t max, std::string_view type_name) {
    if (peek_kind() != ValueKind::number) {
        auto r = invalid_type(type_name);
        return std::unexpected(r.error());
    }
    auto n = read_number_token();
    if (!n) return std::unexpected(n.error());
    std::uint64_t value = 0;
    const char* first = n->text.data() + (n->negative ? 1 : 0);
    // `integral` must be tested first: from_chars would stop at the point in 1.5 and report
    // success with 1. An integer too large for 64 bits also fails here and is described as
    // floating point.
    bool fits = n->integral &&
                std::from_chars(first, n->text.data() + n->text.size(), value).ec == std::errc{};
    if (!fits)
        return std::unexpected(error("invalid type: floating point `" + float_text(n->text) +
                                     "`, expected " + std::string(type_name)));
    // Only a nonzero magnitude is refused, so -0 is read as 0.
    if (n->negative && value != 0)
        return std::unexpected(
            error("invalid value: integer `" + n->text + "`, expected " + std::string(type_name)));
    if (value > max)
        return std::unexpected(
            error("invalid value: integer `" + n->text + "`, expected " + std::string(type_name)));
    return value;
}

Read<void> JsonCursor::expect_colon() {
    if (eat(':')) return {};
    // Separates text that ends after the key from a wrong character in the colon's place, so
    // truncated input gets its own message.
    if (at_end()) return std::unexpected(error("EOF while parsing an object"));
    return std::unexpected(error("expected `:`"));
}

// Call after a member or item. True means a comma was consumed and another must follow; false
// means `close` was consumed and the container is finished. `close` also selects the wording:
// anything but a closing brace is treated as a list.
Read<bool> JsonCursor::next_member(char close) {
    if (eat(',')) return true;
    if (eat(close)) return false;
    if (at_end())
        return std::unexpected(
            error(close == '}' ? "EOF while parsing an object" : "EOF while parsing a list"));
    return std::unexpected(error(close == '}' ? "expected `,` or `}`" : "expected `,` or `]`"));
}

}  // namespace stem_models::detail
