// Reads JSON text with nlohmann-json's SAX parser into a tree of values with end offsets.
#include "positioned_json.hpp"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>

namespace stem_models::detail {
namespace {

// A pointer into the text that notes how far the parser has read; the SAX events then
// know where the value they report ended.
class CountingIterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    // begin stays fixed while at moves. Copies share one counter through the pointer, so it does
    // not matter which copy the parser advances.
    CountingIterator(const char* at, const char* begin, std::size_t* read)
        : at_(at), begin_(begin), read_(read) {}
    reference operator*() const { return *at_; }
    CountingIterator& operator++() {
        // The counter is set from the position, not incremented, and so equals the number of
        // characters consumed: after stepping over the character at offset 0 it is 1.
        ++at_;
        *read_ = static_cast<std::size_t>(at_ - begin_);
        return *this;
    }
    CountingIterator operator++(int) {
        CountingIterator before = *this;
        ++*this;
        return before;
    }
    bool operator==(const CountingIterator& other) const { return at_ == other.at_; }
    bool operator!=(const CountingIterator& other) const { return at_ != other.at_; }

private:
    const char* at_;
    const char* begin_;
    std::size_t* read_;
};

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool is_number_char(char c) {
    return is_digit(c) || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// Receives the parser's events and builds the tree bottom-up. open_ is the stack of containers not
// yet closed; a finished value moves into the container on top, or becomes the root when the stack
// is empty. A handler that returns false stops the parse.
class TreeBuilder final : public nlohmann::json_sax<nlohmann::json> {
public:
    explicit TreeBuilder(std::string_view text) : text_(text) {}

    // The iterators write through this address, so the builder must stay where it is for the whole
    // parse.
    std::size_t* read_counter() { return &read_; }
    std::optional<CatalogueError> error;
    std::optional<JsonNode> root;

    // A default node is already a null, and its end of 0 lets add() fill in the current offset.
    bool null() override { return add(JsonNode{}); }
    bool boolean(bool value) override {
        JsonNode node;
        node.kind = JsonNode::Kind::boolean;
        node.boolean = value;
        return add(std::move(node));
    }
    // unsigned_value stays 0 here, which is right for "-0". A negative number is told by its kind
    // and its text, not by a stored value.
    bool number_integer(number_integer_t value) override {
        JsonNode node = number_node();
        // Only "-0" is a non-negative integer reported here.
        node.kind = value < 0 ? JsonNode::Kind::negative_integer : JsonNode::Kind::unsigned_integer;
        return add(std::move(node));
    }
    bool number_unsigned(number_unsigned_t value) override {
        JsonNode node = number_node();
        node.kind = JsonNode::Kind::unsigned_integer;
        node.unsigned_value = value;
        return add(std::move(node));
    }
    // Also receives integers too large for 64 bits, such as 18446744073709551616, so the text is
    // kept for whoever has to name the number in an error.
    bool number_float(number_float_t, const string_t& raw) override {
        JsonNode node = number_node();
        node.kind = JsonNode::Kind::floating;
        node.text = raw;
        return add(std::move(node));
    }
    bool string(string_t& value) override {
        JsonNode node;
        node.kind = JsonNode::Kind::string;
        node.text = std::move(value);
        return add(std::move(node));
    }
    bool binary(binary_t&) override { return false; }  // never produced by JSON text
    bool start_object(std::size_t) override { return open(JsonNode::Kind::object); }
    bool key(string_t& value) override {
        JsonMember member;
        member.key = std::move(value);
        // The key is reported before the parser reads the ":", so the colon is looked up in the
        // text. For {"a" : 1} read_ is 4, the colon is at 5 and key_end becomes 6. Without a
        // colon, key_end stays just past the key.
        const std::size_t colon = skip_blank(read_);
        member.key_end = colon < text_.size() && text_[colon] == ':' ? colon + 1 : read_;
        member.value.complete = false;  // until its value arrives
        // The member goes in at once with a placeholder value that add() overwrites. Duplicate
        // keys are kept as separate members, in text order.
        open_.back().members.push_back(std::move(member));
        last_event_end_ = read_;
        last_event_opened_ = false;
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(JsonNode::Kind::array); }
    bool end_array() override { return close(); }

    bool parse_error(std::size_t position, const std::string&,
                     const nlohmann::detail::exception& ex) override {
        error = syntax_error(ex.what(), position);
        return false;
    }

    // Closes what is still open, marked incomplete, so the tree read so far can be checked.
    void close_open_values() {
        // Works from the innermost container outwards, each one moving into its parent, until the
        // outermost becomes the root. For {"models": [{"id": 5, that closes an object, an array
        // and the outer object, and the id of 5 survives.
        while (!open_.empty()) {
            open_.back().complete = false;
            close();
        }
    }

private:
    // A number's event comes after the parser has looked one character past it (unless the
    // text ended there): its end is where the digits stop.
    JsonNode number_node() const {
        // In {"n":12} the event comes with read_ at 8, past the "}". Stepping back to the last
        // digit gives an end of 7. This works because a JSON number ends in a digit.
        std::size_t end = read_;
        while (end > 0 && !is_digit(text_[end - 1])) --end;
        // Going back over number characters finds the start, 5 in the same example, and so the
        // text "12".
        std::size_t start = end;
        while (start > 0 && is_number_char(text_[start - 1])) --start;
        JsonNode node;
        node.end = end;
        node.text = std::string(text_.substr(start, end - start));
        return node;
    }

    bool add(JsonNode node) {
        // No value can end at offset 0, so 0 serves as "not set". Numbers and closed containers
        // arrive with their own end.
        if (node.end == 0) node.end = read_;
        last_event_end_ = node.end;
        last_event_opened_ = false;
        if (open_.empty()) {
            root = std::move(node);
            return true;
        }
        JsonNode& parent = open_.back();
        // In an object, key() has already appended the member this value belongs to, so back()
        // exists.
        if (parent.kind == JsonNode::Kind::object)
            parent.members.back().value = std::move(node);
        else
            parent.items.push_back(std::move(node));
        return true;
    }

    bool open(JsonNode::Kind kind) {
        // With 128 containers open the next one is refused. The error is set here because stopping
        // the parser from a handler does not lead to parse_error().
        if (open_.size() >= kMaxJsonDepth) {
            error = error_at(text_, read_, "recursion limit exceeded");
            return false;
        }
        JsonNode node;
        node.kind = kind;
        open_.push_back(std::move(node));
        last_event_end_ = read_;
        last_event_opened_ = true;
        return true;
    }

    bool close() {
        // The node is taken off the stack before add() runs, so that back() there is the parent
        // and not the node itself.
        JsonNode node = std::move(open_.back());
        open_.pop_back();
        node.end = read_;
        return add(std::move(node));
    }

    // The parser's complaint in the reader's words and where it points: what the parser
    // expected at that place (a key, ":", "," or a closing bracket, a value), or what was
    // wrong inside the value it was reading.
    CatalogueError syntax_error(std::string_view what, std::size_t position) const {
        // The parser counts its attempt to read past the end as a character, so a position beyond
        // the size means the text ran out. here is clipped to stay within it.
        const bool at_end = position > text_.size();
        const std::size_t here = std::min(position, text_.size());
        // The branches below are chosen by the wording of nlohmann-json's messages; a library
        // release that rewords them would change the errors reported.
        const bool key_or_value =
            contains(what, "while parsing object key") || contains(what, "while parsing value");
        // In [1,] the value 1 ends at 2 and the comma was accepted, so the refused token is the
        // "]" at 3. After the root has closed no separator is acceptable, and a "," there is
        // itself the refused token.
        const std::size_t token_start =
            std::min(refused_token_start(key_or_value && !open_.empty()), here);
        auto at = [&](std::size_t offset, std::string message) {
            return error_at(text_, offset, std::move(message));
        };
        const char* container_eof = !open_.empty() && open_.back().kind == JsonNode::Kind::object
                                        ? "EOF while parsing an object"
                                        : "EOF while parsing a list";
        // A broken string is described as such only where a key or value was due. Elsewhere the
        // string itself is out of place, and the separator messages below apply.
        if (contains(what, "invalid string:")) {
            if (at_end) return at(here, "EOF while parsing a string");
            if (key_or_value) {
                std::string message = string_message(what, here);
                // The quote that should have been "\u" is not part of the error.
                return at(message == "unexpected end of hex escape" ? here - 1 : here,
                          std::move(message));
            }
        }
        if (contains(what, "while parsing object key"))
            return at_end ? at(here, container_eof) : at(token_start, "key must be a string");
        if (contains(what, "while parsing object separator"))
            return at_end ? at(here, container_eof) : at(token_start, "expected `:`");
        // The dash tells this context from "object key" and "object separator".
        if (contains(what, "while parsing object -"))
            return at_end ? at(here, container_eof) : at(token_start, "expected `,` or `}`");
        if (contains(what, "while parsing array -"))
            return at_end ? at(here, container_eof) : at(token_start, "expected `,` or `]`");
        // Must come before the tests for values: a stray word after the root is reported as an
        // invalid literal as well.
        if (contains(what, "; expected end of input"))
            return at(token_start, "trailing characters");
        // Where a value belongs.
        if (contains(what, "invalid number")) return at(at_end ? here : here - 1, "invalid number");
        // The number is well formed but too large, as 1e400 is, so the error points to its end.
        if (contains(what, "number overflow")) return at(here, "number out of range");
        if (at_end) return at(here, "EOF while parsing a value");
        // A word starting with t, f or n is taken as a misspelt true, false or null, and the error
        // stands where the spelling broke: in [nul] that is after the "]", at 5.
        if (contains(what, "invalid literal") && token_start < text_.size() &&
            std::string_view("tfn").find(text_[token_start]) != std::string_view::npos)
            return at(here, "expected ident");
        return at(token_start, "expected value");
    }

    std::string string_message(std::string_view what, std::size_t position) const {
        if (contains(what, "control character"))
            return "control character (\\u0000-\\u001F) found while parsing a string";
        if (contains(what, "must be followed by U+DC00..U+DFFF"))
            return surrogate_message(position);
        if (contains(what, "must follow U+D800..U+DBFF"))
            return "lone leading surrogate in hex escape";
        if (contains(what, "ill-formed UTF-8")) return "invalid unicode code point";
        return "invalid escape";
    }

    // A high surrogate followed by no "\u" at all, or by one that is not a low surrogate.
    std::string surrogate_message(std::size_t position) const {
        const std::size_t escape = text_.rfind("\\u", position > 0 ? position - 1 : 0);
        const bool second =
            escape != std::string_view::npos && escape >= 6 && text_.substr(escape - 6, 2) == "\\u";
        return second ? "lone leading surrogate in hex escape" : "unexpected end of hex escape";
    }

    std::size_t skip_blank(std::size_t at) const {
        while (at < text_.size() &&
               std::string_view(" \t\n\r").find(text_[at]) != std::string_view::npos)
            ++at;
        return at;
    }

    // Where the token the parser refused begins: after the last value, key or bracket it
    // reported, the blanks, and the "," or ":" it accepted before a key or a value.
    std::size_t refused_token_start(bool separator_accepted) const {
        // Right after an opening bracket no separator can have been accepted, so in [,1] the comma
        // itself is the refused token.
        std::size_t at = skip_blank(last_event_end_);
        if (separator_accepted && !last_event_opened_ && at < text_.size() &&
            (text_[at] == ',' || text_[at] == ':'))
            at = skip_blank(at + 1);
        return at;
    }

    std::string_view text_;
    std::size_t read_ = 0;
    std::size_t last_event_end_ = 0;
    bool last_event_opened_ = false;
    std::vector<JsonNode> open_;
};

}  // namespace

CatalogueError error_at(std::string_view text, std::size_t offset, std::string message) {
    const std::string_view before = text.substr(0, std::min(offset, text.size()));
    const std::size_t newline = before.rfind('\n');
    CatalogueError error{std::move(message), 1, before.size()};
    if (newline != std::string_view::npos) {
        error.line += static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
        error.column = before.size() - newline - 1;
    }
    return error;
}

PositionedJson read_positioned_json(std::string_view text) {
    TreeBuilder builder(text);
    CountingIterator first(text.data(), text.data(), builder.read_counter());
    CountingIterator last(text.data() + text.size(), text.data(), builder.read_counter());
    // The result is not needed, as a failure shows in builder.error. Root and error can both be
    // set, for example when characters trail a complete value.
    nlohmann::json::sax_parse(first, last, &builder);
    builder.close_open_values();
    // Ensures that the result carries a root, an error or both.
    if (!builder.error && !builder.root)
        builder.error = error_at(text, text.size(), "EOF while parsing a value");
    return PositionedJson{std::move(builder.root), std::move(builder.error)};
}

}  // namespace stem_models::detail
