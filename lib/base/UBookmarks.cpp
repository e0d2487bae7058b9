/*
 * Turns bookmarks and the bookmark commands into parameter sets and back, each field under its own
 * name. TBookmarkData nests the serialized TBookmarkDBData and its two string arrays as byte
 * parameters, and TCommCommandSetBookmark nests the whole TBookmarkData under "Data". A set
 * command is therefore three levels deep on the wire. The four commands are registered through a
 * procedure queued when this unit loads.
 */
#include "lib/base/UBookmarks.h"

namespace sentrova::base {

void TBookmarkDBData::SetDefaults() {
  HashCode.clear();
  Title.clear();
  Color = 0;
  StartDate = -1.0;
  EndDate = -1.0;
  Remarks.clear();
  User.clear();
}

// Delegates to SameDateTimeSeconds, so dates that differ only below a second count as one moment.
bool TBookmarkDBData::IsRangedBookmark() const { return !SameDateTimeSeconds(StartDate, EndDate); }

TBytes TBookmarkDBData::Serialize() const {
  TCommParams params;
  params.CreateStringParam("HashCode", HashCode);
  params.CreateStringParam("Title", Title);
  params.CreateIntegerParam("Color", Color);
  params.CreateDateTimeParam("StartDate", StartDate);
  params.CreateDateTimeParam("EndDate", EndDate);
  params.CreateStringParam("Remarks", Remarks);
  params.CreateStringParam("User", User);
  return params.Serialize();
}

bool TBookmarkDBData::Deserialize(const TBytes& data) {
  try {
    TCommParams params;
    if (!params.Deserialize(data)) return false;
    // Strings are read with a default and may be absent. Color and the two dates are read without
    // one, and a missing one throws to the catch, leaving the fields read before with their new
    // values.
    HashCode = params.ReadStringParam("HashCode", true, "");
    Title = params.ReadStringParam("Title", true, "");
    Color = params.ReadIntegerParam("Color");
    StartDate = params.ReadDateTimeParam("StartDate");
    EndDate = params.ReadDateTimeParam("EndDate");
    Remarks = params.ReadStringParam("Remarks", true, "");
    User = params.ReadStringParam("User", true, "");
    return true;
  } catch (...) {
    return false;
  }
}

void TBookmarkData::SetDefaults() {
  Bookmark.SetDefaults();
  Cameras.Clear();
  LockRecording = false;
  LockRecordingExpirationEnabled = false;
  LockRecordingExpiration = 0;
  LockRecordings.Clear();
}

TBytes TBookmarkData::Serialize() const {
  TCommParams params;
  params.CreateBytesParam("Bookmark", Bookmark.Serialize());
  params.CreateBytesParam("Cameras", Cameras.Serialize());
  params.CreateBooleanParam("LockRecording", LockRecording);
  params.CreateBooleanParam("LockRecordingExpirationEnabled", LockRecordingExpirationEnabled);
  params.CreateDateTimeParam("LockRecordingExpiration", LockRecordingExpiration);
  params.CreateBytesParam("LockRecordings", LockRecordings.Serialize());
  return params.Serialize();
}

bool TBookmarkData::Deserialize(const TBytes& data) {
  try {
    TCommParams params;
    if (!params.Deserialize(data)) return false;
    // The nested results are dropped, so a bookmark or camera list that fails to parse does not
    // make this read fail.
    Bookmark.Deserialize(params.ReadBytesParam("Bookmark", true));
    Cameras.Deserialize(params.ReadBytesParam("Cameras", true));
    // The two flags fall back to false when absent.
    LockRecording = params.ReadBooleanParam("LockRecording", true, false);
    LockRecordingExpirationEnabled = params.ReadBooleanParam("LockRecordingExpirationEnabled", true, false);
    LockRecordingExpiration = params.ReadDateTimeParam("LockRecordingExpiration");
    LockRecordings.Deserialize(params.ReadBytesParam("LockRecordings", true));
    return true;
  } catch (...) {
    return false;
  }
}

bool TCommCommandSetBookmark::SaveParams(TCommParams& params) {
  try {
    params.CreateBytesParam("Data", Data.Serialize());
    return true;
  } catch (...) {
    return false;
  }
}

bool TCommCommandSetBookmark::LoadParams(TCommParams& params) {
  try {
    // Unlike TBookmarkData, the result here is the nested read's own.
    return Data.Deserialize(params.ReadBytesParam("Data", true));
  } catch (...) {
    return false;
  }
}

bool TCommCommandDelBookmark::SaveParams(TCommParams& params) {
  try {
    params.CreateStringParam("HashCode", HashCode);
    params.CreateBooleanParam("RemoveRecordingLocks", RemoveRecordingLocks);
    params.CreateStringParam("BookmarkTitle", BookmarkTitle);
    params.CreateBytesParam("Cameras", Cameras.Serialize());
    return true;
  } catch (...) {
    return false;
  }
}

bool TCommCommandDelBookmark::LoadParams(TCommParams& params) {
  try {
    HashCode = params.ReadStringParam("HashCode", true, "");
    RemoveRecordingLocks = params.ReadBooleanParam("RemoveRecordingLocks", true, false);
    BookmarkTitle = params.ReadStringParam("BookmarkTitle", true, "");
    // The result comes from Cameras alone, and the fields above are set even when it fails.
    return Cameras.Deserialize(params.ReadBytesParam("Cameras", true));
  } catch (...) {
    return false;
  }
}

void RegisterBookmarkCommands() {
  RegisterCommandClass(CommandClassOf<TCommCommandSetBookmark>());
  RegisterCommandClass(CommandClassOf<TCommCommandSetBookmarkOK>());
  RegisterCommandClass(CommandClassOf<TCommCommandDelBookmark>());
  RegisterCommandClass(CommandClassOf<TCommCommandDelBookmarkOK>());
}

namespace {
// Initializing this constant at load time queues RegisterBookmarkCommands, and the comma operator
// only gives the call a value to initialize with.
const bool bookmarkCommandsAdded = (AddCommandRegistrationProc(&RegisterBookmarkCommands), true);
}  // namespace

}  // namespace sentrova::base
