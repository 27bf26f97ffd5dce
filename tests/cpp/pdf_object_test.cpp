#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "pdf/error.hpp"
#include "pdf/object.hpp"
#include "pdf/parser.hpp"

namespace corvane::pdf {
namespace {

PdfObject parse(std::string_view text, bool strict = true) {
  ObjectParser parser(text, 0, strict);
  return parser.parse_object();
}

struct TokenCase {
  const char* text;
  PdfObject expected;
};

TEST(PdfObjectSyntax, ParsesTrickyTokens) {
  const TokenCase cases[] = {
      {"0", PdfObject(std::int64_t{0})},
      {"+17", PdfObject(std::int64_t{17})},
      {"-98", PdfObject(std::int64_t{-98})},
      {"9223372036854775807", PdfObject(std::int64_t{9223372036854775807})},
      {"-9223372036854775808", PdfObject(std::numeric_limits<std::int64_t>::min())},
      // Beyond 64 bits an integer saturates and stays an integer.
      {"9223372036854775808", PdfObject(std::numeric_limits<std::int64_t>::max())},
      {"99999999999999999999", PdfObject(std::numeric_limits<std::int64_t>::max())},
      {"-99999999999999999999", PdfObject(std::numeric_limits<std::int64_t>::min())},
      {"34.5", PdfObject(34.5f)},
      {"-.002", PdfObject(-0.002f)},
      {"4.", PdfObject(4.0f)},
      {"+.5", PdfObject(0.5f)},
      {"/Name1", PdfObject(PdfName{"Name1"})},
      {"/A#20B", PdfObject(PdfName{"A B"})},
      {"/Lime#2", PdfObject(PdfName{"Lime#2"})},
      {"/", PdfObject(PdfName{""})},
      {"(a(b)c)", PdfObject(PdfString{"a(b)c", false})},
      {"(\\101\\53\\0053x)", PdfObject(PdfString{"A+\0053x", false})},
      {"(line\\\ncontinued)", PdfObject(PdfString{"linecontinued", false})},
      {"(cr\r\nlf\rend)", PdfObject(PdfString{"cr\nlf\nend", false})},
      {"(\\n\\r\\t\\b\\f\\(\\)\\\\\\q)", PdfObject(PdfString{"\n\r\t\b\f()\\q", false})},
      {"<48 65 6C6c 6F>", PdfObject(PdfString{"Hello", true})},
      {"<901FA>", PdfObject(PdfString{"\x90\x1f\xa0", true})},
      {"<>", PdfObject(PdfString{"", true})},
      {"true", PdfObject(true)},
      {"false", PdfObject(false)},
      {"null", PdfObject()},
      {"12 0 R", PdfObject(PdfObjectId{12, 0})},
      {"[1 2 R 3]", PdfObject(PdfArray{PdfObject(PdfObjectId{1, 2}), PdfObject(std::int64_t{3})})},
      {"[4 5 6 R]", PdfObject(PdfArray{PdfObject(std::int64_t{4}), PdfObject(PdfObjectId{5, 6})})},
      {"[/a%comment\n/b]", PdfObject(PdfArray{PdfObject(PdfName{"a"}), PdfObject(PdfName{"b"})})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse(c.text), c.expected);
  }
}

// Each kind answers through its own accessor only; scalars of any integer width that
// fits take the Integer kind, and conversions that would narrow do not compile.
TEST(PdfObjectValue, EachKindAnswersThroughItsOwnAccessor) {
  static_assert(!std::is_constructible_v<PdfObject, double>);
  static_assert(!std::is_constructible_v<PdfObject, const char*>);
  static_assert(!std::is_constructible_v<PdfObject, std::uint64_t>);
  const PdfObject objects[] = {
      PdfObject(),
      PdfObject(true),
      PdfObject(7),
      PdfObject(2.5f),
      PdfObject(PdfName{"N"}),
      PdfObject(PdfString{"s", true}),
      PdfObject(PdfArray{PdfObject(1)}),
      PdfObject(PdfDictionary::from_entries({{"K", PdfObject(1)}})),
      PdfObject(PdfStream(PdfDictionary(), "data", 3)),
      PdfObject(PdfObjectId{4, 1}),
  };
  for (std::size_t i = 0; i < std::size(objects); ++i) {
    const PdfObject& o = objects[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(static_cast<std::size_t>(o.kind()), i);
    EXPECT_EQ(o.is_null(), i == 0);
    EXPECT_EQ(o.boolean() != nullptr, i == 1);
    EXPECT_EQ(o.integer() != nullptr, i == 2);
    EXPECT_EQ(o.real() != nullptr, i == 3);
    EXPECT_EQ(o.name() != nullptr, i == 4);
    EXPECT_EQ(o.string() != nullptr, i == 5);
    EXPECT_EQ(o.array() != nullptr, i == 6);
    EXPECT_EQ(o.dictionary() != nullptr, i == 7);
    EXPECT_EQ(o.stream() != nullptr, i == 8);
    EXPECT_EQ(o.reference() != nullptr, i == 9);
    for (std::size_t j = 0; j < std::size(objects); ++j) EXPECT_EQ(o == objects[j], i == j) << j;
  }
  EXPECT_EQ(*objects[2].integer(), 7);
  EXPECT_EQ(*PdfObject(std::uint32_t{4000000000}).integer(), 4000000000);
  EXPECT_EQ(objects[5].string()->bytes, "s");
  EXPECT_TRUE(objects[5].string()->hex);
  EXPECT_EQ(objects[8].stream()->raw_data(), "data");
  EXPECT_EQ(*objects[9].reference(), (PdfObjectId{4, 1}));
}

TEST(PdfObjectValue, CopiesAreDeepAndMovesKeepPointersValid) {
  PdfObject original = parse("<< /A [1 /B (c)] /D << /E 2 >> >>");
  PdfObject copy = original;
  EXPECT_EQ(copy, original);
  copy.dictionary()->set("F", PdfObject(3));
  (*copy.dictionary()->get("A")->array())[0] = PdfObject(9);
  EXPECT_FALSE(original.dictionary()->contains("F"));
  EXPECT_EQ(*(*original.dictionary()->get("A")->array())[0].integer(), 1);

  // What an accessor points to is owned through the object, not stored in it: moving
  // the object leaves the pointer valid and the source null.
  const PdfDictionary* inner = original.dictionary();
  PdfObject moved = std::move(original);
  EXPECT_TRUE(original.is_null());  // NOLINT(bugprone-use-after-move)
  EXPECT_EQ(moved.dictionary(), inner);
  std::vector<PdfObject> grown;
  grown.push_back(parse("/Name"));
  const PdfName* name = grown[0].name();
  for (int i = 0; i < 100; ++i) grown.push_back(PdfObject(i));
  EXPECT_EQ(grown[0].name(), name);
  EXPECT_EQ(name->bytes, "Name");

  // A common name is one copy that every object holding it shares; any other name is
  // the object's own.
  const PdfObject page = parse("/Page");
  EXPECT_EQ(PdfObject(page).name(), page.name());
  EXPECT_EQ(parse("/Page").name(), page.name());
  EXPECT_NE(PdfObject(grown[0]).name(), name);
  // Changed in place, a common name becomes the object's own first.
  PdfObject renamed = page;
  renamed.own_name()->bytes = "Pages";
  EXPECT_EQ(page.name()->bytes, "Page");
  EXPECT_EQ(parse("/Page").name(), page.name());
}

// An object's array or dictionary is made together with its elements; growing, shrinking,
// refilling, copying or moving it out reads back the values it should, and a container
// nested in it stays where it is while the outer one changes.
TEST(PdfObjectValue, ContainersMadeWithTheirElementsBehaveAsValues) {
  PdfObject outer = parse("<< /A [1 (two) /three] /D << /E 5 >> /G 7 >>");
  PdfDictionary& dictionary = *outer.dictionary();
  PdfArray& array = *dictionary.get("A")->array();
  const PdfDictionary* nested = dictionary.get("D")->dictionary();
  EXPECT_EQ(array.capacity(), 3u);

  array.push_back(PdfObject(4));
  dictionary.set("H", PdfObject(8));
  for (int i = 0; i < 12; ++i) dictionary.set("K" + std::to_string(i), PdfObject(i));
  EXPECT_EQ(dictionary.get("D")->dictionary(), nested);
  EXPECT_EQ(*dictionary.get("K11")->integer(), 11);  // past the linear scan: indexed
  EXPECT_EQ(*dictionary.get("A"), parse("[1 (two) /three 4]"));
  EXPECT_TRUE(dictionary.erase("G"));
  EXPECT_FALSE(dictionary.contains("G"));
  EXPECT_EQ(dictionary.entries()[2].key, "H");
  EXPECT_EQ(*nested->get("E")->integer(), 5);

  PdfObject small = parse("<< /P 1 /Q 2 >>");
  EXPECT_TRUE(small.dictionary()->erase("P"));
  EXPECT_EQ(small, parse("<< /Q 2 >>"));

  // Refilled by a reader, each gives back what it held.
  PdfObject refilled = parse("[1 2]");
  std::vector<PdfObject> items{PdfObject(3)};
  refilled.array()->swap_items(items);
  EXPECT_EQ(refilled, parse("[3]"));
  EXPECT_EQ(items, (std::vector<PdfObject>{PdfObject(1), PdfObject(2)}));
  PdfObject entries_refilled = parse("<< /R 1 >>");
  std::vector<DictionaryEntry> entries;
  entries.push_back(DictionaryEntry{"S", PdfObject(2)});
  entries_refilled.dictionary()->swap_entries(entries);
  EXPECT_EQ(entries_refilled, parse("<< /S 2 >>"));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].key, "R");

