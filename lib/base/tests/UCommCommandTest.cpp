/*
 * Checks the command mapping and message round trips. Three small command classes are added to a
 * TCommCommandMapping to check sorted order, case-blind lookup and the duplicate error. A class
 * found by a sender's CommandName then creates an instance that loads params decoded from the
 * sender's bytes. Later cases cover the global registry, which fills only when
 * RunCommandRegistrationProcs runs the queued procedures. They also cover the params cache in
 * GetParams, field order across a class hierarchy, how a registration result is encoded, and
 * bookmark records and messages.
 */
#include "lib/base/UCommCommand.h"

#include <gtest/gtest.h>

#include "lib/base/UBookmarks.h"
#include "lib/base/URegistrationResult.h"

namespace sentrova::base {
namespace test_cmd {
class TB : public TCommCommand {
 public:
  SENTROVA_CLASS(TB, (TCommCommand), ())
};
// TA is the only one of the three with a listed field; the round-trip case depends on Value being
// carried through GetParams and LoadParams.
class TA : public TCommCommand {
 public:
  std::int32_t Value = 0;
  SENTROVA_CLASS(TA, (TCommCommand), (Value))
};
class TC : public TCommCommand {
 public:
  SENTROVA_CLASS(TC, (TCommCommand), ())
};
}  // namespace test_cmd

namespace {
using namespace test_cmd;

TEST(LibBaseCommandMapping, SortedByNameAndFoundIgnoringCase) {
  TCommCommandMapping mapping;
  // TB is added first, so the order checked below comes from sorting by name, not from insertion
  // order.
  mapping.Add(CommandClassOf<TB>());
  mapping.Add(CommandClassOf<TA>());
  mapping.Add(CommandClassOf<TC>());
  ASSERT_EQ(mapping.Count(), 3);
  EXPECT_EQ(mapping.Item(0)->Name, "TA");
  EXPECT_EQ(mapping.Item(1)->Name, "TB");
  EXPECT_EQ(mapping.Item(2)->Name, "TC");
  // Lookup ignores case, so "tb" finds TB. An unknown name, the empty name and an empty mapping
  // all give nullptr rather than an exception.
  EXPECT_EQ(mapping.LocateCommandClass("tb"), CommandClassOf<TB>());
  EXPECT_EQ(mapping.LocateCommandClass("TD"), nullptr);
  EXPECT_EQ(mapping.LocateCommandClass(""), nullptr);
  TCommCommandMapping empty;
  EXPECT_EQ(empty.LocateCommandClass("TA"), nullptr);

  try {
    // A second Add of the same class throws, with the class name in the message. The count stays
    // at 3 afterwards, so a failed Add leaves the mapping unchanged.
    mapping.Add(CommandClassOf<TB>());
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Command TB already registered");
  }
  EXPECT_EQ(mapping.Count(), 3);
}

TEST(LibBaseCommandMapping, ClassReferenceBuildsAndFillsAMessage) {
  TA sent;
  sent.Value = 42;
  // The receiver sees only what serialization kept. CommandName is the one link from the wire
  // bytes back to a class.
  const TBytes wire = sent.GetParams().Serialize();

  TCommCommandMapping mapping;
  mapping.Add(CommandClassOf<TA>());
  TCommCommandClass cls = mapping.LocateCommandClass(sent.CommandName());
  ASSERT_NE(cls, nullptr);
  // Create returns an owning base pointer to a new object; the dynamic_cast below throws bad_cast
  // if the class reference built anything other than a TA.
  std::unique_ptr<TCommCommand> received = cls->Create();
  TCommParams params;
  ASSERT_TRUE(params.Deserialize(wire));
  ASSERT_TRUE(received->LoadParams(params));
  EXPECT_EQ(received->CommandName(), "TA");
  EXPECT_EQ(dynamic_cast<TA&>(*received).Value, 42);
}

TEST(LibBaseCommandRegistry, ProceduresRunOnlyWhenStartUpRunsThem) {
  // The bookmark unit has handed its procedure over while loading; nothing ran it.
  EXPECT_EQ(LocateCommandClass("TCommCommandSetBookmark"), nullptr);
  // RegisterBookmarkCommands is already queued even though the lookup above failed, so queuing a
  // procedure and filling the mapping are separate steps.
  const auto& procs = CommandRegistrationProcs();
  EXPECT_NE(std::find(procs.begin(), procs.end(), &RegisterBookmarkCommands), procs.end());

  // The first run creates the global mapping. A second run adds the same classes again and so hits
  // the duplicate check. FreeCommandMapping then drops the mapping, which leaves no global state
  // for later cases.
  RunCommandRegistrationProcs();
  ASSERT_NE(CommandMapping(), nullptr);
  EXPECT_EQ(LocateCommandClass("tcommcommanddelbookmarkok"), CommandClassOf<TCommCommandDelBookmarkOK>());
  EXPECT_THROW(RunCommandRegistrationProcs(), std::runtime_error);  // second time: duplicates
  FreeCommandMapping();
  EXPECT_EQ(CommandMapping(), nullptr);
  EXPECT_EQ(LocateCommandClass("TCommCommandSetBookmark"), nullptr);
}

TEST(LibBaseCommCommand, GetParamsSavesOnceUntilCleared) {
  TCommCommandOK ok(true);
  TCommParams& first = ok.GetParams();
  ASSERT_EQ(first.GetCount(), 1);
  EXPECT_EQ(first.GetParam(0)->GetParamType(), TCommParamType::ptString);
  // The boolean is saved as a string param holding "True", not as a ptBoolean.
  EXPECT_EQ(first.ReadStringParam("OK"), "True");
  ok.OK = false;
  // GetParams builds the params once and returns that same object afterwards, so the change to OK
  // is not seen until ClearParamsCache forces a rebuild.
  EXPECT_EQ(&ok.GetParams(), &first);
  EXPECT_EQ(ok.GetParams().ReadStringParam("OK"), "True");
  ok.ClearParamsCache();
  EXPECT_EQ(ok.GetParams().ReadStringParam("OK"), "False");
}

TEST(LibBaseCommCommand, SubclassFieldsComeBeforeTheBaseFields) {
  TCommCommandSetBookmarkOK reply(true, "none");
  TCommParams& p = reply.GetParams();
  ASSERT_EQ(p.GetCount(), 2);
  // The subclass's own field ErrorMsg comes before the inherited OK, so fields are saved from the
  // most derived class toward the base.
  EXPECT_EQ(p.GetParam(0)->Name(), "ErrorMsg");
  EXPECT_EQ(p.GetParam(1)->Name(), "OK");
  TCommCommandSetBookmarkOK back;
  ASSERT_TRUE(back.LoadParams(p));
  EXPECT_TRUE(back.OK);
  EXPECT_EQ(back.ErrorMsg, "none");
}

TEST(LibBaseRegistrationResult, IdentifierByClassAndOrdinalByHand) {
  TCommCommandDelBookmarkOK reply;
  reply.RegistrationError = TRegistrationError::reNoRights;
  TCommParams& p = reply.GetParams();
  ASSERT_EQ(p.GetCount(), 1);
  // Through the class's params, the enum is written as its identifier text.
  EXPECT_EQ(p.ReadStringParam("RegistrationError"), "reNoRights");

  TCommCommandRegistrationResult r;
  TCommParams q;
  // SaveRegistrationResult writes the ordinal as an integer instead: a default result saves 0, and
  // loading 10 gives reNoRights.
  EXPECT_TRUE(r.SaveRegistrationResult(q));
  EXPECT_EQ(q.ReadIntegerParam("RegistrationError"), 0);
  TCommParams ten;
  ten.CreateIntegerParam("RegistrationError", 10);
  EXPECT_TRUE(r.LoadRegistrationResult(ten));
  EXPECT_EQ(r.RegistrationError, TRegistrationError::reNoRights);
  TCommParams none;
  // Loading fails if the param is missing, if the ordinal is out of range (200), or if the value
  // is text. After the out-of-range failure the previous value is still there.
  EXPECT_FALSE(r.LoadRegistrationResult(none));
  TCommParams outOfRange;
  outOfRange.CreateIntegerParam("RegistrationError", 200);
  EXPECT_FALSE(r.LoadRegistrationResult(outOfRange));
  EXPECT_EQ(r.RegistrationError, TRegistrationError::reNoRights);
  TCommParams text;
  text.CreateStringParam("RegistrationError", "reNone");
  EXPECT_FALSE(r.LoadRegistrationResult(text));
}

// The fields get non-default values on top of SetDefaults, so a field that is dropped or misread
// in the round trip below shows up as a mismatch.
TBookmarkData SampleBookmark() {
  TBookmarkData d;
  d.SetDefaults();
  d.Bookmark.HashCode = "h";
  d.Bookmark.Title = "t";
  d.Bookmark.Color = 0xFF00;
  d.Bookmark.StartDate = 45000.5;
  d.Bookmark.EndDate = 45000.75;
  d.Cameras.Add("cam1");
  d.LockRecording = true;
  d.LockRecordingExpiration = 45001;
  d.LockRecordings.Add("r");
  return d;
}

TEST(LibBaseBookmarks, RecordsRoundTripInTableOrder) {
  const TBookmarkData d = SampleBookmark();
  TCommParams p;
  // The record becomes six params in a fixed table order. The nested Bookmark travels as a bytes
  // param that decodes to its own TCommParams with typed fields.
  ASSERT_TRUE(p.Deserialize(d.Serialize()));
  const char* names[] = {"Bookmark", "Cameras", "LockRecording", "LockRecordingExpirationEnabled",
                         "LockRecordingExpiration", "LockRecordings"};
  ASSERT_EQ(p.GetCount(), 6);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(p.GetParam(i)->Name(), names[i]);
  TCommParams db;
  ASSERT_TRUE(db.Deserialize(p.ReadBytesParam("Bookmark")));
  EXPECT_EQ(db.ParamType("Color"), TCommParamType::ptInteger);
  EXPECT_EQ(db.ParamType("StartDate"), TCommParamType::ptDateTime);

  TBookmarkData back;
  back.SetDefaults();
  ASSERT_TRUE(back.Deserialize(d.Serialize()));
  EXPECT_EQ(back.Bookmark.Title, "t");
  EXPECT_EQ(back.Bookmark.Color, 0xFF00);
  EXPECT_EQ(back.Cameras.Items(), TStringArray{"cam1"});
  EXPECT_TRUE(back.LockRecording);
  EXPECT_EQ(back.LockRecordingExpiration, 45001);
  EXPECT_EQ(back.LockRecordings.Items(), TStringArray{"r"});

  TCommParams noExpiration;
  noExpiration.CreateBooleanParam("LockRecording", true);
  back.SetDefaults();
  // The set has LockRecording but lacks the fields after it, so Deserialize fails, yet the value
  // it read first stays; a failed Deserialize can leave the object partly updated.
  EXPECT_FALSE(back.Deserialize(noExpiration.Serialize()));
  EXPECT_TRUE(back.LockRecording);  // read before the failure
  // A single byte is too short for a param set header.
  EXPECT_FALSE(back.Deserialize(TBytes{0}));

  TBookmarkDBData dbData;
  TCommParams noColor;
  noColor.CreateDateTimeParam("StartDate", 1);
  noColor.CreateDateTimeParam("EndDate", 1);
  // TBookmarkDBData requires Color, so a set with only the dates does not load.
  EXPECT_FALSE(dbData.Deserialize(noColor.Serialize()));
}

TEST(LibBaseBookmarks, RangedBookmarkIgnoresMilliseconds) {
  TBookmarkDBData b;
  const TDateTime day = EncodeDate(2024, 5, 6);
  b.StartDate = day + EncodeTime(10, 0, 0, 100);
  b.EndDate = day + EncodeTime(10, 0, 0, 900);
  // The comparison drops milliseconds. 10:00:00.100 and 10:00:00.900 fall in the same second and
  // do not count as a range. 10:00:00.900 and 10:00:01.100 cross a second boundary and do, though
  // they are only 200 ms apart.
  EXPECT_FALSE(b.IsRangedBookmark());
  b.StartDate = day + EncodeTime(10, 0, 0, 900);
  b.EndDate = day + EncodeTime(10, 0, 1, 100);
  EXPECT_TRUE(b.IsRangedBookmark());
  b.SetDefaults();
  EXPECT_EQ(b.StartDate, -1.0);
  EXPECT_EQ(b.Color, 0);
}

TEST(LibBaseBookmarks, Messages) {
  // The whole record goes into the single param "Data", and loading from an empty set fails.
  TCommCommandSetBookmark set(SampleBookmark());
  TCommParams& p = set.GetParams();
  ASSERT_EQ(p.GetCount(), 1);
  EXPECT_EQ(p.GetParam(0)->Name(), "Data");
  TCommCommandSetBookmark setBack;
  ASSERT_TRUE(setBack.LoadParams(p));
  EXPECT_EQ(setBack.Data.Bookmark.HashCode, "h");
  TCommParams empty;
  EXPECT_FALSE(setBack.LoadParams(empty));

  TSerializableStringArray cams;
  cams.Add("c1");
  TCommCommandDelBookmark del("h", true, "title", cams);
  TCommParams& d = del.GetParams();
  // The four fields are saved in constructor order, with RemoveRecordingLocks kept as a boolean.
  const char* names[] = {"HashCode", "RemoveRecordingLocks", "BookmarkTitle", "Cameras"};
  ASSERT_EQ(d.GetCount(), 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(d.GetParam(i)->Name(), names[i]);
  EXPECT_EQ(d.ParamType("RemoveRecordingLocks"), TCommParamType::ptBoolean);
  TCommCommandDelBookmark delBack;
  ASSERT_TRUE(delBack.LoadParams(d));
  EXPECT_TRUE(delBack.RemoveRecordingLocks);
  EXPECT_EQ(delBack.BookmarkTitle, "title");
  EXPECT_EQ(delBack.Cameras.Items(), TStringArray{"c1"});
  EXPECT_FALSE(delBack.LoadParams(empty));  // no "Cameras": empty bytes do not decode
}

}  // namespace
}  // namespace sentrova::base
