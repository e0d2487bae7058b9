/*
 * Implements validation, byte serialization, system-object conversion, audit diffs, list columns
 * and name lookup for the analytics configuration records. Each Serialize/Deserialize pair hands
 * the whole record to TRecordSerialization, so the bytes follow the described field list.
 * ToSystemObject wraps those bytes, and FromSystemObject feeds them back through Deserialize. The
 * ValidateData methods clamp numbers in place and return true. The three list Locate methods share
 * one case-insensitive scan that takes a member pointer.
 */
#include "lib/analytics/UAnalyticsLibrary.Configurations.h"

#include <algorithm>

#include "base/Settings.h"
#include "lib/base/UCommParams.h"
#include "lib/base/UFuncoes.h"
#include "lib/events/URecordDiff.h"

namespace sentrova::analytics {

using namespace sentrova::base;
using namespace sentrova::events;

namespace {

// The index of the first item whose text field equals text without regard to
// letter case; -1 when none.
template <class List, class T>
int LocateByText(const List& list, std::string T::*field, std::string_view text) {
  // The scan runs from index 0, so when names repeat the first match wins; an empty list returns
  // -1.
  for (int i = 0; i < list.Count(); ++i)
    if (TextEquals(list[i].*field, text)) return i;
  return -1;
}

}  // namespace

// ---------------------------------------------------------------------------
// One configuration

bool TAnalyticsConfigurationDataOptions::ValidateData() {
  // For example, 2500 becomes kAnalyticsMetadataOffsetMax (2000), -5 becomes 0, and 700 stays as
  // it is.
  MetadataOffset = std::clamp(MetadataOffset, 0, kAnalyticsMetadataOffsetMax);
  return true;
}

bool TAnalyticsConfigurationDataEventsCommunicationFailure::ValidateData() {
  // A FailureTime of 0 or -3 becomes 1; larger values are left alone.
  FailureTime = std::max(FailureTime, 1);
  return true;
}

bool TAnalyticsConfigurationDataEventsAdvanced::ValidateData() {
  SuppressionTime = std::max(SuppressionTime, 0);
  return true;
}

bool TAnalyticsConfigurationDataEvents::ValidateData() {
  // Communication is validated before Advanced, and both results are ignored.
  Communication.ValidateData();
  Advanced.ValidateData();
  return true;
}

TBytes TAnalyticsConfigurationData::Serialize() const { return TRecordSerialization::Serialize(*this); }

bool TAnalyticsConfigurationData::Deserialize(const TBytes& data) {
  return TRecordSerialization::Deserialize(*this, data);
}

TSystemObjectData TAnalyticsConfigurationData::ToSystemObject(bool includeData) const {
  // The id is a default TQUID. With includeData false the object has no data, so FromSystemObject
  // on it returns false.
  return TSystemObjectData::Create(TSystemObjectType::soAnalyticsConfiguration, TQUID{}, Name, Description, Group,
                                   includeData ? Serialize() : TBytes{});
}

bool TAnalyticsConfigurationData::FromSystemObject(const TSystemObjectData& data) {
  // The empty blob is rejected before Deserialize runs, which leaves every field of this record at
  // its current value.
  if (data.ObjectData.empty()) return false;
  return Deserialize(data.ObjectData);
}

bool TAnalyticsConfigurationData::AnalyseDiff(const TAnalyticsConfigurationData& newData, std::string& diff) const {
  return TRecordDiffAnalyser<TAnalyticsConfigurationData>::AnalyseDiff(
      *this, newData, diff, [](std::string& field, std::string& oldValue, std::string& newValue) {
        // UserRights and UserGroupRights hold ","-separated lists, so their texts are reduced to
        // the items that differ rather than compared whole.
        if (TextContains(field, "Rights")) TDiffAnalyserUtils::DiffSubstrings(oldValue, newValue, ',');
        return 0;
      });
}

void TAnalyticsConfigurationData::GetExtendedColumnItems(TRegistrationExtendedColumns& columns) const {
  using enum TRegistrationExtendedColumnType;
  using column_helpers::AddText;
  using column_helpers::AddYesNo;
  column_helpers::AddNameColumns(columns, Name, Description);
  AddText(columns, rcGroup, Group.ToString());
  AddText(columns, rcCamera, Camera);
  AddText(columns, rcProcessing, AnalyticsProcessingTypeToText(ProcessingType));
  AddText(columns, rcMediaProfile, ServerData.MediaProfile);
  AddText(columns, rcProcessNetwork, ServerData.Network);
  AddText(columns, rcEngine, AnalyticsEngineTypeToText(ServerData.Engine));
  AddText(columns, rcActivationType, AnalyticsActivationTypeToText(ServerData.Activation.ActivationType));
  AddYesNo(columns, rcActivated, Active);
  columns.AddInteger(rcMetadataOffset, Options.MetadataOffset, false, true, column_helpers::kColumnWidth);
  columns.AddInteger(rcEventSuppressionTime, Events.Advanced.SuppressionTime, false, true,
                     column_helpers::kColumnWidth);
  // Processing types outside these three get no rcUseSSL column. Edge processing always shows No,
  // because only ServerData and EdgeServerData carry a UseSSL flag.
  switch (ProcessingType) {
    case TAnalyticsProcessingType::apServer: AddYesNo(columns, rcUseSSL, ServerData.UseSSL); break;
    case TAnalyticsProcessingType::apEdge: AddYesNo(columns, rcUseSSL, false); break;
    case TAnalyticsProcessingType::apEdgeServer: AddYesNo(columns, rcUseSSL, EdgeServerData.UseSSL); break;
    default: break;
  }
}

TBytes TAnalyticsConfigurationData::ExtendedColumns() const { return column_helpers::ColumnsOf(*this); }

// ---------------------------------------------------------------------------
// Run-time status

void TAnalyticsConfigurationStatus::GetExtendedColumns(TRegistrationExtendedColumns& columns) const {
  using enum TRegistrationExtendedColumnType;
  using column_helpers::AddNumber;
  // The list is cleared first, so reusing it drops earlier columns; the shared processing-status
  // columns come before the four CurrentServer frame counters.
  columns.Clear();
  column_helpers::AddProcessingStatusColumns(columns, *this);
  AddNumber(columns, rcProcessingServerLostFrames, CurrentServer.LostFrames);
  AddNumber(columns, rcProcessingServerIgnoredFrames, CurrentServer.IgnoredFrames);
  AddNumber(columns, rcProcessingServerProcessedFrames, CurrentServer.ProcessedFrames);
  AddNumber(columns, rcProcessingServerErrorFrames, CurrentServer.ErrorFrames);
}

TBytes TAnalyticsConfigurationStatus::GetExtendedColumns() const {
  TRegistrationExtendedColumns columns;
  GetExtendedColumns(columns);
  return columns.Serialize();
}

// ---------------------------------------------------------------------------
// Global options

TBytes TAnalyticsConfigurationOptionsDatabase::Serialize() const { return TRecordSerialization::Serialize(*this); }

bool TAnalyticsConfigurationOptionsDatabase::Deserialize(const TBytes& data) {
  return TRecordSerialization::Deserialize(*this, data);
}

TBytes TAnalyticsConfigurationOptionsEvents::Serialize() const { return TRecordSerialization::Serialize(*this); }

bool TAnalyticsConfigurationOptionsEvents::Deserialize(const TBytes& data) {
  return TRecordSerialization::Deserialize(*this, data);
}

std::string TAnalyticsConfigurationOptionsEvents::GetValidSaveLocation() const {
  // A location of only spaces counts as blank, but a non-blank value is returned untrimmed.
  if (!Trim(SaveLocation).empty()) return SaveLocation;
  std::string folder = dossiva::base::ProgramFolder().string();
  // This leaves exactly one separator before the folder name: "/opt/app" gives
  // "/opt/app/AnalyticsImages", and an empty program folder gives "/AnalyticsImages".
  if (folder.empty() || folder.back() != '/') folder.push_back('/');
  return folder + "AnalyticsImages";
}

TBytes TAnalyticsConfigurationOptionsMetaRender::Serialize() const { return TRecordSerialization::Serialize(*this); }

bool TAnalyticsConfigurationOptionsMetaRender::Deserialize(const TBytes& data) {
  return TRecordSerialization::Deserialize(*this, data);
}

TAnalyticsMetaRenderSettings TAnalyticsConfigurationOptionsMetaRender::ToMetaRenderSettings() const {
  TAnalyticsMetaRenderSettings settings;
  settings.TextFontSize = TextFontSize;
  // Only the font size and the render items are copied; any other member of settings keeps its
  // default.
  settings.RenderOptions = RenderItems;
  return settings;
}

TBytes TAnalyticsConfigurationOptions::Serialize() const { return TRecordSerialization::Serialize(*this); }

bool TAnalyticsConfigurationOptions::Deserialize(const TBytes& data) {
  return TRecordSerialization::Deserialize(*this, data);
}

bool TAnalyticsConfigurationOptions::AnalyseDiff(const TAnalyticsConfigurationOptions& newData,
                                                 std::string& diff) const {
  // With nullptr no field text is adjusted, so every field is compared as serialized.
  return TRecordDiffAnalyser<TAnalyticsConfigurationOptions>::AnalyseDiff(*this, newData, diff, nullptr);
}

// ---------------------------------------------------------------------------
// Lists

int TAnalyticsConfigurationDataList::Locate(std::string_view name) const {
  // Matches on the configuration's Name.
  return LocateByText(*this, &TAnalyticsConfigurationData::Name, name);
}

int TAnalyticsConfigurationStatusList::Locate(std::string_view name) const {
  return LocateByText(*this, &TAnalyticsConfigurationStatus::Name, name);
}

int TAnalyticsConfigurationCameraList::Locate(std::string_view camera) const {
  // This list matches on the camera's name, not on a configuration name.
  return LocateByText(*this, &TAnalyticsConfigurationCamera::Camera, camera);
}

}  // namespace sentrova::analytics