  // Copied or moved out, a container stands on its own; moved, the source is left empty.
  const PdfObject source = parse("<< /L [1 [2] << /M 3 >>] >>");
  PdfObject held = source;
  PdfArray copied = *held.dictionary()->get("L")->array();
  PdfArray moved = std::move(*held.dictionary()->get("L")->array());
  EXPECT_EQ(copied, moved);
  EXPECT_EQ(PdfObject(std::move(moved)), *source.dictionary()->get("L"));
  EXPECT_TRUE(held.dictionary()->get("L")->array()->empty());
  PdfDictionary taken = std::move(*held.dictionary());
  EXPECT_TRUE(held.dictionary()->empty());
  *held.dictionary() = std::move(taken);
  EXPECT_EQ(*held.dictionary()->get("L"), parse("[]"));
}

// Assigning one of an object's own elements to it must not read what it is releasing.
TEST(PdfObjectValue, AssigningAnOwnElementIsSafe) {
  PdfObject copied = parse("[[1 2] 3]");
  copied = (*copied.array())[0];
  EXPECT_EQ(copied, parse("[1 2]"));
  PdfObject moved = parse("[<< /K (v) >> 3]");
  moved = std::move((*moved.array())[0]);
  EXPECT_EQ(moved, parse("<< /K (v) >>"));
  PdfObject named = parse("[/Page 3]");
  named = (*named.array())[0];
  EXPECT_EQ(named, parse("/Page"));
  PdfObject self = parse("[1]");
  const PdfObject& alias = self;
  self = alias;
  EXPECT_EQ(self, parse("[1]"));
}

TEST(PdfObjectSyntax, RealsSaturateAndUnderflow) {
  const std::string big = "1" + std::string(400, '0') + ".5";
  EXPECT_EQ(*parse(big).real(), std::numeric_limits<float>::infinity());
  EXPECT_EQ(*parse("-" + big).real(), -std::numeric_limits<float>::infinity());
  EXPECT_EQ(*parse("0." + std::string(400, '0') + "1").real(), 0.0f);
  // Beyond the float range but within double's: still saturates, never undefined.
  EXPECT_EQ(*parse("1" + std::string(39, '0') + ".0").real(),
            std::numeric_limits<float>::infinity());
}

// Reals short enough for the quick reading give what the general one gives: the double
// nearest the decimal, then the float nearest that.
TEST(PdfObjectSyntax, RealsReadAsTheNearestValue) {
  std::vector<std::string> texts = {"0.1", "-0.0", "5.", ".5", "-.25", "612.0", "0.333", "72.5",
                                    "0.000000000000001", "999999999999999.", "123456789012345.6",
                                    "-0.7071067811865476", "9007199254740992.", "9007199254740993.",
                                    "1234567890123456789.", "0.1234567890123456789",
                                    // Halfway between two floats, and just off it.
                                    "16777217.0", "-16777217.0", "16777217.00000001",
                                    "16777216.99999999", "33554434.0", "33554438.0"};
  std::mt19937 random(11);
  std::uniform_int_distribution<int> digit(0, 9);
  std::uniform_int_distribution<std::size_t> length(1, 20);
  for (int round = 0; round < 20000; ++round) {
    std::string text(length(random), '0');
    for (char& c : text) c = static_cast<char>('0' + digit(random));
    text.insert(std::uniform_int_distribution<std::size_t>(0, text.size())(random), ".");
    texts.push_back(text);
  }
  // Decimals near a midpoint between two floats, where a value off by a unit of a double's
  // last place narrows to the other float.
  std::uniform_real_distribution<float> magnitude(1.0F, 1e6F);
  for (int round = 0; round < 20000; ++round) {
    const float below = magnitude(random);
    const double midpoint =
        (static_cast<double>(below) +
         static_cast<double>(std::nextafter(below, std::numeric_limits<float>::infinity()))) /
        2;
    std::array<char, 64> text{};
    std::snprintf(text.data(), text.size(), "%.10f", midpoint);
    texts.emplace_back(text.data());
  }
  for (const std::string& text : texts) {
    const PdfObject object = parse(text);
    ASSERT_NE(object.real(), nullptr) << text;
    EXPECT_EQ(*object.real(), static_cast<float>(std::strtod(text.c_str(), nullptr))) << text;
  }
}

TEST(PdfObjectSyntax, DictionaryKeepsOrderAndLastValueOfRepeatedKey) {
  const PdfObject object = parse("<< /B 1 /A 2 /B 3 /C << /D [] >> >>");
  const PdfDictionary& dictionary = *object.dictionary();
  ASSERT_EQ(dictionary.size(), 3u);
  EXPECT_EQ(dictionary.entries()[0].key, "B");
  EXPECT_EQ(dictionary.entries()[1].key, "A");
  EXPECT_EQ(dictionary.entries()[2].key, "C");
  EXPECT_EQ(*dictionary.get("B")->integer(), 3);
  EXPECT_EQ(dictionary.get("Z"), nullptr);

  // Large dictionaries look keys up through an index; the same rules hold.
  std::string text = "<<";
  for (int i = 0; i < 40; ++i) text += " /K" + std::to_string(i % 30) + " " + std::to_string(i);
  text += ">>";
  const PdfObject large = parse(text);
  ASSERT_EQ(large.dictionary()->size(), 30u);
  EXPECT_EQ(large.dictionary()->entries()[0].key, "K0");
  EXPECT_EQ(*large.dictionary()->get("K5")->integer(), 35);
  EXPECT_EQ(*large.dictionary()->get("K29")->integer(), 29);

  // Without repeated keys the sorted positions serve as the index directly.
  std::string distinct = "<<";
  for (int i = 40; i > 0; --i) distinct += " /D" + std::to_string(i) + " " + std::to_string(i);
  distinct += ">>";
  const PdfObject parsed = parse(distinct);
  const PdfDictionary& unique = *parsed.dictionary();
  ASSERT_EQ(unique.size(), 40u);
  EXPECT_EQ(unique.entries().front().key, "D40");
  for (int i = 1; i <= 40; ++i) EXPECT_EQ(*unique.get("D" + std::to_string(i))->integer(), i);
  EXPECT_EQ(unique.get("D41"), nullptr);
}

TEST(PdfObjectValue, DictionaryKeysOfEveryFormReadBackAsWritten) {
  // Keys up to 7 bytes are kept in place, common longer ones shared and the rest in an
  // allocation of their own; all read back their bytes exactly, embedded zero bytes
  // included, through copies and moves alike.
  const std::vector<std::string> keys = {"",
                                         "A",
                                         std::string("N\0l", 3),
                                         std::string(7, 'a'),
                                         std::string(8, 'b'),
                                         "Resources",
                                         std::string(16, 'c'),
                                         std::string(300, 'd') + std::string(1, '\0')};
  std::vector<DictionaryEntry> entries;
  for (std::size_t i = 0; i < keys.size(); ++i)
    entries.push_back({keys[i], PdfObject(static_cast<int>(i))});
  // Repeated keys keep their first position and take their last value, in any form.
  entries.push_back({keys[4], PdfObject(40)});
  entries.push_back({keys[5], PdfObject(50)});
  entries.push_back({keys[1], PdfObject(10)});
  const PdfDictionary dictionary = PdfDictionary::from_entries(entries);
  const PdfDictionary copy = dictionary;
  PdfDictionary moved_from = dictionary;
  const PdfDictionary moved = std::move(moved_from);
  const PdfObject held = dictionary;  // its entries in place
  const std::int64_t values[] = {0, 10, 2, 3, 40, 50, 6, 7};
  for (const PdfDictionary* each : {&dictionary, &copy, &moved, held.dictionary()}) {
    ASSERT_EQ(each->size(), keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
      EXPECT_EQ(std::string_view(each->entries()[i].key), keys[i]);
      EXPECT_EQ(each->entries()[i].key.size(), keys[i].size());
      ASSERT_NE(each->get(keys[i]), nullptr) << i;
      EXPECT_EQ(*each->get(keys[i])->integer(), values[i]);
    }
    // Keys that differ in a byte, a length or an embedded zero are not found.
    for (const std::string& missing :
         {std::string(16, 'b'), std::string("N\0", 2), std::string("N\0l\0", 4),
          std::string(6, 'a'), std::string(8, 'a'), std::string("B")})
      EXPECT_EQ(each->get(missing), nullptr) << missing.size();
  }
  EXPECT_EQ(copy, dictionary);

  DictionaryKey reassigned = keys[7];
  reassigned = DictionaryKey(keys[1]);
  EXPECT_EQ(reassigned, "A");
  reassigned = keys[6];
  EXPECT_EQ(reassigned, keys[6]);
  reassigned = keys[5];
  EXPECT_EQ(reassigned, "Resources");
  EXPECT_LT(DictionaryKey("Ab"), std::string_view("B"));
}

// One parser reads many objects (the members of an object stream), each container
// within them made from storage the parser keeps: every object must read as it does on
// its own, in any order, after nested containers and after a read that failed midway.
TEST(PdfObjectSyntax, OneParserReadsObjectAfterObjectAsOnTheirOwn) {
  std::string many_keys = "<<";
  for (int i = 0; i < 20; ++i)
    many_keys += " /K" + std::to_string(i % 15) + " [" + std::to_string(i) + "]";
  many_keys += " >>";
  const std::vector<std::string> objects = {
      "<< /A [1 [2 3] << /K 1 /L [] /K 2 >>] /B << /C [] >> /A 9 >>",
      "[<< >> [] [[[/N]]] (s) 4 0 R]",
      "[1 << /A [2 >> ]",  // fails inside the inner array
      "[" + many_keys + " << /X 1 >> " + many_keys + "]",
      "<< /D [7 0 R /XYZ 146.434 713.9 null] >>",
      "<< /A 1 /B",  // fails at the end
      "[]",
  };
  std::string text;
  std::vector<std::size_t> offsets;
  for (const std::string& object : objects) {
    offsets.push_back(text.size());
    text += object + "\n";
  }
  ObjectParser parser(text, 0, true);
  for (const std::size_t index : {0, 1, 2, 3, 4, 5, 6, 4, 3, 0, 2, 1}) {
    SCOPED_TRACE(objects[index]);
    parser.set_position(offsets[index]);
    const std::string_view own(text.data() + offsets[index], objects[index].size());
    if (index == 2 || index == 5) {
      EXPECT_THROW(parser.parse_object(), Error);
      EXPECT_THROW(parse(own), Error);
      continue;
    }
    EXPECT_EQ(parser.parse_object(), parse(own));
  }
  // The repeated keys of the large dictionaries merged as in any other.
  parser.set_position(offsets[3]);
  const PdfObject read = parser.parse_object();
  const PdfDictionary& merged = *(*read.array())[0].dictionary();
  ASSERT_EQ(merged.size(), 15u);
  EXPECT_EQ(*(*merged.get("K4")->array())[0].integer(), 19);
}

TEST(PdfObjectSyntax, RejectsMalformedSyntax) {
  // "1e4": exponents are no PDF syntax; "[1 70000 R]": 70000 is no generation, so "R"
  // is a stray keyword.
  const char* cases[] = {"[1 2", "<< /A 1", "<< 1 2 >>",   "<< /A >>", "(open",
                         "<41",  ")",       ">",           "bogus",    "]",
                         "<4G>", "1e4",     "[1 70000 R]", "--1",      ""};
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    EXPECT_THROW(parse(text), Error);
  }
  // Lenient parsing skips non-hexadecimal bytes instead.
  EXPECT_EQ(parse("<4G1>", false), PdfObject(PdfString{"A", true}));
}

