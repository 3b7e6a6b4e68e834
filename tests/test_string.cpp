/*
 * Checks the String functions against their fields data, size and length, which the tests read
 * directly. StringHandle ties each string to string_free at scope exit, and make_string builds one
 * from text with string_new and string_append. The buffer is held to three rules: a new or cleared
 * string has 32 bytes, every byte from the terminator up to size is zero, and a read at or past
 * size gives '\0'. The split tables fix how a source is cut into a first word and caller-owned
 * secondary strings, which the caller must free one by one.
 */
#include "string.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Lets unique_ptr call string_free, so a string is released even when an ASSERT leaves the test
// early.
struct StringDeleter {
    void operator()(String* string) const { string_free(string); }
};
using StringHandle = std::unique_ptr<String, StringDeleter>;

// string_append runs only when string_new gave a string; a null handle is returned as it is.
StringHandle make_string(const char* text) {
    StringHandle string(string_new());
    if (string) string_append(string.get(), text);
    return string;
}

// Every byte from the terminator to the end of the buffer is zero.
bool zero_after_text(const String* string) {
    // Starts at length, so the terminator itself is checked along with the unused tail up to size.
    for (uint32_t i = string->length; i < string->size; i++)
        if (string->data[i] != '\0') return false;
    return true;
}

TEST(String, NewIsEmptyWithCapacity32AndZeroBytes) {
    StringHandle string(string_new());
    ASSERT_NE(string, nullptr);
    EXPECT_EQ(string->length, 0u);
    EXPECT_EQ(string->size, 32u);
    EXPECT_STREQ(string->data, "");
    EXPECT_TRUE(zero_after_text(string.get()));
}

TEST(String, AppendTextAndCharacterThenClear) {
    StringHandle string = make_string("ab");
    string_append_character(string.get(), 'c');
    EXPECT_STREQ(string->data, "abc");
    EXPECT_EQ(string->length, 3u);
    // Clearing keeps the 32-byte buffer and zeroes it again, as the checks after it require.
    string_clear(string.get());
    EXPECT_STREQ(string->data, "");
    EXPECT_EQ(string->length, 0u);
    EXPECT_EQ(string->size, 32u);
    EXPECT_TRUE(zero_after_text(string.get()));
}

TEST(String, CharacterAtReadsUpToTheCapacityNotTheLength) {
    StringHandle string = make_string("xyz");
    struct Case {
        uint32_t position;
        char expected;
    };
    // Positions 3 and 31 lie inside the 32-byte buffer past "xyz" and read as its zero bytes; 32
    // and beyond lie outside and must still give '\0', up to UINT32_MAX.
    const Case cases[] = {{0, 'x'},   {2, 'z'},     {3, '\0'},         {31, '\0'},
                          {32, '\0'}, {1000, '\0'}, {UINT32_MAX, '\0'}};
    for (const auto& c : cases)
        EXPECT_EQ(string_character_at(string.get(), c.position), c.expected)
            << "position " << c.position;
}

// The bound is size itself: a byte beyond it is never read, even where the
// memory could be.
TEST(String, CharacterAtStopsAtSizeEvenInALargerBuffer) {
    // Non-zero bytes at 31 and 32 tell a read bounded by size from a read of the wider buffer:
    // position 31 gives 'Y', while 32 must give '\0', not 'X'.
    char buffer[40] = "abc";
    buffer[31] = 'Y';
    buffer[32] = 'X';
    // The aggregate order is data, size, length; the buffer stays the test's own, so this String
    // is never passed to string_free.
    String string{buffer, 32, 3};
    EXPECT_EQ(string_character_at(&string, 31), 'Y');
    EXPECT_EQ(string_character_at(&string, 32), '\0');
}

TEST(String, GrowsPast31CharactersAndClearShrinksBack) {
    const std::string text31(31, 'a');
    StringHandle string = make_string(text31.c_str());
    EXPECT_EQ(string->size, 32u) << "31 characters and the terminator fit";
    // A 32nd character leaves no room for the terminator in 32 bytes, so the buffer must grow, and
    // the new bytes past the text must be zero too.
    string_append_character(string.get(), 'b');
    EXPECT_EQ(string->length, 32u);
    EXPECT_GT(string->size, 32u);
    EXPECT_EQ(std::string(string->data), text31 + "b");
    EXPECT_EQ(string_character_at(string.get(), 31), 'b');
    EXPECT_EQ(string_character_at(string.get(), 32), '\0');
    EXPECT_TRUE(zero_after_text(string.get()));

    const std::string long_text(200, 'q');
    string_append(string.get(), long_text.c_str());
    // 32 + 200 = 232 characters; size must exceed 232 to hold the terminator.
    EXPECT_EQ(string->length, 232u);
    EXPECT_GT(string->size, 232u);
    EXPECT_EQ(std::string(string->data), text31 + "b" + long_text);
    EXPECT_TRUE(zero_after_text(string.get()));

    // Clearing shrinks a grown buffer back to the 32 bytes of a new string.
    string_clear(string.get());
    EXPECT_EQ(string->size, 32u);
    EXPECT_EQ(string->length, 0u);
    EXPECT_TRUE(zero_after_text(string.get()));
}

