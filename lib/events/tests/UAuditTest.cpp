/*
 * Pins the audit record's binary form byte by byte, the numbering and spelling of the object-type
 * identifiers, and the round trip of each audit message through its parameter set. The round trips
 * cover the search results, which travel as a compressed list, and the field-by-field messages.
 */
#include "lib/events/UAudit.h"

#include <memory>

#include <gtest/gtest.h>

#include "lib/events/tests/ParamBytes.h"

namespace sentrova::events {
namespace {

using namespace test;
using enum TAuditObjectType;
using sentrova::base::EnumIdentifiers;
using sentrova::base::EnumToIdentifier;

// Every field has a value other than its default, so a field dropped or swapped in serialization
// shows up in the golden bytes and the round trips.
TAuditData Entry1() {
  return {45000.5, "bob", "10.0.0.1", TAuditEvent::aeModified, aoCamera, "Gate", "Name: A -> B\r\n",
          TAuditEventType::etWarning, TAuditCategory::acUserAction};
}

TEST(LibEventsAudit, GoldenRecordForm) {
  TAuditList list;
  list.Add(Entry1());
  // There are nine entries in declaration order. The date is written as a double, and each enum is
  // written as its identifier text rather than its number.
  const TBytes expected =
      Cat({Header(9), Entry("DateTime", kDouble, DoubleData(45000.5)), Entry("User", kString, TextData("bob")),
           Entry("IP", kString, TextData("10.0.0.1")), Entry("Event", kString, TextData("aeModified")),
           Entry("ObjectType", kString, TextData("aoCamera")), Entry("ObjectName", kString, TextData("Gate")),
           Entry("Complement", kString, TextData("Name: A -> B\r\n")), Entry("EventType", kString, TextData("etWarning")),
           Entry("Category", kString, TextData("acUserAction"))});
  // One item's serialized form must equal the hand-built bytes exactly, including the entry order
  // and the type codes.
  EXPECT_EQ(list.SerializeItem(list[0]), expected);
}

TEST(LibEventsAudit, ObjectTypeVocabulary) {
  // The count and the ordinals at 15, 30, 45 and 56 pin the numbering, so inserting or reordering
  // identifiers breaks this test. The identifiers are checked exactly as spelled, because the
  // stored text uses those spellings.
  ASSERT_EQ(EnumIdentifiers<TAuditObjectType>().size(), 57u);
  // Both enums must fit in one byte.
  static_assert(sizeof(TAuditObjectType) == 1 && sizeof(TAuditEvent) == 1);
  EXPECT_EQ(static_cast<int>(aoMediaPlayback), 15);
  EXPECT_EQ(static_cast<int>(aoServer), 30);
  EXPECT_EQ(static_cast<int>(aoAnalyticsConfigurationsOptions), 45);
  EXPECT_EQ(static_cast<int>(aoOperationalMapCustomObject), 56);
  EXPECT_EQ(EnumToIdentifier(aoWebServerCofiguration), "aoWebServerCofiguration");
  EXPECT_EQ(EnumToIdentifier(aoAchiving), "aoAchiving");
  EXPECT_EQ(EnumToIdentifier(TAuditEvent::aeEnded), "aeEnded");
}

TEST(LibEventsAudit, SearchDataRoundTripAndCopies) {
  // The message is built inside a scope so that the source list is gone before it is used; the
  // message must hold its own copy of the records.
  std::unique_ptr<TCommCommandAuditSearchData> sent;
  {
    TAuditList source;
    source.Add(Entry1());
    TAuditData second = Entry1();
    second.Event = TAuditEvent::aeLogin;
    second.ObjectType = aoAchiving;
    second.EventType = TAuditEventType::etError;
    second.Category = TAuditCategory::acServerConnection;
    source.Add(second);
    source.Add(TAuditData{});
    sent = std::make_unique<TCommCommandAuditSearchData>("server-1", source);
  }
  ASSERT_EQ(sent->RecordList.Count(), 3);

  TCommParams params;
  ASSERT_TRUE(sent->SaveParams(params));
  // The "List" parameter must be exactly the compressed serialization of the record list.
  EXPECT_EQ(params.ReadBytesParam("List"), sentrova::base::CompressBytes(sent->RecordList.Serialize()));
  TCommCommandAuditSearchData back;
  ASSERT_TRUE(back.LoadParams(params));
  EXPECT_EQ(back.ServerID, "server-1");
  ASSERT_EQ(back.RecordList.Count(), 3);
  const TAuditData& e = back.RecordList[1];
  EXPECT_EQ(e.DateTime, 45000.5);
  EXPECT_EQ(e.User, "bob");
  EXPECT_EQ(e.IP, "10.0.0.1");
  EXPECT_EQ(e.Event, TAuditEvent::aeLogin);
  EXPECT_EQ(e.ObjectType, aoAchiving);
  EXPECT_EQ(e.ObjectName, "Gate");
  EXPECT_EQ(e.Complement, "Name: A -> B\r\n");
  EXPECT_EQ(e.EventType, TAuditEventType::etError);
  EXPECT_EQ(e.Category, TAuditCategory::acServerConnection);
  // The default-constructed third record comes back with aeNone, so empty records survive the
  // trip.
  EXPECT_EQ(back.RecordList[2].Event, TAuditEvent::aeNone);

  TCommParams empty;
  // Loading an empty parameter set succeeds and resets ServerID and the list, so earlier content
  // does not leak into the next load.
  ASSERT_TRUE(back.LoadParams(empty));
  EXPECT_EQ(back.ServerID, "");
  EXPECT_EQ(back.RecordList.Count(), 0);
}

TEST(LibEventsAudit, FieldByNameMessages) {
  TCommCommandAuditInsert insert(TAuditEvent::aeDeleted, aoWebServerCofiguration, "web", "details",
                                 TAuditEventType::etWarning);
  TCommParams& params = insert.GetParams();
  // The "Category" parameter carries the event-type identifier, not the audit category.
  EXPECT_EQ(params.ReadStringParam("Category"), "etWarning");
  EXPECT_EQ(params.ReadStringParam("ObjectType"), "aoWebServerCofiguration");
  EXPECT_EQ(params.ReadStringParam("Event"), "aeDeleted");
  TCommCommandAuditInsert insertBack;
  ASSERT_TRUE(insertBack.LoadParams(params));
  EXPECT_EQ(insertBack.ObjectType, aoWebServerCofiguration);
  EXPECT_EQ(insertBack.Category, TAuditEventType::etWarning);
  EXPECT_EQ(insertBack.Details, "details");

  // The fields are, in order, start time, final time, category, keyword and the exact-match flag.
  TCommCommandAuditStartSearch search(TAuditSearchData{1.5, 2.5, TAuditCategory::acUserAction, "gate", true});
  TCommCommandAuditStartSearch searchBack;
  ASSERT_TRUE(searchBack.LoadParams(search.GetParams()));
  EXPECT_EQ(searchBack.SearchData.FinalDateTime, 2.5);
  EXPECT_EQ(searchBack.SearchData.Keyword, "gate");
  EXPECT_TRUE(searchBack.SearchData.Exact);

  TAuditQueryFilter filter;
  // The filter fields are byte arrays; two different lengths check that each one is kept whole.
  filter.Keyword = {1, 2};
  filter.DateTime = {3};
  TCommCommandAuditQueryStartSearch query(filter);
  TCommCommandAuditQueryStartSearch queryBack;
  ASSERT_TRUE(queryBack.LoadParams(query.GetParams()));
  EXPECT_EQ(queryBack.Filter.Keyword, (TBytes{1, 2}));
  EXPECT_EQ(queryBack.Filter.DateTime, TBytes{3});
  TAuditQueryFilter filterBack;
  ASSERT_TRUE(filterBack.Deserialize(filter.Serialize()));
  EXPECT_EQ(filterBack.Keyword, filter.Keyword);

  // The second array is ObjectType, which the check below reads back.
  TAuditQueryAvailableFilter available{{7}, {8, 9}};
  TCommCommandAuditQueryAvailableFilters availableMsg(available);
  TCommCommandAuditQueryAvailableFilters availableBack;
  ASSERT_TRUE(availableBack.LoadParams(availableMsg.GetParams()));
  EXPECT_EQ(availableBack.Data.ObjectType, (TBytes{8, 9}));

  TCommCommandAuditSearchError error("server-2");
  EXPECT_EQ(error.GetParams().ReadStringParam("ServerID"), "server-2");
  TCommCommandAuditSearchFetchNext next;
  // The fetch-next message carries no parameters.
  EXPECT_EQ(next.GetParams().GetCount(), 0);
}

}  // namespace
}  // namespace sentrova::events
