/*
 * Test helpers that turn a tab-separated fixture file into a TCommParams. Each value passes
 * through Resolve first, so placeholders become the defaults, profile names and translations
 * produced at run time, and are then converted according to the line's kind.
 */
#pragma once
// Parameter sets written as fixtures: one "name<TAB>kind<TAB>value" line per
// parameter; values starting with "@" stand for the translated defaults.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "lib/base/UFuncoes.h"
#include "lib/base/UTraducao.h"
#include "lib/events/UEventActions.h"
#include "lib/events/UEventsLibrary.h"
#include "lib/media/cameras/UCameraDataSections.h"

namespace sentrova::media::testing {

using sentrova::base::TCommParams;

// "@IDS_" values drop only the "@" and translate the remaining id. Any other value, including an
// unknown "@" name, is returned unchanged.
inline std::string Resolve(const std::string& v) {
  if (v == "@DefaultMediaProfiles") return GetDefaultMediaProfilesText();
  if (v == "@RecordingProfile") return RecordingProfileName();
  if (v == "@ViewingProfile") return ViewingProfileName();
  if (v == "@EventColorNone") return sentrova::events::EventColorToStr(sentrova::events::TEventColor::ecNone);
  if (v == "@EmptyEventActions") return sentrova::base::BytesToHexStr(sentrova::events::TEventActions{}.Serialize());
  if (v.rfind("@IDS_", 0) == 0) return sentrova::base::TranslateText(v.substr(1));
  return v;
}

// A set built from a fixture: one "name<TAB>kind<TAB>value" line per parameter.
inline TCommParams FromFixture(const std::string& file, int& count) {
  std::ifstream in(std::string(SENTROVA_CAMERA_FIXTURES) + "/" + file);
  // EXPECT rather than ASSERT: a missing file records a failure and the loop reads nothing, giving
  // an empty set with count 0.
  EXPECT_TRUE(in.good()) << file;
  TCommParams p;
  std::string line;
  count = 0;
  while (std::getline(in, line)) {
    std::istringstream s(line);
    std::string name, kind, value;
    std::getline(s, name, '\t');
    std::getline(s, kind, '\t');
    // The value is the rest of the line, tabs included. Resolution happens before conversion, so a
    // placeholder works for every kind.
    std::getline(s, value);
    value = Resolve(value);
    if (kind == "Integer") p.CreateIntegerParam(name, std::stoi(value));
    else if (kind == "Boolean") p.CreateBooleanParam(name, value == "True");
    else if (kind == "String") p.CreateStringParam(name, value);
    else if (kind == "Single") p.CreateSingleParam(name, std::stof(value));
    else if (kind == "Double") p.CreateDoubleParam(name, std::stod(value));
    else if (kind == "Bytes") {
      TBytes b;
      // Hex pairs become bytes, so "0aff" gives 0x0A, 0xFF. A trailing odd digit is skipped, and a
      // non-hex pair makes stoi throw.
      for (std::size_t i = 0; i + 1 < value.size(); i += 2) b.push_back(std::stoi(value.substr(i, 2), nullptr, 16));
      p.CreateBytesParam(name, b);
    } else ADD_FAILURE() << "kind " << kind;
    ++count;
  }
  return p;
}

}  // namespace sentrova::media::testing
