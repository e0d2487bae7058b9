// Incident writes that meet: requests sent together over the routes, each on a TLS
// connection of its own, served at once by the listener against the real database.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "server/host/controllers/IncidentCamera.h"
#include "server/host/controllers/tests/IncidentRoutesFixture.h"
#include "server/host/controllers/tests/RequestsTogether.h"

using namespace dossiva::server::host::controllers;
using namespace dossiva::server::host::controllers::route_testing;
using dossiva::base::TGUID;
using dossiva::server::model::testing::kAdmin;
using dossiva::server::model::testing::kAdminPassword;

namespace {

using race_testing::TRequest;

class IncidentRaces : public IncidentRoutes {
 protected:
  void SetUp() override {
    RegisterIncidentCameraControllers();
    IncidentRoutes::SetUp();
    // A deadlock is found sooner on the connections the routes open from here on.
    Exec("alter database " + name_ + " set deadlock_timeout = '20ms'");
  }
  // Sends the requests together and reads their answers, in the order given.
  std::vector<TClientResponse> SendTogether(const std::vector<TRequest>& requests) {
    if (!together_) together_.emplace(bridge->Port());
    return together_->SendTogether(requests);
  }
  void TearDown() override {
    together_.reset();
    IncidentRoutes::TearDown();
  }

  static TRequest Revision(const TGUID& type, const std::string& id, const std::string& descriptions) {
    const TJson incident = {{"type_id", type.ToShortString()}, {"occurred_date", "2024-05-06T07:08:09.000Z"}};
    return {"PUT", "/incidents/" + id, As(kAdmin, {{"Content-Type", "multipart/form-data; boundary=XyZ"}}),
            Form(incident, descriptions)};
  }
  static TRequest Closing(const std::string& id) {
    return {"PATCH", "/incidents/" + id + "/close", As(kAdmin, {{"Content-Type", "application/json"}}),
            TJson{{"conclusion_date", "2024-05-07T07:08:09.000Z"}}.dump()};
  }
  static TRequest Deletion(const std::string& id) {
    return {"DELETE", "/incidents/" + id + "?password=" + std::string(kAdminPassword),
            As(kAdmin, {{"Content-Type", "application/json"}}), TJson{{"delete_reason", "recorded twice"}}.dump()};
  }
  // Rows of the incident with that number that match the condition.
  static std::int64_t Rows(int number, const std::string& condition = "true") {
    return Count("select count(*) from incidents where number = " + std::to_string(number) + " and " + condition);
  }

 private:
  std::optional<race_testing::TRequestsTogether> together_;
};

// Of several revisions of one latest revision sent together exactly one is written; the
// others find a revision that is no longer the latest, and the chain stays one line.
TEST_F(IncidentRaces, OneOfSimultaneousRevisionsIsWritten) {
  const auto type = NewType("Theft");
  const struct {
    int Together;
    int Rounds;
  } cases[] = {{2, 25}, {8, 10}};
  int incidents = 0;
  for (const auto& c : cases) {
    for (int round = 0; round < c.Rounds; ++round) {
      SCOPED_TRACE(std::to_string(c.Together) + " together, round " + std::to_string(round));
      const auto first = NewIncident(type, "first");
      ++incidents;
      const std::string id = first->GetKey().ToShortString();
      std::vector<TRequest> requests;
      for (int n = 0; n < c.Together; ++n) requests.push_back(Revision(type, id, "revision " + std::to_string(n)));
      const auto answers = SendTogether(requests);
      std::string written;
      for (const auto& answer : answers) {
        if (answer.Status == 200) {
          EXPECT_TRUE(written.empty()) << "a second revision was written";
          written = Json(answer)["id"];
        } else {
          EXPECT_EQ(answer.Status, 400) << answer.Body;
          EXPECT_EQ(AppCode(answer), 1003) << answer.Body;
        }
      }
      ASSERT_FALSE(written.empty());
      EXPECT_EQ(Rows(first->number), 2);
      EXPECT_EQ(Rows(first->number, "child_id is null"), 1);
      EXPECT_EQ(Text("select child_id from incidents where id = " + Q(first->GetKey())), written);
    }
  }
  // The list holds each incident once.
  const auto list = Json(Call("GET", "/incidents", As(kAdmin)));
  ASSERT_TRUE(list.is_array());
  EXPECT_EQ(list.size(), static_cast<std::size_t>(incidents));
}

// Two revisions that move two incidents between the same two types, each the other
// way, sent together: both are written (a deadlock between them is the database's
// matter, run again, never the client's).
TEST_F(IncidentRaces, RevisionsSwappingTypesTogetherAreBothWritten) {
  const auto one = NewType("One");
  const auto two = NewType("Two");
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const auto x = NewIncident(one, "x");
    const auto y = NewIncident(two, "y");
    const auto answers = SendTogether(
        {Revision(two, x->GetKey().ToShortString(), "x, moved"), Revision(one, y->GetKey().ToShortString(), "y, moved")});
    for (const auto& answer : answers) EXPECT_EQ(answer.Status, 200) << answer.Body;
  }
  EXPECT_EQ(Count("select count(*) from incidents where child_id is null and delete_date is null"), 40);
}

