#include "lib/events/UTextVariables.h"

#include <map>

#include <gtest/gtest.h>

#include "lib/base/UStringArrays.h"

namespace sentrova::events {
namespace {

// Answers the names of values exactly as spelled there, recording each question.
struct TLookup {
  std::map<std::string, std::string> Values;
  std::vector<std::string> Asked;
  TRetrieveVariableValueMethod Method() {
    return [this](const std::string& name, std::string& value) {
      Asked.push_back(name);
      const auto it = Values.find(name);
      if (it == Values.end()) return false;
      value = it->second;
      return true;
    };
  }
};

struct TReplaceCase {
  const char* Text;
  std::map<std::string, std::string> Values;
  const char* Expected;
};

TEST(LibEventsTextVariables, ReplaceThroughTheLookup) {
  const std::string json = R"({"cam":{"name":"Gate","id":7,"ratio":1.5,"on":true,"off":null,"list":[1]}})";
  const TReplaceCase cases[] = {
      {"a $(A) b $(a)", {{"A", "x"}}, "a x b x"},  // every spelling of the first one asked
      {"$(B)", {}, "$(B)"},
      {"$(A[IP]) $(A[user])", {{"A", "user: bob\r\nip=42"}}, "42 bob"},
      {"$(A[ USER ])", {{"A", "user : bob"}}, "bob"},
      {"$(A[k])", {{"A", "k: colon\nk=equals"}}, "colon"},  // ":" lines first
      {"$(A[cam.name])", {{"A", json}}, "Gate"},
      {"$(A[cam.id]) $(A[cam.ratio]) $(A[cam.on])", {{"A", json}}, "7 1.5 true"},
      {"$(A[cam.off])", {{"A", json}}, json.c_str()},   // null: the whole value
      {"$(A[cam.list])", {{"A", json}}, json.c_str()},  // an array does not convert
      {"$(A[cam.none])", {{"A", json}}, json.c_str()},
      {"$(A[0])", {{"A", "[\"x\"]"}}, "[\"x\"]"},       // JSON but not an object
      {"$(A[k])", {{"A", "plain"}}, "plain"},
      {"$(A[k)", {{"A", "k: v"}}, "k: v"},             // no "]": no key, the name ends at "["
      {"$(A]k[)", {{"A]k", "v"}}, "v"},                // "]" before "[": no key
      {"$(A$(B))", {{"B", "b"}, {"A$(B", "never"}}, "$(Ab)"},
      {"$()", {{"", "empty"}}, "empty"},
      {"$(A", {{"A", "x"}}, "$(A"},
      {"$(X) $(Y)", {{"X", "$(Y)"}, {"Y", "y"}}, "y y"},  // a later replacement matches inserted text
      {"$(X)", {{"X", "$(X)"}}, "$(X)"},
      {"ç$(Ação)ã", {{"Ação", "ÉÍ"}}, "çÉÍã"},
      {"$(ação) $(AÇÃO)", {{"ação", "1"}}, "1 1"},
  };
  for (const auto& c : cases) {
    TLookup lookup{c.Values, {}};
    EXPECT_EQ(TTextVariables::ReplaceVariables(c.Text, lookup.Method()), c.Expected) << c.Text;
  }

  TLookup lookup{{{"A", "x"}}, {}};
  TTextVariables::ReplaceVariables("$(A) $(a) $(B)", lookup.Method());
  EXPECT_EQ(lookup.Asked, (std::vector<std::string>{"A", "a", "B"}));
}

TEST(LibEventsTextVariables, AValueHoldingItsOwnVariableStopsAtTheCap) {
  // Each "$(X)" found in the template replaces every "$(X)" in the text so far,
  // those inserted included: unbounded, the text would grow fourfold 40 times.
  std::string text;
  for (int i = 0; i < 40; ++i) text += "$(X)";
  text += "|$(Y)";
  TLookup lookup{{{"X", "$(X)$(X)$(X)$(X)"}, {"Y", "y"}}, {}};
  const std::string result = TTextVariables::ReplaceVariables(text, lookup.Method());
  EXPECT_LE(result.size(), kMaxReplacedTextSize);
  EXPECT_GT(result.size(), kMaxReplacedTextSize / 4) << "replacements went on up to the cap";
  EXPECT_EQ(result.substr(0, 4), "$(X)") << "the replacement that would pass the cap left its occurrences";
  EXPECT_EQ(result.substr(result.size() - 2), "|y") << "a later variable is still replaced";
  EXPECT_EQ(lookup.Asked.size(), 41u);

  // A value too long for the cap at once is left out; a text already longer
  // than the cap may still be replaced in as long as it does not grow.
  const std::string big(kMaxReplacedTextSize, 'b');
  TLookup once{{{"B", big}, {"S", "s"}}, {}};
  EXPECT_EQ(TTextVariables::ReplaceVariables("$(B)$(S)", once.Method()), "$(B)s");
  const std::string longText = big + "$(S)";
  EXPECT_EQ(TTextVariables::ReplaceVariables(longText, once.Method()), big + "s");
}

TEST(LibEventsTextVariables, FindingOccurrences) {
  using V = std::vector<std::string>;
  EXPECT_EQ(TTextVariables::FindVariables("$(A$(B))"), V{"B"});
  EXPECT_EQ(TTextVariables::FindVariables("x$(A)y$(A)$()"), (V{"A", "A", ""}));
  EXPECT_EQ(TTextVariables::FindVariables("$"), V{});
  EXPECT_EQ(TTextVariables::FindVariables(") $(A"), V{});
  EXPECT_FALSE(TTextVariables::HasVariable("cost (USD)"));
  EXPECT_FALSE(TTextVariables::HasVariable("$(unfinished"));
  EXPECT_TRUE(TTextVariables::HasVariable("$(X)"));
  EXPECT_TRUE(TTextVariables::HasVariable("$()"));
}

TEST(LibEventsTextVariables, ParameterStringsAndLines) {
  using sentrova::base::JoinParamString;
  const std::string params = JoinParamString({"CAM:Gate", "ip:10.0.0.1", "INFO:a: 1"});
  EXPECT_EQ(TTextVariables::ReplaceVariables("$(CAM) $(ip) $(INFO[a])", params), "Gate 10.0.0.1 1");
  EXPECT_EQ(TTextVariables::ReplaceVariables("$(IP)", params), "$(IP)");  // the key's case counts
  EXPECT_EQ(TTextVariables::ReplaceVariables("$(CAM)", ""), "$(CAM)");

  const std::vector<std::string> lines{"Camera = Gate", "camera=Other", "Zone=North"};
  EXPECT_EQ(TTextVariables::ReplaceVariables("$(CAMERA)/$(zone)/$(none)", lines, "="), "Gate/North/$(none)");
}

}  // namespace
}  // namespace sentrova::events