TEST(PdfObjectSyntax, HugeContainersAreSizedOnceAndReadInFull) {
  // Past COUNT_AHEAD_FROM values the rest is counted ahead: references, nested
  // containers and strings that hold brackets each count once.
  const std::size_t count = COUNT_AHEAD_FROM + 1000;
  std::string inner = "[";
  for (std::size_t i = 0; i < count; ++i) inner += "1 ";
  inner += "]";
  std::string text = "[";
  for (std::size_t i = 0; i < count; ++i) {
    switch (i % 4) {
      case 0:
        text += "12 0 R ";
        break;
      case 1:
        text += "(a]b) ";
        break;
      case 2:
        text += "<< /K [1 2] >> ";
        break;
      default:
        text += i == count - 1 ? inner : "7 ";
        break;
    }
  }
  text += "]";
  const PdfObject parsed = parse(text);
  ASSERT_NE(parsed.array(), nullptr);
  const PdfArray& array = *parsed.array();
  ASSERT_EQ(array.size(), count);
  EXPECT_EQ(array.capacity(), count);
  EXPECT_EQ(array[COUNT_AHEAD_FROM + 4], PdfObject(PdfObjectId{12, 0}));
  EXPECT_EQ(array[COUNT_AHEAD_FROM + 5], PdfObject(PdfString{"a]b", false}));
  ASSERT_NE(array.back().array(), nullptr);
  EXPECT_EQ(array.back().array()->size(), count);

  std::string keys = "<<";
  for (std::size_t i = 0; i < count; ++i)
    keys += " /K" + std::to_string(i) + " " + std::to_string(i);
  const PdfObject dictionary = parse(keys + " >>");
  ASSERT_NE(dictionary.dictionary(), nullptr);
  EXPECT_EQ(dictionary.dictionary()->size(), count);
  EXPECT_EQ(dictionary.dictionary()->capacity(), count);
  ASSERT_NE(dictionary.dictionary()->get("K66000"), nullptr);
  EXPECT_EQ(*dictionary.dictionary()->get("K66000"), PdfObject(66000));

  // Nested among entries read before and after it, it takes only its own.
  const PdfObject outer = parse("<< /A 1 /B [2] /H " + keys + " >> /Z 3 >>");
  ASSERT_NE(outer.dictionary(), nullptr);
  EXPECT_EQ(outer.dictionary()->size(), 4u);
  EXPECT_EQ(*outer.dictionary()->get("A"), PdfObject(1));
  EXPECT_EQ(*outer.dictionary()->get("Z"), PdfObject(3));
  const PdfDictionary* nested = outer.dictionary()->get("H")->dictionary();
  ASSERT_NE(nested, nullptr);
  EXPECT_EQ(nested->size(), count);
  EXPECT_EQ(*nested->get("K0"), PdfObject(0));

  // A fault past the count-ahead point is still the parser's to report.
  EXPECT_THROW(parse(text.substr(0, text.size() - 1)), Error);
  EXPECT_THROW(parse(text.substr(0, text.size() - 1) + " bogus]"), Error);
}