// A revision sent together with the deletion of its incident either comes first and is
// deleted with it, or comes second and finds the incident gone; nothing stays live.
TEST_F(IncidentRaces, ARevisionRacingTheDeletionDoesNotSurviveIt) {
  const auto type = NewType("Vandalism");
  for (int round = 0; round < 30; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const auto first = NewIncident(type, "first");
    const std::string id = first->GetKey().ToShortString();
    // Each request goes first in half of the rounds.
    std::vector<TRequest> requests = {Revision(type, id, "second"), Deletion(id)};
    if (round % 2) std::swap(requests[0], requests[1]);
    const auto answers = SendTogether(requests);
    const auto& revision = answers[round % 2 ? 1 : 0];
    const auto& deletion = answers[round % 2 ? 0 : 1];
    EXPECT_EQ(deletion.Status, 204) << deletion.Body;
    if (revision.Status == 200) {
      EXPECT_EQ(Rows(first->number), 2);
      EXPECT_EQ(Call("GET", "/incidents/" + Json(revision)["id"].get<std::string>(), As(kAdmin)).Status, 404);
    } else {
      EXPECT_EQ(revision.Status, 404) << revision.Body;
      EXPECT_EQ(Rows(first->number), 1);
    }
    EXPECT_EQ(Rows(first->number, "delete_date is null"), 0);
    EXPECT_EQ(Rows(first->number, "child_id is null"), 1);
  }
  EXPECT_EQ(Json(Call("GET", "/incidents", As(kAdmin))).size(), 0u);
}

// A close sent together with a second close, a revision or the deletion of the same
// revision: each one that answers success came while the revision was the latest and
// live, and the others find what it left (already closed, no longer the latest, gone).
TEST_F(IncidentRaces, ACloseMeetingAnotherWriteComesBeforeOrAfterIt) {
  const auto type = NewType("Intrusion");
  enum TOther { kClose, kRevision, kDeletion };
  const struct {
    const char* Name;
    TOther Other;
  } cases[] = {{"close", kClose}, {"revision", kRevision}, {"deletion", kDeletion}};
  for (const auto& c : cases) {
    for (int round = 0; round < 16; ++round) {
      SCOPED_TRACE(std::string("close and ") + c.Name + ", round " + std::to_string(round));
      const auto first = NewIncident(type, "first");
      const std::string id = first->GetKey().ToShortString();
      const TRequest other = c.Other == kClose ? Closing(id) : c.Other == kRevision ? Revision(type, id, "second")
                                                                                     : Deletion(id);
      std::vector<TRequest> requests = {Closing(id), other};
      if (round % 2) std::swap(requests[0], requests[1]);
      const auto answers = SendTogether(requests);
      const auto& close = answers[round % 2 ? 1 : 0];
      const auto& second = answers[round % 2 ? 0 : 1];
      const std::string closed = Text("select closed_date::text from incidents where id = " + Q(first->GetKey()));
      switch (c.Other) {
        case kClose:
          // One closes it; the other finds it closed.
          EXPECT_EQ((close.Status == 200) + (second.Status == 200), 1) << close.Body << second.Body;
          for (const auto* answer : {&close, &second})
            if (answer->Status != 200) EXPECT_EQ(AppCode(*answer), 1026) << answer->Body;
          break;
        case kRevision:
          ASSERT_EQ(second.Status, 200) << second.Body;
          if (close.Status == 200) {
            // Closed before it was replaced.
            EXPECT_EQ(Count("select count(*) from incidents p join incidents c on c.id = p.child_id where p.id = " +
                            Q(first->GetKey()) + " and p.closed_date <= c.created_date"),
                      1);
          } else {
            EXPECT_EQ(close.Status, 400) << close.Body;
            EXPECT_EQ(AppCode(close), 1003) << close.Body;
            EXPECT_EQ(closed, "");
          }
          break;
        case kDeletion:
          EXPECT_EQ(second.Status, 204) << second.Body;
          if (close.Status == 200) {
            EXPECT_EQ(Count("select count(*) from incidents where id = " + Q(first->GetKey()) +
                            " and closed_date <= delete_date"),
                      1);
          } else {
            EXPECT_EQ(close.Status, 404) << close.Body;
            EXPECT_EQ(closed, "");
          }
          break;
      }
    }
  }
}

