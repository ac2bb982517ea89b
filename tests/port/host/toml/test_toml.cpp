// The TOML-subset reader and writer, checked against python's tomllib.
#include "port/host/om_toml.h"
#include "tests/port/host/toml/om_toml_ref.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <string>
#include <vector>

namespace {

// Drives the TOML-subset reader, its writer and the calls that edit a document. One table of texts
// serves two tests: the first checks verdict, message and values against the table and tomllib,
// the second writes the accepted texts out and reads them back in both readers. The other tests
// build or parse small documents and check exact layout, table order, name clashes, removals and
// what an error leaves behind. A document goes through init, then parse or edits, then free; its
// tables[0] is the root, and failures are read from SDL_GetError.
struct ParseCase {
    std::string text;
    const char *error;   // null: accepted
    bool toml_accepts;   // what a full TOML reader says of the text
};

// nested(2) gives "a = [[]]". The table uses 16, the deepest array accepted, and 17, the first
// refused, so a change of the reader's limit must change both rows.
std::string nested(int depth)
{
    return "a = " + std::string(depth, '[') + std::string(depth, ']') + "\n";
}

// header(3) gives "[k0.k1.k2]"; the numbering keeps the parts distinct.
std::string header(int parts)
{
    std::string s = "[";
    for (int i = 0; i < parts; i++)
        s += (i ? ".k" : "k") + std::to_string(i);
    return s + "]\n";
}

// A string of every byte value and a key of every byte but NUL, escaped:
// the writer must give back a text that reads as the same bytes.
std::string every_byte()
{
    std::string value, key;
    char esc[8];
    for (int b = 0; b < 256; b++) {
        // Each byte goes in as an escape because raw control characters, quotes and backslashes
        // would end or break the string. Byte 0 is left out of the key only, since the reader
        // refuses a NUL there but takes one in a value.
        snprintf(esc, sizeof esc, "\\u%04x", b);
        value += esc;
        if (b)
            key += esc;
    }
    return "s = \"" + value + "\"\n\"" + key + "\" = 1\n";
}

// Built on the first call and then shared by reference. The position of a row matters: the answers
// from tomllib are matched to it by index.
const std::vector<ParseCase> &parse_cases()
{
    static const std::vector<ParseCase> cases = {
        // accepted: every one must read the same in tomllib
        {"", nullptr, true},
        {"# only a comment\n\n   # and another\n\n", nullptr, true},
        {"\xEF\xBB\xBF", nullptr, true},
        {"a = 1\r\nb = 2\r\n", nullptr, true},
        {"a = 0\nb = -0\nc = 1_000\nd = +5\ne = 0x00ff\nf = 0xFF\ng = 0x7FFFFFFFFFFFFFFF\n", nullptr, true},
        {"a = 9223372036854775807\nb = -9223372036854775808\n", nullptr, true},
        {"a = [1, 2, ]\n", nullptr, true},
        {"a = [\n  1, # one\n  2\n  ,3\n]\nb = 4\n", nullptr, true},
        {nested(16), nullptr, true},
        {"[a]\nb = 1\n[a.c]\nd = 2\n", nullptr, true},
        {"[a.b]\nx = 1\n[a]\ny = 2\n", nullptr, true},
        {"s = \"\xC3\xA9\"\nt = '\xC2\x80'\n", nullptr, true},
        {"s = 'C:\\x'\n", nullptr, true},
        {"s = \"\\\" \\\\ \\b \\f \\n \\r \\t \\u00e9 \\U000000FF \\u0000\"\n", nullptr, true},
        {"\"a b\" = 1\n'' = 2\n", nullptr, true},
        {"[ a . \"b c\" ]\nk = true\n", nullptr, true},
        {"t = true\nf = false\n", nullptr, true},
        {"a = [1, \"x\", [true], []]\n", nullptr, true},
        {"[a] # header\nk = 1 # value\n", nullptr, true},
        {"s = \"a\tb\"\n", nullptr, true},
        {"a=1\n[b]\n", nullptr, true},
        {"k = \"\"\n", nullptr, true},
        {"1234 = 1\ntrue = 2\n-_- = 3\n", nullptr, true},
        {"a = 1", nullptr, true},
        {"a = [true,false]", nullptr, true},
        {every_byte(), nullptr, true},
        // Comments are not checked: control characters and bytes that are
        // not UTF-8 are kept out of values and keys only, where full TOML
        // refuses them everywhere. The writer never writes a comment of them.
        {"# a\x01b\na = 1 # \x7F\n", nullptr, false},
        {"# \xFF\xFE\na = 1\n", nullptr, false},

        // refused by the subset, valid TOML
        {"a = 1.5\n", "line 1: floats and dates are not supported", true},
        {"a = 1e3\n", "line 1: floats and dates are not supported", true},
        {"a = 2024-01-01\n", "line 1: floats and dates are not supported", true},
        {"a = 10:30:00\n", "line 1: floats and dates are not supported", true},
        {"a = 07:30:00\n", "line 1: floats and dates are not supported", true},
        {"a = 0001-01-01\n", "line 1: floats and dates are not supported", true},
        {"a = [09:00:00]\n", "line 1: floats and dates are not supported", true},
        {"a = {b = 1}\n", "line 1: inline tables are not supported", true},
        {"a.b = 1\n", "line 1: dotted keys are not supported", true},
        {"[[a]]\n", "line 1: arrays of tables are not supported", true},
        {"a = \"\"\"x\"\"\"\n", "line 1: multi-line strings are not supported", true},
        {"s = \"\xE2\x82\xAC\"\n", "line 1: a character above U+00FF or invalid UTF-8", true},
        {"s = \"\\u0100\"\n", "line 1: a character above U+00FF", true},
        {"a = 9223372036854775808\n", "line 1: an integer out of range", true},
        {"a = -9223372036854775809\n", "line 1: an integer out of range", true},
        {"a = 0x8000000000000000\n", "line 1: an integer out of range", true},
        {"a = 0o7\n", "line 1: an unsupported value", true},
        {"a = inf\n", "line 1: an unsupported value", true},
        {"a = +inf\n", "line 1: a malformed integer", true},
        {nested(17), "line 1: arrays nested too deep", true},
        {header(17), "line 1: a header nested too deep", true},

        // refused, invalid TOML as well
        {"a = 007\n", "line 1: a malformed integer", false},
        {"a = 1__0\n", "line 1: a misplaced _ in an integer", false},
        {"a = 1_\n", "line 1: a misplaced _ in an integer", false},
        {"a = +_1\n", "line 1: a misplaced _ in an integer", false},
        {"a = 0x_1\n", "line 1: a misplaced _ in an integer", false},
        {"a = _1\n", "line 1: an unsupported value", false},
        {"a = 12abc\n", "line 1: an unsupported value", false},
        {"a = 0x\n", "line 1: a malformed integer", false},
        {"a = -\n", "line 1: a malformed integer", false},
        {"a = +0x1\n", "line 1: an unsupported value", false},
        {"a = tru\n", "line 1: an unsupported value", false},
        {"a = truex\n", "line 1: an unsupported value", false},
        {"a = 1\rb = 2\n", "line 1: text after a value", false},
        {"a = 1\n\rb = 1\n", "line 2: expected a key", false},
        {"[a]\n[a]\n", "line 2: a table defined twice", false},
        {"[a]\nb = 1\n[a.b]\n", "line 3: key \"b\" is also a table", false},
        {"[a.b]\n[a]\nb = 1\n", "line 3: key \"b\" is also a table", false},
        {"b = 1\n[b]\n", "line 2: key \"b\" is also a table", false},
        {"s = \"\\x\"\n", "line 1: an unknown escape", false},
        {"s = \"\\u00e\"\n", "line 1: a bad \\u escape", false},
        {"s = \"\\u00eg\"\n", "line 1: a bad \\u escape", false},
        {"s = \"\xC3\"\n", "line 1: a character above U+00FF or invalid UTF-8", false},
        {"s = \"\xC0\x80\"\n", "line 1: a character above U+00FF or invalid UTF-8", false},
        {"s = \"abc\n", "line 1: an unterminated string", false},
        {"s = \"abc", "line 1: an unterminated string", false},
        {"s = 'ab\r\ncd'\n", "line 1: an unterminated string", false},
        {"s = \"a\x01\"\n", "line 1: a control character in a string", false},
        {"s = \"a\x7F\"\n", "line 1: a control character in a string", false},
        {"\"a\\u0000\" = 1\n", "line 1: a NUL in a key", true},
        {"a 1\n", "line 1: expected = after a key", false},
        {"a = 1\na = 2\n", "line 2: a key defined twice", false},
        {"\"a b\" = 1\n'' = 2\n\"\" = 3\n", "line 3: a key defined twice", false},
        {"a = \n", "line 1: an unsupported value", false}, // a line end is no value
        {"a = ", "line 1: expected a value", false},
        {std::string("a = \0", 5), "line 1: expected a value", false},
        {"a = ?\n", "line 1: an unsupported value", false},
        {"[a] b = 1\n", "line 1: text after a header", false},
        {"[a b]\n", "line 1: expected . or ] in a header", false},
        {"[]\n", "line 1: expected a key", false},
        {"= 1\n", "line 1: expected a key", false},
        {"a = 1 2\n", "line 1: text after a value", false},
        {"a = [1 2]\n", "line 1: expected , or ] in an array", false},
        {"a = [1,,2]\n", "line 1: an unsupported value", false},
        {"a = [\n1,\n2\n]\nb = ?\n", "line 5: an unsupported value", false},
        {"a = [\r\n1,\r\n# c\r\n]\r\nb = 1\r\nb = 2\r\n", "line 6: a key defined twice", false},
    };
    return cases;
}

TEST(TomlParse, EdgeTableAgainstTomllib)
{
    const auto &cases = parse_cases();
    std::vector<std::string> texts;
    for (const ParseCase &c : cases)
        texts.push_back(c.text);
    // The whole table goes to python in one run, which is expected to print one line for each text
    // in the same order; starting python for every row would be slow.
    std::vector<std::string> ref = om_test_tomllib(texts, om_test_tmp("test_toml"));
    // Must stop the test here: without python the list comes back short, and ref[i] below would
    // read past its end.
    ASSERT_EQ(ref.size(), cases.size()) << "python3 with tomllib did not answer";
    for (size_t i = 0; i < cases.size(); i++) {
        const ParseCase &c = cases[i];
        SCOPED_TRACE("case " + std::to_string(i) + ": " + c.text);
        om_doc_s doc;
        ASSERT_TRUE(om_doc_init(&doc));
        // The length is passed along because a text may contain a NUL.
        bool ok = om_doc_parse(&doc, c.text.data(), c.text.size());
        if (c.error) {
            EXPECT_FALSE(ok);
            // The whole message is compared, line number included, so rewording an error in the
            // reader means editing its rows.
            EXPECT_STREQ(SDL_GetError(), c.error);
            // rfind with position 0 is a "starts with" test. For "a = 1.5" the subset refuses
            // while tomllib answers OK, and toml_accepts records that difference.
            EXPECT_EQ(ref[i].rfind("OK", 0) == 0, c.toml_accepts) << ref[i];
        } else {
            EXPECT_TRUE(ok) << SDL_GetError();
            // Where both readers accept, the values must agree too. "[a]\nb = 1\n[a.c]\nd = 2\n"
            // becomes "OK 61.63/64=i2;61/62=i1", with names in hex and entries sorted. Table order
            // therefore has no effect here, and a table without entries does not show up at all.
            if (c.toml_accepts)
                EXPECT_EQ(om_test_canon(&doc), ref[i]);
            else
                EXPECT_EQ(ref[i].rfind("ERR", 0), 0u) << ref[i];
        }
        // Needed after a failed parse as well, because the document still holds what was read
        // before the error.
        om_doc_free(&doc);
    }
}

// Every accepted text written again parses, here and in tomllib, to the same
// values, and writing is stable.
TEST(TomlWrite, RewrittenTextsReadTheSame)
{
    // written and canon grow together, so canon[i] always belongs to written[i].
    std::vector<std::string> written;
    std::vector<std::string> canon;
    for (const ParseCase &c : parse_cases()) {
        // Refused texts have no complete document to write.
        if (c.error)
            continue;
        om_doc_s doc;
        ASSERT_TRUE(om_doc_init(&doc));
        ASSERT_TRUE(om_doc_parse(&doc, c.text.data(), c.text.size()));
        size_t n = 0;
        char *text = om_doc_write(&doc, "a comment", &n);
        ASSERT_NE(text, nullptr);
        // Equal lengths prove that no raw NUL is in the output, so a zero byte in a value has to
        // come out as an escape, and that n leaves out the terminator.
        ASSERT_EQ(n, strlen(text));
        for (size_t i = 0; i < n; i++)
            EXPECT_TRUE(text[i] == '\n' || (text[i] >= 32 && text[i] <= 126)) << "byte " << (int)(unsigned char)text[i];
        om_doc_s again;
        ASSERT_TRUE(om_doc_init(&again));
        EXPECT_TRUE(om_doc_parse(&again, text, n)) << SDL_GetError() << "\n" << text;
        EXPECT_EQ(om_test_canon(&again), om_test_canon(&doc));
        // The size argument is optional; a null pointer is passed when the length is not wanted.
        char *twice = om_doc_write(&again, "a comment", nullptr);
        EXPECT_STREQ(twice, text);
        SDL_free(twice);
        // Rows that tomllib refuses in their original form get only the round trip above.
        if (c.toml_accepts) {
            written.push_back(text);
            // Taken from the first document, not the reread one, so tomllib's view of the written
            // text is held against the original values.
            canon.push_back(om_test_canon(&doc));
        }
        SDL_free(text);
        om_doc_free(&again);
        om_doc_free(&doc);
    }
    // One python run after the loop again, in a folder apart from that of the parse test.
    std::vector<std::string> ref = om_test_tomllib(written, om_test_tmp("test_toml_write"));
    ASSERT_EQ(ref.size(), written.size());
    for (size_t i = 0; i < written.size(); i++)
        EXPECT_EQ(ref[i], canon[i]) << written[i];
}

TEST(TomlWrite, FixedLayout)
{
    om_doc_s doc;
    ASSERT_TRUE(om_doc_init(&doc));
    // One value is refilled before each set and never freed here; what it holds passes to
    // om_doc_set.
    om_doc_value_s v;
    om_doc_table_s *root = doc.tables[0];
    // The last argument is the number of hex digits, and 0 means decimal.
    om_doc_int(&v, 2, 0);
    ASSERT_TRUE(om_doc_set(&doc, root, "version", &v));
    // Four digits pad 255 to 0x00ff.
    om_doc_int(&v, 255, 4);
    ASSERT_TRUE(om_doc_set(&doc, root, "h", &v));
    om_doc_int(&v, -16, 2); // negative: always decimal
    ASSERT_TRUE(om_doc_set(&doc, root, "n", &v));
    // The smallest integer has no positive counterpart in 64 bits, so a writer that negates before
    // printing would get this one wrong.
    om_doc_int(&v, INT64_MIN, 0);
    ASSERT_TRUE(om_doc_set(&doc, root, "min", &v));
    const char *a[] = {"a"};
    om_doc_table_s *t = om_doc_add_table(&doc, a, 1);
    ASSERT_NE(t, nullptr);
    const char s[] = "tab\there\xE9\"\\";
    ASSERT_TRUE(om_doc_str(&v, s, sizeof s - 1));
    ASSERT_TRUE(om_doc_set(&doc, t, "a b", &v));
    // An array is sized first and its elements are filled in place, here out of order and with a
    // second array in the middle. Every slot gets its value before the set.
    ASSERT_TRUE(om_doc_array(&v, 3));
    ASSERT_TRUE(om_doc_array(&v.elements[1], 2));
    om_doc_bool(&v.elements[1].elements[0], true);
    om_doc_bool(&v.elements[1].elements[1], false);
    om_doc_int(&v.elements[0], 1, 0);
    ASSERT_TRUE(om_doc_str(&v.elements[2], "x", 1));
    // An empty key has to be quoted, as does one with a space; max-speed_2 below has only bare-key
    // characters and stays unquoted.
    ASSERT_TRUE(om_doc_set(&doc, t, "", &v));
    om_doc_int(&v, -5, 0);
    ASSERT_TRUE(om_doc_set(&doc, t, "max-speed_2", &v));
    // The second part contains a dot, so the header must quote it: [a."b.c"] has two parts, where
    // [a.b.c] would have three.
    const char *ab[] = {"a", "b.c"};
    ASSERT_NE(om_doc_add_table(&doc, ab, 2), nullptr);

    // The empty line in the comment text becomes a lone "#", which keeps the comment in one block;
    // a blank line then separates it from the root's keys.
    char *text = om_doc_write(&doc, "one\n\nthree", nullptr);
    EXPECT_STREQ(text, "# one\n#\n# three\n"
                       "\n"
                       "version = 2\nh = 0x00ff\nn = -16\nmin = -9223372036854775808\n"
                       "\n"
                       "[a]\n"
                       "\"a b\" = \"tab\\u0009here\\u00E9\\\"\\\\\"\n"
                       "\"\" = [1, [true, false], \"x\"]\n"
                       "max-speed_2 = -5\n"
                       "\n"
                       "[a.\"b.c\"]\n");
    SDL_free(text);

    // Without a comment nothing precedes the root; an empty root leaves no blank line.
    om_doc_s empty;
    ASSERT_TRUE(om_doc_init(&empty));
    // An empty document gives an empty string, not null, since null means that writing failed.
    text = om_doc_write(&empty, nullptr, nullptr);
    EXPECT_STREQ(text, "");
    SDL_free(text);
    ASSERT_NE(om_doc_add_table(&empty, a, 1), nullptr);
    text = om_doc_write(&empty, nullptr, nullptr);
    EXPECT_STREQ(text, "[a]\n");
    SDL_free(text);
    om_doc_free(&empty);
    om_doc_free(&doc);
}

// The number of hex digits read is kept with the value: 0x00ff stays four wide and 0xFF stays two,
// in lower case. The longer run of zeros in c is cut to sixteen digits, the full width of 64 bits.
// Underscores are not kept, so 1_000 comes back as 1000.
TEST(TomlWrite, HexWidthIsKept)
{
    const char in[] = "a = 0x00ff\nb = 0xFF\nc = 0x00000000000000000001\nd = 1_000\n";
    om_doc_s doc;
    ASSERT_TRUE(om_doc_init(&doc));
    // The size less one leaves the literal's terminating NUL out of the text.
    ASSERT_TRUE(om_doc_parse(&doc, in, sizeof in - 1));
    char *text = om_doc_write(&doc, nullptr, nullptr);
    EXPECT_STREQ(text, "a = 0x00ff\nb = 0xff\nc = 0x0000000000000001\nd = 1000\n");
    SDL_free(text);
    om_doc_free(&doc);
}

// Gives the headers in document order, which is what the edit tests compare. It starts at 1 to
// pass over the root. Parts are joined without quotes, so it suits only names that have no dot.
std::vector<std::string> paths(const om_doc_s *doc)
{
    std::vector<std::string> out;
    for (size_t i = 1; i < doc->count; i++) {
        std::string p;
        for (int k = 0; k < doc->tables[i]->parts; k++)
            p += (k ? "." : "") + std::string(doc->tables[i]->path[k]);
        out.push_back(p);
    }
    return out;
}

TEST(TomlEdit, NewTablesGoBesideTheirRelatives)
{
    const char in[] = "[stats]\n[slots]\n";
    om_doc_s doc;
    ASSERT_TRUE(om_doc_init(&doc));
    ASSERT_TRUE(om_doc_parse(&doc, in, sizeof in - 1));
    const char *level[] = {"stats", "level"};
    const char *other[] = {"stats", "other"};
    const char *deep[] = {"stats", "level", "x"};
    const char *fresh[] = {"zzz"};
    const char *stats[] = {"stats"};
    // From stats, slots, the new stats.level goes right after stats, and stats.other after
    // stats.level. stats.level.x then goes directly behind its parent, ahead of stats.other, and
    // zzz, with no relative, goes to the end.
    ASSERT_NE(om_doc_add_table(&doc, level, 2), nullptr);
    ASSERT_NE(om_doc_add_table(&doc, other, 2), nullptr);
    ASSERT_NE(om_doc_add_table(&doc, deep, 3), nullptr);
    ASSERT_NE(om_doc_add_table(&doc, fresh, 1), nullptr);
    EXPECT_EQ(om_doc_add_table(&doc, stats, 1), doc.tables[1]); // the existing one
    EXPECT_EQ(paths(&doc), (std::vector<std::string>{"stats", "stats.level", "stats.level.x", "stats.other", "slots", "zzz"}));
    om_doc_drop_table(&doc, doc.tables[0]); // the root stays
    // Dropping a table leaves its subtables: stats.level goes, stats.level.x stays where it was.
    om_doc_drop_table(&doc, om_doc_table(&doc, level, 2));
    EXPECT_EQ(paths(&doc), (std::vector<std::string>{"stats", "stats.level.x", "stats.other", "slots", "zzz"}));
    om_doc_free(&doc);
}

// Removing from a table or a document whose array is exactly full: the
// entries after the one removed move down one place and nothing past the
// last is read (the sanitizer build fails on one element more).
TEST(TomlEdit, RemovalsFromAFullArrayMoveOnlyWhatFollows)
{
    for (size_t pick : {0u, 1u, 2u}) { // the first, a middle and the last
        SCOPED_TRACE(pick);
        om_doc_s doc;
        ASSERT_TRUE(om_doc_init(&doc));
        om_doc_table_s *root = doc.tables[0];
        std::vector<std::string> keys;
        om_doc_value_s v;
        // The body must run at least once: if a new root had no room yet, count would equal
        // capacity at the start and a plain while would add no key.
        do {
            keys.push_back("k" + std::to_string(keys.size()));
            // The key was pushed just before, so k0 holds 1, k1 holds 2 and so on.
            om_doc_int(&v, (int64_t)keys.size(), 0);
            ASSERT_TRUE(om_doc_set(&doc, root, keys.back().c_str(), &v));
        } while (root->count < root->capacity);
        // With eight keys the picks are 0, 4 and 7.
        size_t at = pick == 0 ? 0 : pick == 1 ? keys.size() / 2 : keys.size() - 1;
        om_doc_unset(root, keys[at].c_str());
        // keys gets the same removal, so it serves as the expected order afterwards.
        keys.erase(keys.begin() + (long)at);
        ASSERT_EQ(root->count, keys.size());
        for (size_t i = 0; i < keys.size(); i++)
            EXPECT_STREQ(root->entries[i].key, keys[i].c_str()) << i;

        std::vector<std::string> names;
        // The same for the document's own array of tables. The root takes a place in it but not in
        // names, so names[i] stands for doc.tables[i + 1].
        while (doc.count < doc.capacity) {
            names.push_back("t" + std::to_string(names.size()));
            // The pointer goes into the string just pushed. It is used before the next push_back,
            // which may move the strings.
            const char *path[] = {names.back().c_str()};
            ASSERT_NE(om_doc_add_table(&doc, path, 1), nullptr);
        }
        size_t drop = pick == 0 ? 0 : pick == 1 ? names.size() / 2 : names.size() - 1;
        const char *path[] = {names[drop].c_str()};
        om_doc_drop_table(&doc, om_doc_table(&doc, path, 1));
        names.erase(names.begin() + (long)drop);
        EXPECT_EQ(paths(&doc), names);
        om_doc_free(&doc);
    }
}

TEST(TomlEdit, KeysAndTablesOfOneNameClash)
{
    // Only a.b has a header here; a itself exists just as the first part of that path until it is
    // added below.
    const char in[] = "x = 1\n[a.b]\n";
    om_doc_s doc;
    ASSERT_TRUE(om_doc_init(&doc));
    ASSERT_TRUE(om_doc_parse(&doc, in, sizeof in - 1));
    const char *a[] = {"a"};
    const char *xy[] = {"x", "y"};
    om_doc_table_s *t = om_doc_add_table(&doc, a, 1);
    ASSERT_NE(t, nullptr);
    om_doc_value_s v;
    om_doc_int(&v, 1, 0);
    // Refused because a.b is already a table, and a key b inside a would give the same path two
    // meanings.
    EXPECT_FALSE(om_doc_set(&doc, t, "b", &v));
    EXPECT_STREQ(SDL_GetError(), "key \"b\" is also a table");
    EXPECT_EQ(v.kind, 0); // freed and zeroed
    // The clash also counts on the way down: x is an integer in the root, so nothing can be placed
    // below it, and the message names x, not y.
    EXPECT_EQ(om_doc_add_table(&doc, xy, 2), nullptr);
    EXPECT_STREQ(SDL_GetError(), "key \"x\" is also a table");

    // Replacing keeps the place; removing keeps the others' order.
    om_doc_table_s *root = doc.tables[0];
    for (const char *k : {"p", "q", "r"}) {
        om_doc_int(&v, 7, 0);
        ASSERT_TRUE(om_doc_set(&doc, root, k, &v));
    }
    // The root holds x, p, q, r at this point. The new x changes from integer to string but keeps
    // the first place, removing q closes the gap, and removing a missing key does nothing, which
    // leaves x, p, r.
    ASSERT_TRUE(om_doc_str(&v, "new", 3));
    ASSERT_TRUE(om_doc_set(&doc, root, "x", &v));
    om_doc_unset(root, "q");
    om_doc_unset(root, "missing");
    ASSERT_EQ(root->count, 3u);
    EXPECT_STREQ(root->entries[0].key, "x");
    EXPECT_EQ(root->entries[0].value.kind, OM_DOC_STR);
    EXPECT_STREQ(root->entries[1].key, "p");
    EXPECT_STREQ(root->entries[2].key, "r");
    EXPECT_EQ(om_doc_get(root, "q"), nullptr);
    om_doc_free(&doc);
}

TEST(TomlParse, DocumentKeepsWhatWasReadBeforeAnError)
{
    const char in[] = "a = 1\n[t]\nb = [1, 2\nc = 3\n";
    om_doc_s doc;
    ASSERT_TRUE(om_doc_init(&doc));
    EXPECT_FALSE(om_doc_parse(&doc, in, sizeof in - 1));
    EXPECT_STREQ(SDL_GetError(), "line 4: expected , or ] in an array");
    EXPECT_NE(om_doc_get(doc.tables[0], "a"), nullptr);
    // The root and t, whose header was read before the error. This has to hold before tables[1] is
    // used.
    ASSERT_EQ(doc.count, 2u);
    // b was not stored, because its value was never completed; no half-read array is left in the
    // table.
    EXPECT_EQ(doc.tables[1]->count, 0u);
    om_doc_free(&doc);
}

TEST(TomlParse, StringsHoldLatin1Bytes)
{
    const char in[] = "s = \"\xC3\xA9\\u00ff\\t\"\nk = 'a\\x'\n";
    om_doc_s doc;
    ASSERT_TRUE(om_doc_init(&doc));
    ASSERT_TRUE(om_doc_parse(&doc, in, sizeof in - 1));
    const om_doc_value_s *s = om_doc_get(doc.tables[0], "s");
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->length, 3u);
    EXPECT_EQ(s->text[0], 0xE9);
    EXPECT_EQ(s->text[1], 0xFF);
    EXPECT_EQ(s->text[2], '\t');
    const om_doc_value_s *k = om_doc_get(doc.tables[0], "k");
    ASSERT_EQ(k->length, 3u);
    EXPECT_EQ(memcmp(k->text, "a\\x", 3), 0);
    om_doc_free(&doc);
}

} // namespace
