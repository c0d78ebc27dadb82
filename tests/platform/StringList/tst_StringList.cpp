// Tests of TStringList (and the TStrings conveniences it inherits): index
// errors, case-insensitive search, sorting and duplicates, text forms,
// name=value lines and change events.
#include "Classes.h"

#include <gtest/gtest.h>

#include <ostream>

// Lets googletest print a QString in a failed expectation as quoted text.
inline void PrintTo(const QString& S, std::ostream* Os) { *Os << '"' << S.toStdString() << '"'; }

namespace {

// Each test starts from a new, empty list in L.
struct StringListTest : ::testing::Test {
    TOwnedPtr<TStringList> L{new TStringList};
    // Adds the strings in order through Add, so on a sorted list their positions follow the sort
    // order rather than the argument order.
    void Fill(const QStringList& Strings) {
        for (const QString& S : Strings)
            L->Add(S);
    }
};

// Passes only when Call raises EListError with exactly Message. Returning normally is a failure.
// Any other exception type is not caught and leaves the test.
void ExpectListError(const std::function<void()>& Call, const QString& Message) {
    try {
        Call();
        ADD_FAILURE() << "no error for: " << qPrintable(Message);
    } catch (const EListError& E) {
        EXPECT_EQ(E.Message(), Message);
    }
}

TEST_F(StringListTest, BadIndexesRaiseListIndexErrors) {
    Fill({"a", "b", "c"});
    struct Case {
        std::function<void()> Call;
        int Index;
    };
    // Each call is paired with the index that its message must name. For Exchange(0, 3) and
    // Move(0, 3) that is the second, out-of-range index.
    const Case Cases[] = {
        {[&] { L->Strings(5); }, 5},          {[&] { L->Get(-1); }, -1},
        {[&] { L->Put(3, "x"); }, 3},         {[&] { L->Delete(3); }, 3},
        {[&] { L->Insert(4, "x"); }, 4},      {[&] { L->Objects(7); }, 7},
        {[&] { L->PutObject(3, nullptr); }, 3}, {[&] { L->Exchange(0, 3); }, 3},
        {[&] { L->Move(0, 3); }, 3},          {[&] { L->Names(3); }, 3},
    };
    for (const Case& C : Cases)
        ExpectListError(C.Call, QStringLiteral("List index out of bounds (%1)").arg(C.Index));
    // None of the failing calls changed the contents.
    EXPECT_EQ(L->ToStringList(), QStringList({"a", "b", "c"}));
}

TEST_F(StringListTest, UnsortedKeepsOrderAndDuplicates) {
    // On an unsorted list, Add appends and returns the new index: 0, then 1, then 2 for the
    // duplicate "b".
    EXPECT_EQ(L->Add("b"), 0);
    EXPECT_EQ(L->Add("a"), 1);
    EXPECT_EQ(L->Add("b"), 2);
    L->Insert(0, "z");
    // Inserting at Count (4 here) appends. Put and Delete at Count are out of bounds.
    L->Insert(4, "end");
    EXPECT_EQ(L->ToStringList(), QStringList({"z", "b", "a", "b", "end"}));
    L->Put(1, "B2");
    L->Delete(0);
    EXPECT_EQ(L->ToStringList(), QStringList({"B2", "a", "b", "end"}));
    L->Clear();
    EXPECT_EQ(L->Count(), 0);
}

TEST_F(StringListTest, IndexOfIgnoresCaseUnlessCaseSensitive) {
    Fill({"Alpha", "beta", "ALPHA"});
    // The search is case-insensitive by default and returns the first match, so "alpha" finds
    // "Alpha" at 0, not "ALPHA" at 2.
    EXPECT_EQ(L->IndexOf("alpha"), 0);
    EXPECT_EQ(L->IndexOf("BETA"), 1);
    EXPECT_EQ(L->IndexOf("gamma"), -1);
    L->SetCaseSensitive(true);
    EXPECT_EQ(L->IndexOf("alpha"), -1);
    EXPECT_EQ(L->IndexOf("ALPHA"), 2);
}

TEST_F(StringListTest, SortedListKeepsOrderAndHandlesDuplicates) {
    Fill({"pear", "Apple", "fig"});
    // Turning sorting on sorts the existing strings at once, ignoring case.
    L->SetSorted(true);
    EXPECT_EQ(L->ToStringList(), QStringList({"Apple", "fig", "pear"}));
    // Add on a sorted list returns where the string went: "banana" falls between "Apple" and "fig"
    // (1). "zucchini" goes after "pear" in Apple, banana, fig, pear (4).
    EXPECT_EQ(L->Add("banana"), 1);
    EXPECT_EQ(L->Add("zucchini"), 4);

    // dupIgnore (the default): the existing index, nothing added.
    EXPECT_EQ(L->Add("FIG"), 2);
    // The ignored duplicate left the count at five.
    EXPECT_EQ(L->Count(), 5);
    // dupError.
    L->SetDuplicates(dupError);
    // "Pear" equals "pear" when case is ignored, so dupError raises and the list is unchanged.
    ExpectListError([&] { L->Add("Pear"); }, QStringLiteral("String list does not allow duplicates"));
    EXPECT_EQ(L->Count(), 5);
    // dupAccept.
    L->SetDuplicates(dupAccept);
    // dupAccept places the second "fig" next to the first.
    L->Add("fig");
    EXPECT_EQ(L->ToStringList(), QStringList({"Apple", "banana", "fig", "fig", "pear", "zucchini"}));

    int Index = -1;
    // Find is case-insensitive here. When it fails it still sets Index: "grape" sorts between
    // "fig" (3) and "pear", so 4.
    EXPECT_TRUE(L->Find("FIG", Index));
    EXPECT_EQ(Index, 2);  // the first of equal strings
    EXPECT_FALSE(L->Find("grape", Index));
    EXPECT_EQ(Index, 4);  // where it would go
    EXPECT_EQ(L->IndexOf("PEAR"), 4);
    EXPECT_EQ(L->IndexOf("grape"), -1);

    // On a sorted list, every operation that chooses a string's position raises, CustomSort
    // included.
    for (const auto& Call : std::initializer_list<std::function<void()>>{
             [&] { L->Insert(0, "a"); }, [&] { L->Put(0, "a"); }, [&] { L->Move(0, 1); },
             [&] { L->Exchange(0, 1); },
             [&] { L->CustomSort([](TStringList*, int, int) { return 0; }); }})
        ExpectListError(Call, QStringLiteral("Operation not allowed on sorted list"));

    // Case-sensitive order puts upper case first; the list is re-sorted.
    L->SetDuplicates(dupIgnore);
    // Ignoring case, "Zed" goes after "pear" and before "zucchini", at 5.
    EXPECT_EQ(L->Add("Zed"), 5);
    // Switching to case-sensitive re-sorts by code point, so "Apple" and "Zed" move ahead of all
    // lower-case strings.
    L->SetCaseSensitive(true);
    EXPECT_EQ(L->ToStringList(), QStringList({"Apple", "Zed", "banana", "fig", "fig", "pear", "zucchini"}));
    // "apple" goes between "Zed" and "banana".
    EXPECT_EQ(L->Add("apple"), 2);  // no longer a duplicate of "Apple"
    EXPECT_EQ(L->IndexOf("APPLE"), -1);
}

TEST_F(StringListTest, SortAndCustomSortOfAnUnsortedList) {
    Fill({"ccc", "a", "BB", "b"});
    // Sort orders ignoring case, with "b" before "BB" as the shorter of two equal prefixes. The
    // list does not become sorted, so later Adds still append.
    L->Sort();
    EXPECT_EQ(L->ToStringList(), QStringList({"a", "b", "BB", "ccc"}));
    EXPECT_FALSE(L->Sorted());
    // The comparer returns a negative value when A belongs first. Length(B) minus length(A) puts
    // longer strings first. "a" and "b" compare equal and keep their order from the previous sort.
    L->CustomSort([](TStringList* List, int A, int B) {
        return int(List->Get(B).size()) - int(List->Get(A).size());  // longest first, stable
    });
    EXPECT_EQ(L->ToStringList(), QStringList({"ccc", "BB", "a", "b"}));
}

TEST_F(StringListTest, TextSplitsAnyLineBreakAndEndsEveryLine) {
    struct Case {
        const char* Input;
        QStringList Lines;
    };
    // Each of "\r", "\n" and "\r\n" ends one line. A final break adds no empty line, so "" gives
    // no lines and "\n" gives one empty line.
    const Case Cases[] = {
        {"", {}},
        {"one", {"one"}},
        {"one\n", {"one"}},
        {"one\r\ntwo\r\n", {"one", "two"}},
        {"a\rb\nc\r\nd", {"a", "b", "c", "d"}},
        {"a\n\nb", {"a", "", "b"}},
        {"\n", {""}},
    };
    for (const Case& C : Cases) {
        L->SetText(QString::fromLatin1(C.Input));
        EXPECT_EQ(L->ToStringList(), C.Lines) << C.Input;
    }
    // Text writes "\n" after every line, including the last, whatever breaks were read.
    L->SetText("x\r\ny");
    EXPECT_EQ(L->Text(), QStringLiteral("x\ny\n"));
    L->Clear();
    EXPECT_EQ(L->Text(), QString());
}

TEST_F(StringListTest, CommaTextQuotesWhatNeedsIt) {
    struct Case {
        QStringList Strings;
        const char* Text;
    };
    // Strings with a blank, a comma or a quote are quoted, with inner quotes doubled. A lone empty
    // string is written as "" so that it reads back as one string, while empty strings among
    // others write nothing between commas.
    const Case Cases[] = {
        {{}, ""},
        {{""}, "\"\""},
        {{"a", "b"}, "a,b"},
        {{"a b", "c,d", "say \"hi\""}, "\"a b\",\"c,d\",\"say \"\"hi\"\"\""},
        {{"a", "", "b", ""}, "a,,b,"},
    };
    for (const Case& C : Cases) {
        L->Clear();
        L->AddStrings(C.Strings);
        EXPECT_EQ(L->CommaText(), QString::fromLatin1(C.Text));
        // Reading the produced text back must give the original strings.
        L->SetCommaText(QString::fromLatin1(C.Text));
        EXPECT_EQ(L->ToStringList(), C.Strings) << C.Text;
    }
    // Blanks separate unquoted strings; blanks around delimiters are skipped.
    L->SetCommaText("  one two , \"three four\" ,five");
    // The unquoted "one two" splits at the blank into two strings.
    EXPECT_EQ(L->ToStringList(), QStringList({"one", "two", "three four", "five"}));
    // Other delimiters.
    L->SetDelimiter(';');
    L->SetQuoteChar('\'');
    L->SetDelimitedText("a;'b;c';'it''s'");
    EXPECT_EQ(L->ToStringList(), QStringList({"a", "b;c", "it's"}));
    EXPECT_EQ(L->DelimitedText(), QStringLiteral("a;'b;c';'it''s'"));
    // CommaText keeps the comma and double quote, so "b;c" and "it's" need no quoting there.
    EXPECT_EQ(L->CommaText(), QStringLiteral("a,b;c,it's"));
}

TEST_F(StringListTest, NamesAndValues) {
    // A name is the text before '='. "plain" has no '=' and so has an empty name.
    Fill({"Host=db1", "port=5432", "plain", "Empty="});
    EXPECT_EQ(L->Names(0), QStringLiteral("Host"));
    EXPECT_EQ(L->Names(2), QString());
    EXPECT_EQ(L->ValueFromIndex(1), QStringLiteral("5432"));
    // Name lookups ignore case.
    EXPECT_EQ(L->Values("HOST"), QStringLiteral("db1"));
    EXPECT_EQ(L->Values("plain"), QString());
    EXPECT_EQ(L->IndexOfName("empty"), 3);

    // Setting an existing name rewrites the line with the given spelling ("port=5432" becomes
    // "PORT=6000"). A new name is appended. An empty value removes the line ("Host=db1").
    L->SetValue("PORT", "6000");
    L->SetValue("user", "ann");
    L->SetValue("host", "");
    EXPECT_EQ(L->ToStringList(), QStringList({"PORT=6000", "plain", "Empty=", "user=ann"}));
}

TEST_F(StringListTest, ObjectsTravelWithTheirStrings) {
    TOwnedPtr<TStringList> A(new TStringList), B(new TStringList);
    L->AddObject("a", A.get());
    L->Add("none");
    // The list is now b (B), a (A), none (null).
    L->InsertObject(0, "b", B.get());
    EXPECT_EQ(L->Objects(0), B.get());
    EXPECT_EQ(L->Objects(2), nullptr);
    EXPECT_EQ(L->IndexOfObject(A.get()), 1);
    // Exchange swaps the objects along with the strings.
    L->Exchange(0, 1);
    EXPECT_EQ(L->Objects(0), A.get());
    // After the exchange the order is a, b, none. Moving "a" to the end takes its object with it.
    L->Move(0, 2);
    EXPECT_EQ(L->ToStringList(), QStringList({"b", "none", "a"}));
    EXPECT_EQ(L->Objects(2), A.get());
    L->Put(2, "a2");  // keeps the object
    EXPECT_EQ(L->Objects(2), A.get());

    TOwnedPtr<TStringList> Copy(new TStringList);
    Copy->Add("old");
    // Assign drops "old" and copies the strings and the object pointers, as Objects(2) shows.
    Copy->Assign(L.get());
    EXPECT_TRUE(Copy->Equals(L.get()));
    EXPECT_EQ(Copy->Objects(2), A.get());
    // AddStrings appends to the existing three strings, giving six, so the lists no longer match.
    Copy->AddStrings(L.get());
    EXPECT_EQ(Copy->Count(), 6);
    EXPECT_FALSE(Copy->Equals(L.get()));
}

TEST_F(StringListTest, ChangeEventsFireOutsideUpdatesOnly) {
    QStringList Log;
    L->SetOnChanging(TNotifyEvent([&](TObject* Sender) {
        EXPECT_EQ(Sender, L.get());
        Log << QStringLiteral("changing %1").arg(L->Count());
    }));
    L->SetOnChange(TNotifyEvent([&](TObject*) { Log << QStringLiteral("changed %1").arg(L->Count()); }));

    L->Add("a");
    L->Delete(0);
    // Each change fires OnChanging with the count before it and OnChange with the count after it.
    EXPECT_EQ(Log, QStringList({"changing 0", "changed 1", "changing 1", "changed 0"}));

    Log.clear();
    // Updates nest. OnChanging fires once at count 0. The inner EndUpdate fires nothing, and
    // OnChange waits for the outermost EndUpdate.
    L->BeginUpdate();
    L->BeginUpdate();
    L->Add("x");
    L->Add("y");
    L->EndUpdate();
    L->Add("z");
    EXPECT_EQ(Log, QStringList({"changing 0"}));
    L->EndUpdate();
    // The outermost EndUpdate reports the final count of three.
    EXPECT_EQ(Log, QStringList({"changing 0", "changed 3"}));

    Log.clear();
    L->SetText("1\n2");  // one update around the whole replacement
    // Old count 3, new count 2, with nothing in between.
    EXPECT_EQ(Log, QStringList({"changing 3", "changed 2"}));
    Log.clear();
    L->Clear();
    L->Clear();  // already empty: no change
    // Only the first Clear is logged.
    EXPECT_EQ(Log, QStringList({"changing 2", "changed 0"}));
}

}  // namespace
