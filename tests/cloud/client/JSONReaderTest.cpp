// The linear JSON reader gives what the JSON library's own reader gives, member order and
// repeated members included, also for objects past the size where it starts an index.
#include "cloud/client/JSONReader.h"

#include <gtest/gtest.h>

TEST(JSONReader, SameResultAsTheLibrary)
{
    std::string big = "{";
    for (int i = 0; i < 200; ++i)
        big += (i ? ",\"k" : "\"k") + std::to_string((i * 37) % 200) + "\":" + std::to_string(i);
    big += ",\"k5\":\"again\",\"k150\":{\"x\":[1,{\"k1\":2,\"k1\":3}]}}";
    const std::string rows[] = {
        "null", "true", "-5", "18446744073709551615", "1.5e3", "\"Gr\\u00fc\\u00df\"", "[]", "{}",
        R"({"b":1,"a":[1,"x",null,{"z":{},"y":[]}],"c":{"d":false}})",
        R"({"a":1,"b":2,"a":3})", // repeated: first place, last value
        R"([{"k":1},{"k":2}])", " \n {\"a\" : [ 1 , 2 ] } \r\n", big,
    };
    for (const std::string &text : rows) {
        const std::optional<TJSON> read = ReadJSON(text);
        ASSERT_TRUE(read.has_value()) << text;
        const TJSON expected = TJSON::parse(text);
        EXPECT_EQ(*read, expected) << text;
        // Equal values may still differ in member order; their texts may not.
        EXPECT_EQ(read->dump(), expected.dump()) << text;
        // The same text cut into pieces at every third place, with an empty piece among them.
        std::vector<std::string_view> pieces;
        for (size_t at = 0; at < text.size(); at += 3)
            pieces.push_back(std::string_view(text).substr(at, 3));
        pieces.insert(pieces.begin() + pieces.size() / 2, std::string_view());
        const std::optional<TJSON> fromPieces = ReadJSON(pieces);
        ASSERT_TRUE(fromPieces.has_value()) << text;
        EXPECT_EQ(fromPieces->dump(), expected.dump()) << text;
    }
    for (const char *bad : {"", "{", "[1,]", "{\"a\" 1}", "nul", "1 2", "{\"a\":1}}"})
        EXPECT_FALSE(ReadJSON(bad).has_value()) << bad;
    EXPECT_FALSE(ReadJSON(std::vector<std::string_view>{"{\"a\":", "1"}).has_value());
}