// string_compare returns 1 for texts equal apart from letter case and 0 otherwise; a prefix in
// either direction is unequal, and two empty texts are equal.
TEST(String, CompareIgnoresCaseButNotLength) {
    struct Case {
        const char* string;
        const char* text;
        int expected;
    };
    const Case cases[] = {
        {"QUIT", "quit", 1}, {"quit", "QuIt", 1}, {"quit", "quit1", 0}, {"quit", "qui", 0},
        {"", "", 1},         {"", "a", 0},        {"map", "mop", 0},
    };
    for (const auto& c : cases) {
        StringHandle string = make_string(c.string);
        EXPECT_EQ(string_compare(string.get(), c.text), c.expected)
            << '"' << c.string << "\" vs \"" << c.text << '"';
    }
}

TEST(String, FreeAcceptsNull) { string_free(nullptr); }

// first_before is what first holds before the split; first and secondary are the expected results.
struct SplitCase {
    const char* name;
    std::string text;
    std::string first_before;
    int num_ignore;
    int max_secondary;
    std::string first;
    std::vector<std::string> secondary;
};

// The table fixes these rules: num_ignore leading characters are dropped first, even mid-word; a
// run of separators counts as one and edge separators yield no empty word; the first word goes to
// first only while first is empty, otherwise first is kept and every word goes to secondary; a
// max_secondary of 0 or less means no limit, and otherwise it caps the words in secondary, later
// ones being dropped.
TEST(StringSplit, Table) {
    const std::string long_word(40, 'w');
    const SplitCase cases[] = {
        {"command line", "/map  gfx/one ", "", 1, 8, "map", {"gfx/one"}},
        {"leading, doubled, trailing spaces", "   a  b   c  ", "", 0, 8, "a", {"b", "c"}},
        {"limit of 2", "a b c d", "", 0, 2, "a", {"b", "c"}},
        {"limit of 0 is no limit",
         "a b c d e f g h i j",
         "",
         0,
         0,
         "a",
         {"b", "c", "d", "e", "f", "g", "h", "i", "j"}},
        {"negative limit is no limit", "a b c", "", 0, -1, "a", {"b", "c"}},
        {"first already holds text", "a b c", "x", 0, 8, "x", {"a", "b", "c"}},
        {"first holds text, limit counts every word", "a b c", "x", 0, 2, "x", {"a", "b"}},
        {"empty", "", "", 0, 8, "", {}},
        {"separators only", "     ", "", 0, 8, "", {}},
        {"separators only, first holds text", "   ", "keep", 0, 8, "keep", {}},
        {"word ending at the last character", "ab cd", "", 0, 8, "ab", {"cd"}},
        {"single character", "z", "", 0, 8, "z", {}},
        {"num_ignore skips into a word", "/help me", "", 3, 8, "lp", {"me"}},
        {"num_ignore past the end", "abc", "", 10, 8, "", {}},
        {"40-character word", "/connect " + long_word, "", 1, 8, "connect", {long_word}},
        {"40-character first word", long_word + " x", "", 0, 8, long_word, {"x"}},
        {"nine arguments, eight taken",
         "/c 1 2 3 4 5 6 7 8 9",
         "",
         1,
         8,
         "c",
         {"1", "2", "3", "4", "5", "6", "7", "8"}},
    };
    for (const auto& c : cases) {
        StringHandle string = make_string(c.text.c_str());
        StringHandle first = make_string(c.first_before.c_str());
        // Sixteen null slots leave room beyond any case's limit; num_secondary starts at -7 so a
        // split that never writes the count fails the check.
        String* secondary[16] = {};
        int num_secondary = -7;
        string_split(string.get(), first.get(), secondary, &num_secondary, ' ', c.num_ignore,
                     c.max_secondary);
        std::vector<std::string> words;
        // Also stops at 16, so a wrong count cannot read past the array.
        for (int i = 0; i < num_secondary && i < 16; i++) {
            EXPECT_EQ(secondary[i]->length, strlen(secondary[i]->data)) << c.name;
            words.emplace_back(secondary[i]->data);
            // Each secondary string belongs to the caller and is freed here.
            string_free(secondary[i]);
        }
        EXPECT_EQ(first->data, c.first) << c.name;
        EXPECT_EQ(first->length, c.first.size()) << c.name;
        EXPECT_EQ(words, c.secondary) << c.name;
        EXPECT_EQ(num_secondary, static_cast<int>(c.secondary.size())) << c.name;
        EXPECT_EQ(string->data, c.text) << c.name << ": the source is left alone";
    }
}

// Leading, doubled and trailing commas yield no empty words, just as spaces do.
TEST(StringSplit, OtherSeparator) {
    StringHandle string = make_string(",a,,bc,");
    StringHandle first(string_new());
    String* secondary[4] = {};
    int num_secondary = 0;
    string_split(string.get(), first.get(), secondary, &num_secondary, ',', 0, 4);
    ASSERT_EQ(num_secondary, 1);
    EXPECT_STREQ(first->data, "a");
    EXPECT_STREQ(secondary[0]->data, "bc");
    string_free(secondary[0]);
}

// With first, secondary or the count null, split writes nothing: the count keeps 5, first stays
// empty and secondary[0] stays null.
TEST(StringSplit, NullTargetsWriteNothing) {
    StringHandle string = make_string("a b");
    StringHandle first(string_new());
    String* secondary[2] = {};
    int num_secondary = 5;
    string_split(string.get(), nullptr, secondary, &num_secondary, ' ', 0, 2);
    string_split(string.get(), first.get(), nullptr, &num_secondary, ' ', 0, 2);
    EXPECT_EQ(num_secondary, 5);
    EXPECT_STREQ(first->data, "");
    string_split(string.get(), first.get(), secondary, nullptr, ' ', 0, 2);
    EXPECT_STREQ(first->data, "");
    EXPECT_EQ(secondary[0], nullptr);
}

}  // namespace
