/*
 * Feeds small JSON texts to parse_catalogue_text() and compares the manifest or the error that
 * comes back. The helpers build a valid model and wrap it in a manifest, so that a test changes
 * one thing and a failure points to it. Some tests compare the bare message through error_of(),
 * others the full description with line and column. The expected strings are exact, so any
 * rewording in the reader shows up here.
 */
#include "stem_models/catalogue_reader.hpp"

#include <gtest/gtest.h>

#include <string>

using stem_models::ModelFormat;
using stem_models::parse_catalogue_text;

namespace {

// Stands last in the object and therefore has no trailing comma.
const char* kLicence = R"("licence": {"name": "MIT", "version": "v1", "text": "t"})";

// A model object with every field; `replace` swaps one "key": value pair.
std::string model_object(const std::string& extra_before_licence = "",
                         const std::string& drop_key = "",
                         const std::string& format = R"("onnx")") {
    // Values are JSON source, so strings carry their own quotes while numbers do not.
    std::string fields[][2] = {
        {"id", R"("a")"},
        {"label", R"("A")"},
        {"description", R"("d")"},
        {"fileName", R"("a.bin")"},
        {"format", format},
        {"stemCount", "4"},
        {"sizeBytes", "10"},
        {"sha256", R"("AB")"},
        {"originUrl", R"("https://x/a.bin")"},
        {"originLabel", R"("x")"},
        {"acceptanceVersion", "1"},
    };
    std::string text = "{";
    for (auto& f : fields) {
        // A drop_key that matches no field leaves the object whole.
        if (f[0] == drop_key) continue;
        text += "\"" + f[0] + "\": " + f[1] + ", ";
    }
    // The licence follows directly, so a non-empty extra has to end with its own comma.
    text += extra_before_licence;
    // Without the licence, the ", " after the last field would stand before the closing bracket,
    // so those two characters are cut off.
    if (drop_key != "licence")
        text += kLicence;
    else
        text.resize(text.size() - 2);
    return text + "}";
}

std::string manifest_with(const std::string& model) {
    return R"({"models": [)" + model + "]}";
}

// Returns a marker on success, so that a text wrongly accepted shows up as a readable mismatch.
// The message comes without its position.
std::string error_of(const std::string& text) {
    auto result = parse_catalogue_text(text);
    return result ? std::string("<parsed>") : result.error().message;
}

}  // namespace

// Unknown keys are tried at both levels: a nested "$comment" beside the models and
// "verificationStatus" inside one. The newline after the last bracket must not count as trailing
// characters.
TEST(stem_CatalogueReader, ReadsAllFieldsAndSkipsUnknownKeys) {
    auto manifest = parse_catalogue_text(
        R"({"$comment": {"nested": [1, {"x": null}]}, "manifestVersion": 1, "models": [)" +
        model_object(R"("verificationStatus": "ok", )") + "]}\n");
    ASSERT_TRUE(manifest) << manifest.error().describe();
    ASSERT_EQ(manifest->models.size(), 1u);
    const auto& m = manifest->models[0];
    EXPECT_EQ(m.id, "a");
    EXPECT_EQ(m.fileName, "a.bin");
    EXPECT_EQ(m.format, ModelFormat::onnx);
    EXPECT_EQ(m.stemCount, 4u);
    EXPECT_EQ(m.sizeBytes, 10u);
    // The digest keeps the letter case it was written in.
    EXPECT_EQ(m.sha256, "AB");
    EXPECT_EQ(m.originUrl, "https://x/a.bin");
    EXPECT_EQ(m.acceptanceVersion, 1u);
    EXPECT_EQ(m.licence.version, "v1");
}

// A missing format means ggml. A missing originUrl and an explicit null both leave the optional
// empty.
TEST(stem_CatalogueReader, OptionalFieldsTakeTheirDefaults) {
    auto manifest = parse_catalogue_text(manifest_with(model_object("", "format")));
    ASSERT_TRUE(manifest);
    EXPECT_EQ(manifest->models[0].format, ModelFormat::ggml);

    manifest = parse_catalogue_text(manifest_with(model_object("", "originUrl")));
    ASSERT_TRUE(manifest);
    EXPECT_FALSE(manifest->models[0].originUrl.has_value());

    std::string with_null = model_object();
    // 17 is the length of the URL with its two quotes.
    with_null.replace(with_null.find(R"("https://x/a.bin")"), 17, "null");
    manifest = parse_catalogue_text(manifest_with(with_null));
    ASSERT_TRUE(manifest);
    EXPECT_FALSE(manifest->models[0].originUrl.has_value());
}

// A format may be a plain string or an object with the variant as its key and null as its value.
// Names are matched with letter case, so "ONNX" is refused.
TEST(stem_CatalogueReader, FormatVariants) {
    EXPECT_EQ(parse_catalogue_text(manifest_with(model_object("", "", R"({"onnx": null})")))
                  ->models[0]
                  .format,
              ModelFormat::onnx);
    EXPECT_EQ(
        parse_catalogue_text(manifest_with(model_object("", "", R"("ggml")")))->models[0].format,
        ModelFormat::ggml);
    EXPECT_EQ(error_of(manifest_with(model_object("", "", R"("ONNX")"))),
              "unknown variant `ONNX`, expected `ggml` or `onnx`");
    EXPECT_EQ(error_of(manifest_with(model_object("", "", R"({"tflite": null})"))),
              "unknown variant `tflite`, expected `ggml` or `onnx`");
}

TEST(stem_CatalogueReader, RejectsEachBrokenFieldWithItsMessage) {
    // Drops the field from its usual place and inserts it again right after the opening bracket.
    // The key thus appears once, which avoids a duplicate error, and the wrong value comes before
    // the other fields.
    auto with_value = [](const std::string& key, const std::string& value) {
        std::string text = model_object("", key);
        text.insert(1, "\"" + key + "\": " + value + ", ");
        return manifest_with(text);
    };
    // The large integers sit one past a limit: 4294967296 is 2^32 and does not fit u32, while
    // 18446744073709551616 is 2^64 and is therefore named as floating point. 1e3 is refused too
    // although its value is whole, because it is written with an exponent.
    struct Case {
        std::string text;
        std::string message;
    } cases[] = {
        {R"({"manifestVersion": 1})", "missing field `models`"},
        {R"({"models": [], "models": []})", "duplicate field `models`"},
        {R"({"models": {}})", "invalid type: map, expected a sequence"},
        {manifest_with(model_object("", "label")), "missing field `label`"},
        {manifest_with(model_object("", "licence")), "missing field `licence`"},
        {manifest_with(model_object(R"("id": "b", )")), "duplicate field `id`"},
        {with_value("acceptanceVersion", "4294967296"),
         "invalid value: integer `4294967296`, expected u32"},
        {with_value("stemCount", "-1"), "invalid value: integer `-1`, expected u64"},
        {with_value("stemCount", "4.0"), "invalid type: floating point `4.0`, expected u64"},
        {with_value("sizeBytes", "1e3"), "invalid type: floating point `1000.0`, expected u64"},
        {with_value("sizeBytes", "18446744073709551616"),
         "invalid type: floating point `18446744073709551616.0`, expected u64"},
        {with_value("stemCount", R"("4")"), "invalid type: string \"4\", expected u64"},
        {with_value("label", "null"), "invalid type: null, expected a string"},
        {with_value("originUrl", "5"), "invalid type: integer `5`, expected a string"},
        {with_value("licence", R"({"name": "n", "version": "v"})"), "missing field `text`"},
        {with_value("licence", R"({"name": "n", "name": "m"})"), "duplicate field `name`"},
        {with_value("licence", R"(["n", "v"])"),
         "invalid length 2, expected struct Licence with 3 elements"},
        {with_value("licence", R"(["n", "v", "t", "x"])"), "trailing characters"},
        {manifest_with(R"(["a", "A"])"),
         "invalid length 2, expected struct Model with 12 elements"},
        {R"([])", "invalid length 0, expected struct Manifest with 1 element"},
        {manifest_with("true"), "invalid type: boolean `true`, expected struct Model"},
        {R"({"models": []} x)", "trailing characters"},
        {R"({"models": [})", "expected value"},
        {R"({"models": [])", "EOF while parsing an object"},
    };
    // The text is printed on a mismatch, since the cases share this one line.
    for (const auto& c : cases) EXPECT_EQ(error_of(c.text), c.message) << c.text;
}

// Structs may also be written as arrays with their fields in a fixed order. The numbers are the
// largest that fit: 2^64 - 1 for stemCount and 2^32 - 1 for acceptanceVersion. The reader takes a
// stem count that has no stem list.
TEST(stem_CatalogueReader, AcceptsArrayFormsAndBoundaryIntegers) {
    std::string model_array =
        R"(["a", "A", "d", "a.bin", "onnx", 18446744073709551615, 0, "ab", null, "x", 4294967295, ["n", "v", "t"]])";
    // The outer bracket is the manifest and the inner one its list of models, which holds the one
    // model array.
    auto manifest = parse_catalogue_text("[[" + model_array + "]]");
    ASSERT_TRUE(manifest) << manifest.error().describe();
    const auto& m = manifest->models.at(0);
    EXPECT_EQ(m.stemCount, 18446744073709551615ull);
    EXPECT_EQ(m.acceptanceVersion, 4294967295u);
    EXPECT_FALSE(m.originUrl);
    EXPECT_EQ(m.licence.text, "t");
}

// The column is where the wrong value ends: two blanks, the quoted key of 8, the colon, a blank
// and the 7 make 13 bytes on the second line.
TEST(stem_CatalogueReader, ErrorsNameLineAndColumn) {
    auto result = parse_catalogue_text("{\n  \"models\": 7\n}");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().line, 2u);
    EXPECT_EQ(result.error().describe(),
              "invalid type: integer `7`, expected a sequence at line 2 column 13");
}

TEST(stem_CatalogueReader, DecodesStringEscapes) {
    std::string text = model_object();
    // Replaces the three characters of the label "A". The raw string keeps the backslashes, so the
    // reader has to decode the escapes, not the C++ compiler.
    text.replace(text.find(R"("A")"), 3, R"("\u00e9\"\\\n\ud83c\udfb5")");
    auto manifest = parse_catalogue_text(manifest_with(text));
    ASSERT_TRUE(manifest) << manifest.error().describe();
    EXPECT_EQ(manifest->models[0].label, "\xc3\xa9\"\\\n\xf0\x9f\x8e\xb5");
}

TEST(stem_CatalogueReader, ReportsTheFirstErrorInTheText) {
    // A wrong value before a syntax error is reported, as a reader going through the text
    // in order meets it; the positions are those of the offending place.
    struct Case {
        // Several texts hold two errors. In the one with "models" twice, the duplicate is reported
        // just past its colon, at column 24, although the list after it is also broken.
        std::string text;
        // Position included. A wrong value is placed at its end, so the 2 in the first case gives
        // column 12: eleven characters stand before it.
        std::string described;
    } cases[] = {
        {R"({"models": 2 x)", "invalid type: integer `2`, expected a sequence at line 1 column 12"},
        {R"({"models": [], "models": [})", "duplicate field `models` at line 1 column 24"},
        {R"({"models": [{"id": 5, )",
         "invalid type: integer `5`, expected a string at line 1 column 20"},
        {R"({"models": [{"id": "a")", "EOF while parsing an object at line 1 column 22"},
        {R"({"models": [] "x": 1})", "expected `,` or `}` at line 1 column 14"},
        {"{\n  \"models\" []}", "expected `:` at line 2 column 11"},
        {R"({"models": [nul]})", "expected ident at line 1 column 16"},
        {R"({"models": [+]})", "expected value at line 1 column 12"},
        {R"({"models": [1.]})", "invalid number at line 1 column 14"},
        {R"({"models": ["a)", "EOF while parsing a string at line 1 column 14"},
        {"{\"models\": [\"a\x01\"]}",
         "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 15"},
        {R"({"models": ["\q"]})", "invalid escape at line 1 column 15"},
        {R"({"models": ["\udc00"]})", "lone leading surrogate in hex escape at line 1 column 19"},
        {"", "EOF while parsing a value at line 1 column 0"},
    };
    for (const auto& c : cases) {
        auto result = parse_catalogue_text(c.text);
        // An ASSERT, because reading error() from a successful result is not allowed; the first
        // text that parses ends the test.
        ASSERT_FALSE(result) << c.text;
        EXPECT_EQ(result.error().describe(), c.described) << c.text;
    }
}

TEST(stem_CatalogueReader, RefusesDeepNestingWithoutFollowingIt) {
    // The object adds one level to the arrays, so nested(127) is 128 deep. The arrays sit under an
    // unknown key, which shows that the limit holds for skipped values too.
    auto nested = [](std::size_t depth) {
        return R"({"$comment": )" + std::string(depth, '[') + std::string(depth, ']') +
               R"(, "models": []})";
    };
    // The top-level object and 127 arrays are the deepest nesting read.
    EXPECT_TRUE(parse_catalogue_text(nested(127))) << error_of(nested(127));
    // One array more makes 129 levels, the smallest depth refused.
    EXPECT_EQ(error_of(nested(128)), "recursion limit exceeded");
    // A text nested 100,000 deep, closed or cut off, is refused the same way.
    EXPECT_EQ(error_of(nested(100000)), "recursion limit exceeded");
    // No bracket is closed here, yet the depth is reported and not the end of the text, because
    // the limit is met first.
    EXPECT_EQ(error_of(std::string(100000, '[')), "recursion limit exceeded");
}
