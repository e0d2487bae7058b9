/*
 * Implements the user and user-group records declared in the header: validation, serialization,
 * system-object conversion, audit diffs and extended list columns. Validate trims the name,
 * rejects an empty one and clamps the numeric sub-record fields in place. ToSystemObject packs
 * name, description and optionally the serialized bytes. FromSystemObject reads those bytes back
 * through ReadObjectData. AnalyseDiff runs the generic record diff with a path callback that
 * decides which fields show with values, by name only, or not at all. The column methods append
 * one column per attribute in a fixed order, and users and groups share the expiry, client-feature
 * and policy helpers.
 */
#include "lib/events/UUserData.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/Utf.h"
#include "lib/base/ULocalization.h"
#include "lib/base/UTraducao.h"
#include "lib/events/UEventsHelpers.h"
#include "lib/events/URecordDiff.h"

namespace sentrova::events {

using namespace sentrova::base;

namespace {

using enum TRegistrationExtendedColumnType;

using namespace column_helpers;

// An expiring record shows the formatted date with the date itself as the sort value. A record
// without expiry shows the localized "no" text with value 0, so it sorts before any dated one.
void AddExpiration(TRegistrationExtendedColumns& columns, const TDadosUsuarioExpiracao& expiration) {
  if (expiration.Expira)
    columns.AddFloat(rcExpiration, DateToStr(expiration.DataExpiracao), expiration.DataExpiracao, false, true,
                     kColumnWidth);
  else columns.AddFloat(rcExpiration, BoolToLocalizedText(false), 0, false, true, kColumnWidth);
}

void AddClientFeatures(TRegistrationExtendedColumns& columns, const TRecursosUsuario& features) {
  AddNumberOrNo(columns, rcUserInactivityLogout, features.Inactivity.InactivityLogout,
                features.Inactivity.InactivityTime);
  // A forced language shows its name looked up by LanguageID; otherwise the column shows the
  // localized false text.
  AddText(columns, rcUserForceLanguage,
          features.Language.ForceLanguage ? GetLanguageNameByID(features.Language.LanguageID)
                                          : BoolToLocalizedText(false));
}

void AddPolicies(TRegistrationExtendedColumns& columns, const TUserPolicies& policies) {
  // PTZ priority has no on/off flag, so it is always shown as a plain integer.
  columns.AddInteger(rcUserPolicyPTZPriority, policies.PTZ.LockPriority, false, true, kColumnWidth);
  AddNumberOrNo(columns, rcUserPolicyLimitSimultaneosCameraView, policies.LiveView.LimitSimultaneousCameraView,
                policies.LiveView.SimultaneousCameras);
  AddNumberOrNo(columns, rcUserPolicyRestrictMediaPlayback, policies.MediaPlayback.RestrictPlayback,
                policies.MediaPlayback.RestrictMinutes);
  AddYesNo(columns, rcUserPolicyForceEncryptedExporting, policies.MediaExporting.ForceEncryption);
  AddNumberOrNo(columns, rcUserPolicyUserAccessLimit, policies.AccessLimit.LimitSimultaneousLogin,
                policies.AccessLimit.SimultaneousLogin);
  AddYesNo(columns, rcUserPolicyIgnoreGroupPolicy, policies.IgnoreGroupPolicies);
}

// False when the object carries no data.
template <class T>
bool ReadObjectData(T& record, const TSystemObjectData& data) {
  // Empty data short-circuits before Deserialize, so the record keeps its current contents;
  // otherwise the result is Deserialize's.
  return !data.ObjectData.empty() && record.Deserialize(data.ObjectData);
}

// Whole days from `from` to `to` (whole-day parts), not below 0.
int WholeDaysBetween(TDateTime from, TDateTime to) {
  // trunc drops the time of day, so from 45000.9 to 45002.1 gives 45002 - 45000 = 2 days.
  const double days = std::trunc(to) - std::trunc(from);
  // Written as !(days > 0) so that a NaN, for which every comparison is false, also yields 0.
  if (!(days > 0)) return 0;
  // Saturates at the int maximum instead of casting a too-large double.
  return days >= std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : static_cast<int>(days);
}

// Addresses by name only; the password, the password flags and the server's
// data not at all; the one-time-password key by name only (its values are
// never in the comparison).
int UserDiffCallback(std::string& path, std::string&, std::string&) {
  // Return 1 marks a path to show by name only, 2 a path left out, 0 a path shown with values.
  // This test runs first, so a path matching both lines gets 1.
  if (TextContains(path, "IPs") || TextEqualsAscii(path, "LoginOTP.Key")) return 1;
  if (TextContains(path, "Senha") || TextStartsWith("System.", path)) return 2;
  return 0;
}

// Only the addresses are reduced to their name; every other group path returns 0 and shows with
// values.
int GroupDiffCallback(std::string& path, std::string&, std::string&) { return TextContains(path, "IPs") ? 1 : 0; }

}  // namespace

std::string UserTypeCaption(TUserType value) {
  switch (value) {
    case TUserType::utSentrova: return TranslateText("IDS_206006");
    case TUserType::utActiveDirectory: return TranslateText("IDS_206007");
  }
  // Reached only for a value that matches no listed enumerator, such as TUserType(5).
  return {};
}

std::string UserAuthenticationMethodCaption(TUserAuthenticationMethod value) {
  switch (value) {
    case TUserAuthenticationMethod::amUsername: return TranslateText("IDS_206002");
    case TUserAuthenticationMethod::amBiopass: return TranslateText("IDS_206003");
    case TUserAuthenticationMethod::amUsernameOrBiopass: return TranslateText("IDS_206004");
    case TUserAuthenticationMethod::amUsernameAndBiopass: return TranslateText("IDS_206005");
  }
  return {};
}

// ---------------------------------------------------------------------------
// Sub-records

bool TUserLoginBlockAccountOnInvalidPass::Validate() {
  // A negative count becomes 0, e.g. -2 to 0; 5 stays 5.
  Attempts = std::max(Attempts, 0);
  return true;
}

bool TDadosUsuarioExpiracao::Validate() {
  // The static bounds are built once, on the first call.
  static const TDateTime kFirst = EncodeDate(100, 1, 1);
  static const TDateTime kLast = EncodeDateTime(9999, 12, 31, 23, 59, 59, 999);
  // NaN is tested first because std::clamp would pass a NaN through unchanged; NaN becomes 0.
  DataExpiracao = std::isnan(DataExpiracao) ? 0 : std::clamp(DataExpiracao, kFirst, kLast);
  return true;
}

int TDadosUsuarioExpiracao::ExpirationDays() const {
  if (!Expira) return -1;
  // Example: now 45000.6, expiry 45003.2 gives 3. An expiry today or earlier gives 0, which
  // IsExpired treats as expired.
  return WholeDaysBetween(NowDateTime(), DataExpiracao);
}

bool TUserPolicyPTZ::Validate() {
  // 0 or a negative priority becomes 1.
  LockPriority = std::max(LockPriority, 1);
  return true;
}

bool TUserPolicyLiveView::Validate() {
  SimultaneousCameras = std::max(SimultaneousCameras, 1);
  return true;
}

bool TUserPolicyMediaPlayback::Validate() {
  RestrictMinutes = std::max(RestrictMinutes, 1);
  return true;
}

bool TUserPolicyAccessLimit::Validate() {
  SimultaneousLogin = std::max(SimultaneousLogin, 1);
  return true;
}

bool TUserPolicies::Validate() {
  // Every sub-record Validate shown here returns true and only corrects values, so the results are
  // not checked.
  PTZ.Validate();
  LiveView.Validate();
  MediaPlayback.Validate();
  MediaExporting.Validate();
  AccessLimit.Validate();
  return true;
}

// ---------------------------------------------------------------------------
// TDadosUsuario

bool TDadosUsuario::Validate() {
  // The names are trimmed before the empty check, so a name of only spaces is rejected.
  Usuario = Trim(Usuario);
  Descricao = Trim(Descricao);
  if (Usuario.empty()) return false;
  // The first three calls always return true, so the result is that of Recursos.Validate.
  return LoginOptions.Validate() && ContaExpiracao.Validate() && Policies.Validate() && Recursos.Validate();
}

TBytes TDadosUsuario::Serialize() const { return TRecordSerialization::Serialize(*this); }

bool TDadosUsuario::Deserialize(const TBytes& data) { return DeserializeRecordStrict(*this, data); }

TSystemObjectData TDadosUsuario::ToSystemObject(bool includeData) const {
  // Both ids are left as empty TQUIDs. Without includeData the object carries empty bytes, which
  // FromSystemObject rejects.
  return TSystemObjectData::Create(TSystemObjectType::soUser, TQUID{}, Usuario, Descricao, TQUID{},
                                   includeData ? Serialize() : TBytes{});
}

bool TDadosUsuario::FromSystemObject(const TSystemObjectData& data) { return ReadObjectData(*this, data); }

bool TDadosUsuario::AnalyseDiff(const TDadosUsuario& newData, std::string& diff) const {
  // The diff runs first so the text holds every field change before the password line is appended.
  const bool differs = TRecordDiffAnalyser<TDadosUsuario>::AnalyseDiff(*this, newData, diff, &UserDiffCallback);
  if (!newData.SalvarSenha) return differs;
  // The line carries empty old and new values so no password reaches the text. The result is true
  // even when nothing else differs.
  TDiffAnalyserUtils::AddDiffValue("Password", "", "", diff, false);
  return true;
}

void TDadosUsuario::GetExtendedColumnItems(TRegistrationExtendedColumns& columns) const {
  AddNameColumns(columns, Usuario, Descricao);
  const auto& block = LoginOptions.BlockAccountOnInvalidPass;
  AddNumberOrNo(columns, rcUserBlockOnInvalidAuthentication, block.Activate, block.Attempts);
  AddText(columns, rcType, UserTypeCaption(UserType));
  AddYesNo(columns, rcUserBlocked, ContaOpcoes.ContaBloqueada);
  // The stored flag forbids changing the password, so it is negated to show whether a change is
  // allowed.
  AddYesNo(columns, rcUserCanChangePassword, !ContaOpcoes.NaoTrocarSenha);
  AddYesNo(columns, rcUserForceChangePassword, ContaOpcoes.ForceChangePassword);
  AddExpiration(columns, ContaExpiracao);
  AddText(columns, rcUserAuthenticationMethod, UserAuthenticationMethodCaption(AuthenticationMethod));
  AddYesNo(columns, rcUserOTPAuthentication, LoginOTP.Active);
  AddMemo(columns, Memo);
  AddClientFeatures(columns, Recursos);
  AddPolicies(columns, Policies);
  // LastLogin 0 means never and shows 0. Example: last login 45000.9, now 45002.1 gives 2. A login
  // earlier today also shows 0.
  const int days = System.LastLogin > 0 ? WholeDaysBetween(System.LastLogin, NowDateTime()) : 0;
  columns.AddInteger(rcUserDaysSinceLastLogin, days, false, true, kColumnWidth);
}

TBytes TDadosUsuario::ExtendedColumns() const { return ColumnsOf(*this); }

// ---------------------------------------------------------------------------
// TUserGroupData

bool TUserGroupData::Validate() {
  Group = Trim(Group);
  Description = Trim(Description);
  if (Group.empty()) return false;
  // Only the expiry is corrected; the group's policies and client features are not validated here.
  return Expiration.Validate();
}

TBytes TUserGroupData::Serialize() const { return TRecordSerialization::Serialize(*this); }

bool TUserGroupData::Deserialize(const TBytes& data) { return DeserializeRecordStrict(*this, data); }

TSystemObjectData TUserGroupData::ToSystemObject(bool includeData) const {
  return TSystemObjectData::Create(TSystemObjectType::soUserGroup, TQUID{}, Group, Description, TQUID{},
                                   includeData ? Serialize() : TBytes{});
}

bool TUserGroupData::FromSystemObject(const TSystemObjectData& data) { return ReadObjectData(*this, data); }

bool TUserGroupData::AnalyseDiff(const TUserGroupData& newData, std::string& diff) const {
  return TRecordDiffAnalyser<TUserGroupData>::AnalyseDiff(*this, newData, diff, &GroupDiffCallback);
}

void TUserGroupData::GetExtendedColumnItems(TRegistrationExtendedColumns& columns) const {
  // The group shows Activated where a user shows its login-blocking column; the other shared
  // columns keep the user's relative order.
  AddNameColumns(columns, Group, Description);
  AddYesNo(columns, rcActivated, Active);
  AddText(columns, rcType, UserTypeCaption(GroupType));
  AddMemo(columns, Memo);
  AddExpiration(columns, Expiration);
  AddClientFeatures(columns, ClientFeatures);
  AddPolicies(columns, Policies);
}

TBytes TUserGroupData::ExtendedColumns() const { return ColumnsOf(*this); }

}  // namespace sentrova::events
