#pragma once
// Bookmarks on recorded video: the stored bookmark, the bookmark with its cameras
// and recording locks, and the messages that set and delete one.
#include <cstdint>
#include <string>

#include <boost/describe/class.hpp>

#include "lib/base/UCommCommand.h"
#include "lib/base/URegistrationResult.h"
#include "lib/base/UStringArrays.h"

namespace sentrova::base {

using TColor = std::int32_t;

struct TBookmarkDBData {
  std::string HashCode;
  std::string Title;
  TColor Color = 0;
  TDateTime StartDate = -1.0;
  TDateTime EndDate = -1.0;
  std::string Remarks;
  std::string User;

  // Strings empty, Color 0, both dates -1.
  void SetDefaults();
  // The two dates differ in year, month, day, hour, minute or second.
  bool IsRangedBookmark() const;
  // The fields in declaration order: strings, Integer "Color", date-times.
  TBytes Serialize() const;
  // False when data is not a parameter set or a required value (Color, StartDate,
  // EndDate) is missing; the fields read before keep their new values.
  bool Deserialize(const TBytes& data);
};
BOOST_DESCRIBE_STRUCT(TBookmarkDBData, (), (HashCode, Title, Color, StartDate, EndDate, Remarks, User))
SENTROVA_DATETIME_FIELDS(TBookmarkDBData, StartDate, EndDate)

struct TBookmarkData {
  TBookmarkDBData Bookmark;
  TSerializableStringArray Cameras;
  bool LockRecording = false;
  bool LockRecordingExpirationEnabled = false;
  TDateTime LockRecordingExpiration = 0;
  TSerializableStringArray LockRecordings;

  void SetDefaults();
  TBytes Serialize() const;
  // The results of the nested Deserialize calls are not checked; false when data
  // is not a parameter set or "LockRecordingExpiration" is missing.
  bool Deserialize(const TBytes& data);
};
BOOST_DESCRIBE_STRUCT(TBookmarkData, (),
                      (Bookmark, Cameras, LockRecording, LockRecordingExpirationEnabled,
                       LockRecordingExpiration, LockRecordings))
SENTROVA_DATETIME_FIELDS(TBookmarkData, LockRecordingExpiration)

class TCommCommandSetBookmark : public TCommCommand {
 public:
  TCommCommandSetBookmark() = default;
  explicit TCommCommandSetBookmark(const TBookmarkData& data) : Data(data) {}
  TBookmarkData Data;
  // Bytes "Data" = Data.Serialize().
  bool SaveParams(TCommParams& params) override;
  bool LoadParams(TCommParams& params) override;
  SENTROVA_CLASS(TCommCommandSetBookmark, (TCommCommand), (Data))
};

class TCommCommandSetBookmarkOK : public TCommCommandOK {
 public:
  TCommCommandSetBookmarkOK() = default;
  TCommCommandSetBookmarkOK(bool ok, std::string errorMsg) : TCommCommandOK(ok), ErrorMsg(std::move(errorMsg)) {}
  std::string ErrorMsg;
  SENTROVA_CLASS(TCommCommandSetBookmarkOK, (TCommCommandOK), (ErrorMsg))
};

class TCommCommandDelBookmark : public TCommCommand {
 public:
  TCommCommandDelBookmark() = default;
  TCommCommandDelBookmark(std::string hashCode, bool removeRecordingLocks, std::string bookmarkTitle,
                          TSerializableStringArray cameras)
      : HashCode(std::move(hashCode)),
        RemoveRecordingLocks(removeRecordingLocks),
        BookmarkTitle(std::move(bookmarkTitle)),
        Cameras(std::move(cameras)) {}
  std::string HashCode;
  bool RemoveRecordingLocks = false;
  std::string BookmarkTitle;
  TSerializableStringArray Cameras;
  bool SaveParams(TCommParams& params) override;
  bool LoadParams(TCommParams& params) override;
  SENTROVA_CLASS(TCommCommandDelBookmark, (TCommCommand), (HashCode, RemoveRecordingLocks, BookmarkTitle, Cameras))
};

class TCommCommandDelBookmarkOK : public TCommCommandRegistrationResult {
 public:
  SENTROVA_CLASS(TCommCommandDelBookmarkOK, (TCommCommandRegistrationResult), ())
};

// Registers the four bookmark messages (handed to AddCommandRegistrationProc
// when this unit loads).
void RegisterBookmarkCommands();

}  // namespace sentrova::base