// An attachment or a camera recorded together with the deletion of its incident either
// comes first and is removed with the incident, or comes second and finds it deleted
// (404); never does a live one of a deleted incident remain, and the purge that follows
// leaves no file of it.
TEST_F(IncidentRaces, AnAttachmentRacingTheDeletionIsRemovedWithItOrRefused) {
  const auto type = NewTypeTheAdministratorModifies("Burglary");
  const struct {
    const char* Name;
    bool Camera;
    bool ThroughLatest;
  } cases[] = {{"recording, first revision", false, false},
               {"recording, latest of two revisions", false, true},
               {"camera", true, false}};
  const THeaderList json = As(kAdmin, {{"Content-Type", "application/json"}});
  const THeaderList octets = As(kAdmin, {{"Content-Type", "application/octet-stream"}});
  const std::string recording = TJson{{"source_file_name", "photo"}, {"file_extension", "jpg"}}.dump();
  for (const auto& c : cases) {
    for (int round = 0; round < 24; ++round) {
      SCOPED_TRACE(std::string(c.Name) + ", round " + std::to_string(round));
      const auto first = NewIncident(type, "first");
      const std::string id =
          (c.ThroughLatest ? Revise(first->GetKey(), "second")->GetKey() : first->GetKey()).ToShortString();
      TRequest attach;
      if (c.Camera) {
        attach = {"POST", "/incidents/" + id + "/cameras", json,
                  TJson{{"name", "Gate"}, {"vms_must_download_video", false}}.dump()};
      } else {
        const auto received = Call("POST", "/incidents/" + id + "/attachments/file/photo.jpg", octets, "JPEG " + id);
        ASSERT_EQ(received.Status, 201) << received.Body;
        attach = {"POST", "/incidents/" + id + "/attachments/" + Json(received)["id"].get<std::string>(), json,
                  recording};
      }
      // Each request goes first in half of the rounds.
      std::vector<TRequest> requests = {attach, Deletion(id)};
      if (round % 2) std::swap(requests[0], requests[1]);
      const auto answers = SendTogether(requests);
      const auto& attached = answers[round % 2 ? 1 : 0];
      const auto& deletion = answers[round % 2 ? 0 : 1];
      EXPECT_EQ(deletion.Status, 204) << deletion.Body;
      if (attached.Status != 201) EXPECT_EQ(attached.Status, 404) << attached.Body;
      const std::string rows = std::string("select count(*) from ") +
                               (c.Camera ? "incident_cameras" : "incident_attachments") +
                               " x where x.incident_id = " + Q(first->GetKey());
      EXPECT_EQ(Count(rows), attached.Status == 201 ? 1 : 0);
      // Whatever was written is removed, and an attachment's file is marked for the purge.
      EXPECT_EQ(Count(rows + (c.Camera ? " and x.delete_datetime is null"
                                       : " and (x.date_deleted is null or not x.to_delete_file)")),
                0);
      // A refused recording removed its received file.
      std::error_code ec;
      for (std::filesystem::directory_iterator it(storage / "incidents" / id / "attachments", ec), end;
           !ec && it != end; it.increment(ec))
        EXPECT_NE(it->path().extension(), ".dvstransf") << it->path();
    }
  }
  EXPECT_EQ(Count("select count(*) from incidents where delete_date is null"), 0);
  // The purge leaves no file of any of them.
  TIncidentAttachmentController::DeleteFilesAsync();
  std::error_code ec;
  for (std::filesystem::recursive_directory_iterator it(storage, ec), end; !ec && it != end; it.increment(ec))
    EXPECT_FALSE(it->is_regular_file()) << it->path();
}