TEST(PdfObjectSyntax, HugeIntegerArraysReadBackAsWritten) {
  // Past COUNT_AHEAD_FROM values an array of 32-bit integers is held packed; any other
  // value, before or after that point, leaves or turns it into objects. Every case
  // reads back the values written, in order.
  const std::size_t count = COUNT_AHEAD_FROM + 1000;
  const struct {
    const char* name;
    std::size_t at;  // where `odd` replaces the plain integer, or past the end for none
    const char* odd;
    PdfObject expected;
    bool packed;
  } cases[] = {
      {"integers only", count, "", PdfObject(0), true},
      {"extremes of 32 bits", COUNT_AHEAD_FROM + 2, "-2147483648",
       PdfObject(std::numeric_limits<std::int32_t>::min()), true},
      {"wider integer after", COUNT_AHEAD_FROM + 2, "2147483648",
       PdfObject(std::int64_t{2147483648}), false},
      {"reference after", COUNT_AHEAD_FROM + 500, "5 0 R", PdfObject(PdfObjectId{5, 0}), false},
      {"real before", 3, "0.5", PdfObject(0.5f), false},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    std::vector<PdfObject> expected;
    std::string text = "[";
    for (std::size_t i = 0; i < count; ++i) {
      const bool odd = i == test.at;
      const std::int64_t plain = static_cast<std::int64_t>(i % 1000) - 500;
      text += (odd ? std::string(test.odd) : std::to_string(plain)) + " ";
      expected.push_back(odd ? test.expected : PdfObject(plain));
    }
    const PdfObject parsed = parse(text + "]");
    ASSERT_NE(parsed.array(), nullptr);
    const PdfArray& array = *parsed.array();
    EXPECT_EQ(array.packed_integers() != nullptr, test.packed);
    ASSERT_EQ(array.size(), count);
    // Compared with the same values held as objects, a packed array stays packed.
    EXPECT_EQ(array, PdfArray(expected));
    EXPECT_EQ(array.packed_integers() != nullptr, test.packed);
    EXPECT_TRUE(std::equal(array.begin(), array.end(), expected.begin(), expected.end()));
    EXPECT_EQ(array.packed_integers(), nullptr);
  }
  // Two packed arrays compare by their values.
  std::string first = "[";
  std::string second = "[";
  for (std::size_t i = 0; i < count; ++i) {
    first += "1 ";
    second += i + 1 == count ? "2 " : "1 ";
  }
  EXPECT_EQ(parse(first + "]"), parse(first + "]"));
  EXPECT_NE(parse(first + "]"), parse(second + "]"));
}

TEST(PdfObjectSyntax, NestingIsBounded) {
  const std::size_t deep = MAX_NESTING_DEPTH + 1;
  try {
    parse(std::string(deep, '[') + std::string(deep, ']'));
    FAIL() << "expected a nesting error";
  } catch (const Error& error) {
    EXPECT_NE(std::string(error.what()).find("nest too deeply"), std::string::npos);
  }
  const std::size_t allowed = MAX_NESTING_DEPTH;
  EXPECT_NO_THROW(parse(std::string(allowed, '[') + std::string(allowed, ']')));
  EXPECT_THROW(parse(std::string(100000, '[')), Error);
}

}  // namespace
}  // namespace corvane::pdf
