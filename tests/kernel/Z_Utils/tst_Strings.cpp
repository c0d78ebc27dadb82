// Tests of the string helpers: trimming by a substring with and without
// case, removing every occurrence, replacing, and the left and right parts.
#include "Z_Utils.h"

#include <gtest/gtest.h>

#include <ostream>

// Lets GoogleTest show a failing QString as quoted text.
inline void PrintTo(const QString& S, std::ostream* Os) { *Os << '"' << S.toStdString() << '"'; }

namespace {

// One row: the input, the substring to remove, the case flag, and what each of the four functions
// must return.
struct TrimCase {
    const char* S;
    const char* Sub;
    bool CaseSensitive;
    const char* Trimmed;   // Trim
    const char* Left;      // TrimLeft
    const char* Right;     // TrimRight
    const char* All;       // TrimAll
};

// Trim and its one-sided forms repeatedly strip Sub from the ends, while TrimAll strips it
// everywhere. For "ababcab" by "ab", TrimLeft takes two "ab" and gives "cab", TrimRight takes one
// and gives "ababc", and Trim gives "c". With case on, "XxabxX" keeps its ends because they start
// and stop with "X", yet TrimAll still drops the inner "x" to give "XabX".
TEST(Strings, Trimming) {
    const TrimCase Cases[] = {
        {"  ab  ", " ", true, "ab", "ab  ", "  ab", "ab"},
        {"xxabxx", "x", true, "ab", "abxx", "xxab", "ab"},
        {"XxabxX", "x", false, "ab", "abxX", "Xxab", "ab"},
        {"XxabxX", "x", true, "XxabxX", "XxabxX", "XxabxX", "XabX"},
        {"ababcab", "ab", true, "c", "cab", "ababc", "c"},
        {"xxxx", "x", true, "", "", "", ""},
        {"", "x", true, "", "", "", ""},
        {"a b c", " ", true, "a b c", "a b c", "a b c", "abc"},
        {"AXBx", "x", false, "AXB", "AXBx", "AXB", "AB"},
        {"aabb", "ab", true, "aabb", "aabb", "aabb", ""},  // removing one brings the next together
        {"ab", "", true, "ab", "ab", "ab", "ab"},          // an empty Sub removes nothing
        {"abab", "abc", true, "abab", "abab", "abab", "abab"},
        {"; a;b ;", ";", true, " a;b ", " a;b ;", "; a;b ", " ab "},
    };
    for (const TrimCase& C : Cases) {
        const QString S = QString::fromUtf8(C.S), Sub = QString::fromUtf8(C.Sub);
        // Each message names the input and Sub, so the failing row can be found in the table.
        EXPECT_EQ(Trim(S, Sub, C.CaseSensitive), QString::fromUtf8(C.Trimmed)) << C.S << " by " << C.Sub;
        EXPECT_EQ(TrimLeft(S, Sub, C.CaseSensitive), QString::fromUtf8(C.Left)) << C.S << " by " << C.Sub;
        EXPECT_EQ(TrimRight(S, Sub, C.CaseSensitive), QString::fromUtf8(C.Right)) << C.S << " by " << C.Sub;
        EXPECT_EQ(TrimAll(S, Sub, C.CaseSensitive), QString::fromUtf8(C.All)) << C.S << " by " << C.Sub;
    }
    // Upper-case forms of other lengths ("ß" is "SS") still compare by the
    // characters of the text.
    EXPECT_EQ(Trim(QStringLiteral("ßaß"), QStringLiteral("ß"), false), "a");
    // Both ß are removed without case, and x, y and z are left alone.
    EXPECT_EQ(TrimAll(QStringLiteral("xßyßz"), QStringLiteral("ß"), false), "xyz");
    // Without case, both Ä and ä go and "bB" is left.
    EXPECT_EQ(TrimAll(QStringLiteral("ÄbäB"), QStringLiteral("ä"), false), "bB");
}

// The rows show a left-to-right pass that never searches inserted text again. "a" becoming "aa"
// ends, and "abXab" with "ab" replaced by "abab" gives "ababXabab".
TEST(Strings, ReplaceAll) {
    const struct {
        const char* S;
        const char* Old;
        const char* New;
        bool CaseSensitive;
        const char* Result;
    } Cases[] = {
        {"a\r\nb", "\r", " ", true, "a \nb"},  // the line feed stays
        {"SELECT *\r\nFROM t\r\n", "\r\n", " ", true, "SELECT * FROM t "},
        {"aXbxc", "x", "-", false, "a-b-c"},
        {"aXbxc", "x", "-", true, "aXb-c"},
        {"a", "a", "aa", true, "aa"},      // ends although New holds Old
        {"a", "a", "ba", true, "ba"},
        {"abXab", "ab", "abab", true, "ababXabab"},
        {"abc", "", "x", true, "abc"},    // an empty Old replaces nothing
        {"abc", "d", "x", true, "abc"},
        {"aaa", "a", "", true, ""},
        {"", "a", "b", true, ""},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(ReplaceAll(QString::fromUtf8(C.S), QString::fromUtf8(C.Old), QString::fromUtf8(C.New),
                             C.CaseSensitive),
                  QString::fromUtf8(C.Result))
            << C.S;
    // Only the ß is replaced; the "SS" in STRASSE does not count as a match for it.
    EXPECT_EQ(ReplaceAll(QStringLiteral("Straße STRASSE"), QStringLiteral("ß"), QStringLiteral("ss"), false),
              "Strasse STRASSE");
}

// Counts are clamped to the string: one past the length gives the whole text, and zero or a
// negative count gives "".
TEST(Strings, LeftAndRight) {
    EXPECT_EQ(Left(QStringLiteral("abc"), 2), "ab");
    EXPECT_EQ(Left(QStringLiteral("abc"), 5), "abc");
    EXPECT_EQ(Left(QStringLiteral("abc"), 0), "");
    EXPECT_EQ(Left(QStringLiteral("abc"), -1), "");
    EXPECT_EQ(Right(QStringLiteral("abcdef"), 2), "ef");
    EXPECT_EQ(Right(QStringLiteral("ab"), 5), "ab");
    EXPECT_EQ(Right(QStringLiteral("ab"), 0), "");
    EXPECT_EQ(Right(QStringLiteral("ab"), -3), "");
}

}  // namespace