// Two removals of one attachment or camera sent together, or one sent together with the
// deletion of its incident, write one removal: the reason stored is that of the request
// answered 204, and the other request finds the row already removed or the incident
// deleted, refused as every failed removal is (406 / 1026).
TEST_F(IncidentRaces, ARemovalMeetingAnotherRemovalOrTheDeletionIsWrittenOnce) {
  const auto type = NewTypeTheAdministratorModifies("Burglary");
  const struct {
    const char* Name;
    bool Camera;
    bool WithDeletion;
  } cases[] = {{"attachment, two removals", false, false},
               {"attachment, removal and deletion", false, true},
               {"camera, two removals", true, false},
               {"camera, removal and deletion", true, true}};
  const THeaderList json = As(kAdmin, {{"Content-Type", "application/json"}});
  const THeaderList octets = As(kAdmin, {{"Content-Type", "application/octet-stream"}});
  const std::string password = "?password=" + std::string(kAdminPassword);
  for (const auto& c : cases) {
    for (int round = 0; round < 16; ++round) {
      SCOPED_TRACE(std::string(c.Name) + ", round " + std::to_string(round));
      const std::string id = NewIncident(type, "first")->GetKey().ToShortString();
      std::string item;
      if (c.Camera) {
        const auto added = Call("POST", "/incidents/" + id + "/cameras", json,
                                TJson{{"name", "Gate"}, {"vms_must_download_video", false}}.dump());
        ASSERT_EQ(added.Status, 201) << added.Body;
        item = Json(added)["id"].get<std::string>();
      } else {
        const auto received = Call("POST", "/incidents/" + id + "/attachments/file/photo.jpg", octets, "JPEG");
        ASSERT_EQ(received.Status, 201) << received.Body;
        item = Json(received)["id"].get<std::string>();
        const auto recorded = Call("POST", "/incidents/" + id + "/attachments/" + item, json,
                                   TJson{{"source_file_name", "photo"}, {"file_extension", "jpg"}}.dump());
        ASSERT_EQ(recorded.Status, 201) << recorded.Body;
      }
      const auto removal = [&](const std::string& reason) {
        return TRequest{"DELETE",
                        (c.Camera ? "/incidents/cameras/" : "/incidents/" + id + "/attachments/") + item + password,
                        json, TJson{{"delete_reason", reason}}.dump()};
      };
      std::vector<std::string> reasons = {"taken by mistake", c.WithDeletion ? "recorded twice" : "wrong picture"};
      std::vector<TRequest> requests = {removal(reasons[0]), c.WithDeletion ? Deletion(id) : removal(reasons[1])};
      if (round % 2) {
        std::swap(requests[0], requests[1]);
        std::swap(reasons[0], reasons[1]);
      }
      // The deletion, when there is one, went second in even rounds.
      const int deletion = c.WithDeletion ? (round % 2 ? 0 : 1) : -1;
      const auto answers = SendTogether(requests);
      const std::string stored = Text(std::string("select delete_reason from ") +
                                      (c.Camera ? "incident_cameras" : "incident_attachments") +
                                      " where id = '" + item + "'");
      int removed = 0;
      for (int n = 0; n < 2; ++n) {
        if (n == deletion) continue;
        if (answers[n].Status == 204) {
          ++removed;
          EXPECT_EQ(stored, reasons[n]);
        } else {
          EXPECT_EQ(answers[n].Status, 406) << answers[n].Body;
          if (answers[n].Status == 406) EXPECT_EQ(AppCode(answers[n]), 1026);
        }
      }
      if (c.WithDeletion) {
        EXPECT_EQ(answers[deletion].Status, 204) << answers[deletion].Body;
        if (removed == 0) EXPECT_EQ(stored, "recorded twice");
      } else {
        EXPECT_EQ(removed, 1);
      }
    }
  }
}

}  // namespace
