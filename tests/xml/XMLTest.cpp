/*
 * Tests the XML reader end to end. Each parse case loads a source string into a TXML, flattens the
 * tree with Dump into one line, and compares that line and the error list with the expected ones.
 * The root has an empty name, so a document's dump starts with "(", and an empty document dumps as
 * "". Other tests cover case-insensitive lookups and their null-tolerant static helpers,
 * reloading, the nesting limit, random input and the DecodeEntities table.
 */
#include "xml/XML.h"
#include "xml/XMLEntities.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace qmo;

namespace {

// Maps each wchar_t to exactly one char and turns anything outside ASCII into '?', so expected
// strings stay plain ASCII.
std::string Narrow(const std::wstring& w) {
    std::string s;
    for (wchar_t c : w) s.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return s;
}

// name[attr=value ...]'text'C(children...): the whole tree on one line.
std::string Dump(const TXMLTag& tag) {
    // Attribute and tag names are wide and get narrowed, while attribute values and text are
    // appended as they are.
    std::string out = Narrow(tag.Name());
    if (tag.AttribCount() > 0) {
        out += '[';
        for (int i = 0; i < tag.AttribCount(); ++i) {
            if (i) out += ' ';
            out += Narrow(tag.Attrib(i).Name) + '=' + tag.Attrib(i).Value;
        }
        out += ']';
    }
    if (!tag.Text().empty()) out += "'" + tag.Text() + "'";
    // Marks a tag whose text came from a CDATA section, for example "(a' <b>&amp;</b> 'C)", where
    // the markup inside stays undecoded.
    if (tag.IsCData()) out += 'C';
    if (tag.TagCount() > 0) {
        out += '(';
        for (int i = 0; i < tag.TagCount(); ++i) {
            if (i) out += ',';
            out += Dump(*tag.Tag(i));
        }
        out += ')';
    }
    return out;
}

// The name becomes the test-name suffix through the instantiation lambda, so each must be unique
// and usable as a gtest name.
struct TParseCase {
    const char* name;
    std::string source;
    std::string tree; // Dump of the root
    // Compared as a whole vector with Errors(), so order and exact wording both matter.
    std::vector<std::wstring> errors;
};

class XMLParse : public ::testing::TestWithParam<TParseCase> {};

TEST_P(XMLParse, GivesTreeAndErrors) {
    const TParseCase& c = GetParam();
    TXML xml;
    // The return value is not checked; results are read back through Root() and Errors().
    xml.LoadFromString(c.source);
    EXPECT_EQ(c.tree, Dump(xml.Root()));
    EXPECT_EQ(c.errors, xml.Errors());
}

// Each expected tree is traced through Dump; for example, "<a>one<b/>two</a>" keeps only the text
// before the child, giving "(a'one'(b))".
const TParseCase kParseCases[] = {
    {"Empty", "", "", {}},
    {"NestedWithAttribute", "<a><b x=\"1\">t</b></a>", "(a(b[x=1]'t'))", {}},
    {"UpperCaseClosedLowerCase", "<A>v</a><B/>", "(A'v',B)", {L"Invalid End Tag \"a\" shoud be \"A\""}},
    {"TextTrimmedAndDecoded", "<a> \r\n x &amp; y \t</a>", "(a'x & y')", {}},
    {"CData", "<a><![CDATA[ <b>&amp;</b> ]]></a>", "(a' <b>&amp;</b> 'C)", {}},
    {"TextAfterChildDropped", "<a>one<b/>two</a>", "(a'one'(b))", {}},
    {"SingleQuotesEndTheEnclosingElement", "<r><a x='1'><b/></a><c/></r>", "(r(a))", {}},
    {"Declarations",
     "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\r\n<!DOCTYPE reply>\r\n"
     "<reply code=\"0\"><update version=\"2.0\" url=\"http://h/p?a=1&amp;b=2\"/></reply>",
     "(xml[version=1.0 encoding=windows-1252],DOCTYPE,reply[code=0](update[version=2.0 url=http://h/p?a=1&b=2]))",
     {}},
    {"CommentLeftOutOfText", "<a><!-- c <b/> --> t <c/></a>", "(a't'(c))", {}},
    {"Entities", "<a>&lt;&#65;&#x41;&NbSp;&#1000;&bogus;&amp</a>", "(a'<AA &#1000;&bogus;&amp')", {}},
    {"EntitiesAtEndOfValue", "<a b=\"&amp\" c=\"x&gt;\">t&#x41;</a>", "(a[b=&amp c=x>]'tA')", {}},
    {"Siblings", "<a><b/><c>1</c></a><d/>", "(a(b,c'1'),d)", {}},
    {"NameEndsAtLineBreak", "<a\r\nx=\"1\"/>", "(a[x=1])", {}},
    {"AttributeNameDecodedAndSpaced", "<a n&amp;m =\"v\">", "(a[n&m=v])", {}},
    {"StrayEndTagEndsDocument", "</x><a/>", "", {L"Invalid End Tag \"x\" shoud be \"\""}},
    {"MismatchClosesInnermostOnly",
     "<a><b></a></b>",
     "(a(b))",
     {L"Invalid End Tag \"a\" shoud be \"b\"", L"Invalid End Tag \"b\" shoud be \"a\""}},
    // Hostile or cut-off input: the reader keeps what it has read and stops.
    {"LoneAngle", "<", "", {}},
    {"TextThenLoneAngle", "x<", "'x'", {}},
    {"UnterminatedAttribute", "<a x=\"1><b/></a>", "(a)", {}},
    {"UnterminatedTag", "<a><b x=\"1\"", "(a(b[x=1]))", {}},
    {"UnterminatedName", "<a><bcd", "(a)", {}},
    {"UnterminatedEndTag", "<a>x</a", "(a'x')", {}},
    {"UnterminatedComment", "<a><!-- x <b/>", "(a)", {}},
    {"UnterminatedCData", "<a><![CDATA[ x", "(a)", {}},
    {"TextWithoutEnd", "<a>text", "(a)", {}},
};

// The lambda names each instance after its case, so a failure reads like Cases/XMLParse.Entities.
INSTANTIATE_TEST_SUITE_P(Cases, XMLParse, ::testing::ValuesIn(kParseCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(XML, LookupsIgnoreCaseAndToleratePointlessQuestions) {
    TXML xml;
    xml.LoadFromString("<Reply><Item Name=\"one\"/><item name=\"two\">t</item></Reply>");
    TXMLTag* reply = xml.Root().TagByName(L"reply");
    ASSERT_NE(nullptr, reply);
    EXPECT_EQ(reply, xml.Root().TagByName(L"REPLY"));
    TXMLTag* item = reply->TagByName(L"ITEM");
    ASSERT_NE(nullptr, item);
    // TagByName returns the first match, so "item" also finds the element written "Item".
    EXPECT_EQ(item, reply->TagByName(L"item")); // always the first match
    EXPECT_EQ("one", item->AttribValue(L"name"));
    EXPECT_EQ(0, item->AttribIDByName(L"NAME"));
    EXPECT_EQ(-1, item->AttribIDByName(L"other"));
    EXPECT_EQ("", item->AttribValue(L"other"));
    EXPECT_EQ(reply, item->Parent());
    EXPECT_EQ("t", reply->Tag(1)->Text());
    // An out-of-range index on either side gives nullptr rather than failing.
    EXPECT_EQ(nullptr, reply->Tag(2));
    EXPECT_EQ(nullptr, reply->Tag(-1));

    // The static *Of helpers accept null and give an empty string or nullptr, so chained lookups
    // on missing tags need no checks in between.
    const TXMLTag* missing = reply->TagByName(L"none");
    EXPECT_EQ(nullptr, missing);
    EXPECT_EQ("", TXMLTag::TextOf(missing));
    EXPECT_EQ("", TXMLTag::AttribValueOf(missing, L"name"));
    EXPECT_EQ(nullptr, TXMLTag::TagByNameOf(missing, L"item"));
    EXPECT_EQ("t", TXMLTag::TextOf(reply->Tag(1)));
}

TEST(XML, CaseSensitiveDocumentLooksUpExactly) {
    // Passing true makes both tag and attribute name lookups exact, so "a" and "X" miss.
    TXML xml(true);
    xml.LoadFromString("<A x=\"1\"/>");
    EXPECT_EQ(nullptr, xml.Root().TagByName(L"a"));
    ASSERT_NE(nullptr, xml.Root().TagByName(L"A"));
    EXPECT_EQ("", xml.Root().TagByName(L"A")->AttribValue(L"X"));
}

TEST(XML, LoadReplacesThePreviousDocument) {
    TXML xml;
    // The mismatched end tag leaves one error; the next load must clear it and the old tree, and
    // Source reports only the latest input.
    xml.LoadFromString("<a></b>");
    ASSERT_EQ(1u, xml.Errors().size());
    xml.LoadFromString("<c/>");
    EXPECT_EQ("(c)", Dump(xml.Root()));
    EXPECT_TRUE(xml.Errors().empty());
    EXPECT_EQ("<c/>", xml.Source());
}

// A reply nested far deeper than any real one ends with an error line instead of running the
// reading thread out of stack.
TEST(XML, DeepNestingStopsWithAnErrorLine) {
    // 100000 opening tags go far past MaxDepth; the reader keeps MaxDepth + 1 nested tags below
    // the root and reports one error.
    std::string deep;
    for (int i = 0; i < 100000; ++i) deep += "<a>";
    TXML xml;
    xml.LoadFromString(deep);
    ASSERT_EQ(1u, xml.Errors().size());
    EXPECT_EQ(L"Parser: Nesting Too Deep", xml.Errors()[0]);
    int depth = 0;
    for (const TXMLTag* t = xml.Root().Tag(0); t; t = t->Tag(0)) ++depth;
    EXPECT_EQ(TXML::MaxDepth + 1, depth);

    std::string fine;
    // Exactly MaxDepth unclosed tags stay within the limit and give no error at all.
    for (int i = 0; i < TXML::MaxDepth; ++i) fine += "<a>";
    xml.LoadFromString(fine);
    EXPECT_TRUE(xml.Errors().empty());
}

TEST(XML, RandomMarkupNeverBreaksTheReader) {
    // The characters are chosen to form tag starts, quotes, entity references, comment and CDATA
    // openers, and line breaks.
    static const char kAlphabet[] = "<>/!?=\"' \r\n\tab&;#x[]-CDAT1";
    std::mt19937 rng(20240611);
    // The upper bound sizeof - 2 excludes the string literal's terminating NUL.
    std::uniform_int_distribution<size_t> pick(0, sizeof(kAlphabet) - 2);
    std::uniform_int_distribution<int> length(0, 200);
    for (int round = 0; round < 20000; ++round) {
        std::string doc;
        for (int n = length(rng); n > 0; --n) doc.push_back(kAlphabet[pick(rng)]);
        TXML xml;
        xml.LoadFromString(doc);
        // The read position may end at most one past the input's end.
        EXPECT_LE(xml.Position(), static_cast<int>(doc.size()) + 1);
        // No input may end with this error line; the failing document is streamed with the message
        // for reproduction.
        for (const auto& e : xml.Errors()) EXPECT_NE(L"Parser: Unknown Exception", e) << doc;
    }
}

struct TEntityCase {
    const char* in;
    const char* out;
};

TEST(DecodeEntities, Table) {
    const TEntityCase cases[] = {
        {"a &lt;b&GT; &Amp; &apos;&quot;", "a <b> & '\""},
        {"&#65;&#x41;&#X41;&#097;", "AAAa"},
        {"&nbsp;|&bogus;|&#1000;|&#x410;", " |&bogus;|&#1000;|&#x410;"},
        {"&#;&;&#x;&#zz;", "    "},
        {"& b; c", "  c"}, // a ";" within reach closes a reference even so
        {"&", "&"},
        {"x&", "x&"},
        {"&amp", "&amp"},
        {"&amp;", "&"},
        {"&&amp;", " "}, // the first "&" reaches the ";"
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.out, DecodeEntities(c.in)) << c.in;
    }
    // Low 8 bits of the number; without ";" a reference is copied as it stands.
    EXPECT_EQ(std::string("\0&#x1FF", 7), DecodeEntities("&#256;&#x1FF"));
}

} // namespace
