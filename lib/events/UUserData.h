#pragma once
// The records of user accounts and user groups: name and password, login
// restrictions and options, one-time passwords, account options and expiry,
// rights and client restrictions, policies, ownership identification,
// authentication method and the data the server keeps. Each record validates
// itself, serializes by field name, converts to and from a system object,
// compares itself into an audit change text and describes itself in extended
// list columns.
//
// Secrets (the password and the one-time-password key) are TSafeString fields:
// they travel as plain strings because peers need them, but never reach audit
// texts or columns.
#include <cstdint>
#include <string>
#include <string_view>

#include <boost/describe/enum.hpp>

#include "base/SafeString.h"
#include "lib/base/UBookmarks.h"
#include "lib/base/USimpleDataList.h"
#include "lib/events/UEventsHelpers.h"
#include "lib/events/UExtendedColumns.h"
#include "lib/events/USystemObjects.h"
#include "lib/events/UUserRights.h"

namespace sentrova::events {

using dossiva::base::TSafeString;
using sentrova::base::TColor;
using sentrova::base::TDateTime;

enum class TUserType : std::uint8_t { utSentrova, utActiveDirectory };
BOOST_DESCRIBE_ENUM(TUserType, utSentrova, utActiveDirectory)

enum class TUserAuthenticationMethod : std::uint8_t {
  amUsername,
  amBiopass,
  amUsernameOrBiopass,
  amUsernameAndBiopass
};
BOOST_DESCRIBE_ENUM(TUserAuthenticationMethod, amUsername, amBiopass, amUsernameOrBiopass, amUsernameAndBiopass)

enum class TUserOwnershipIdentificationWatermarkTextPosition : std::uint8_t {
  wpTopLeft,
  wpTopRight,
  wpCenter,
  wpBottomLeft,
  wpBottomRight
};
BOOST_DESCRIBE_ENUM(TUserOwnershipIdentificationWatermarkTextPosition, wpTopLeft, wpTopRight, wpCenter, wpBottomLeft,
                    wpBottomRight)

// Translated captions; empty for a value outside the enumeration.
std::string UserTypeCaption(TUserType value);
std::string UserAuthenticationMethodCaption(TUserAuthenticationMethod value);

// ---------------------------------------------------------------------------
// Sub-records

struct TUserLoginRestrictions {
  TBytes Schedule;  // carried and compared, not read
  std::string IPs;

  void SetDefaults() { *this = TUserLoginRestrictions{}; }
};
BOOST_DESCRIBE_STRUCT(TUserLoginRestrictions, (), (Schedule, IPs))

struct TUserLoginBlockAccountOnInvalidPass {
  bool Activate = false;
  std::int32_t Attempts = 3;

  void SetDefaults() { *this = TUserLoginBlockAccountOnInvalidPass{}; }
  // Attempts raised to at least 0; always true.
  bool Validate();
};
BOOST_DESCRIBE_STRUCT(TUserLoginBlockAccountOnInvalidPass, (), (Activate, Attempts))

struct TUserLoginOptions {
  TUserLoginBlockAccountOnInvalidPass BlockAccountOnInvalidPass;

  void SetDefault() { BlockAccountOnInvalidPass.SetDefaults(); }
  bool Validate() { return BlockAccountOnInvalidPass.Validate(); }
};
BOOST_DESCRIBE_STRUCT(TUserLoginOptions, (), (BlockAccountOnInvalidPass))

struct TUserLoginOTP {
  bool Active = false;
  TSafeString Key;

  void SetDefault() { *this = TUserLoginOTP{}; }
  bool IsActive() const { return Active && !Key.IsEmpty(); }
};
BOOST_DESCRIBE_STRUCT(TUserLoginOTP, (), (Active, Key))

struct TDadosUsuarioOpcoes {
  bool NaoTrocarSenha = false;       // the user may not change the own password
  bool ContaBloqueada = false;       // the account is blocked
  bool ForceChangePassword = false;  // a new password is required at the next login

  void SetDefaults() { *this = TDadosUsuarioOpcoes{}; }
};
BOOST_DESCRIBE_STRUCT(TDadosUsuarioOpcoes, (), (NaoTrocarSenha, ContaBloqueada, ForceChangePassword))

struct TDadosUsuarioExpiracao {
  bool Expira = false;
  TDateTime DataExpiracao = 0;

  void SetDefaults() { *this = TDadosUsuarioExpiracao{}; }
  // DataExpiracao into 0100-01-01 00:00:00 .. 9999-12-31 23:59:59.999; always true.
  bool Validate();
  // -1 without expiry; otherwise the days from today to the expiry date, not below 0.
  int ExpirationDays() const;
  // An account whose expiry date is today or past is expired.
  bool IsExpired() const { return ExpirationDays() == 0; }
};
BOOST_DESCRIBE_STRUCT(TDadosUsuarioExpiracao, (), (Expira, DataExpiracao))
SENTROVA_DATETIME_FIELDS(TDadosUsuarioExpiracao, DataExpiracao)

struct TUserPolicyPTZ {
  std::int32_t LockPriority = 1;

  void SetDefaults() { *this = TUserPolicyPTZ{}; }
  bool Validate();  // LockPriority at least 1
};
BOOST_DESCRIBE_STRUCT(TUserPolicyPTZ, (), (LockPriority))

struct TUserPolicyLiveView {
  bool LimitSimultaneousCameraView = false;
  std::int32_t SimultaneousCameras = 1;

  void SetDefaults() { *this = TUserPolicyLiveView{}; }
  bool Validate();  // SimultaneousCameras at least 1
};
BOOST_DESCRIBE_STRUCT(TUserPolicyLiveView, (), (LimitSimultaneousCameraView, SimultaneousCameras))

struct TUserPolicyMediaPlayback {
  bool RestrictPlayback = false;
  std::int32_t RestrictMinutes = 60;

  void SetDefaults() { *this = TUserPolicyMediaPlayback{}; }
  bool Validate();  // RestrictMinutes at least 1
};
BOOST_DESCRIBE_STRUCT(TUserPolicyMediaPlayback, (), (RestrictPlayback, RestrictMinutes))

struct TUserPolicyMediaExporting {
  bool ForceEncryption = false;

  void SetDefault() { *this = TUserPolicyMediaExporting{}; }
  bool Validate() { return true; }
};
BOOST_DESCRIBE_STRUCT(TUserPolicyMediaExporting, (), (ForceEncryption))

struct TUserPolicyAccessLimit {
  bool LimitSimultaneousLogin = false;
  std::int32_t SimultaneousLogin = 1;

  void SetDefaults() { *this = TUserPolicyAccessLimit{}; }
  bool Validate();  // SimultaneousLogin at least 1
};
BOOST_DESCRIBE_STRUCT(TUserPolicyAccessLimit, (), (LimitSimultaneousLogin, SimultaneousLogin))

struct TUserPolicies {
  bool IgnoreGroupPolicies = false;
  TUserPolicyPTZ PTZ;
  TUserPolicyLiveView LiveView;
  TUserPolicyMediaPlayback MediaPlayback;
  TUserPolicyMediaExporting MediaExporting;
  TUserPolicyAccessLimit AccessLimit;

  void SetDefaults() { *this = TUserPolicies{}; }
  // The five policies' Validate in order; always true.
  bool Validate();
};
BOOST_DESCRIBE_STRUCT(TUserPolicies, (),
                      (IgnoreGroupPolicies, PTZ, LiveView, MediaPlayback, MediaExporting, AccessLimit))

struct TUserOwnershipIdentificationWebCustomization {
  bool Customized = false;
  std::string Filename;
  std::string Company;

  void SetDefaults() { *this = TUserOwnershipIdentificationWebCustomization{}; }
};
BOOST_DESCRIBE_STRUCT(TUserOwnershipIdentificationWebCustomization, (), (Customized, Filename, Company))

struct TUserOwnershipIdentificationWatermarkText {
  std::string Text;
  TColor Color = 16777215;  // white
  std::int32_t Size = 26;
  TUserOwnershipIdentificationWatermarkTextPosition Position =
      TUserOwnershipIdentificationWatermarkTextPosition::wpBottomRight;

  void SetDefaults() { *this = TUserOwnershipIdentificationWatermarkText{}; }
};
BOOST_DESCRIBE_STRUCT(TUserOwnershipIdentificationWatermarkText, (), (Text, Color, Size, Position))

struct TUserOwnershipIdentificationWatermark {
  bool UseWatermark = false;
  TUserOwnershipIdentificationWatermarkText Text;

  void SetDefaults() { *this = TUserOwnershipIdentificationWatermark{}; }
};
BOOST_DESCRIBE_STRUCT(TUserOwnershipIdentificationWatermark, (), (UseWatermark, Text))

struct TUserOwnershipIdentification {
  TUserOwnershipIdentificationWebCustomization WebCustomization;
  TUserOwnershipIdentificationWatermark Watermark;

  void SetDefaults() { *this = TUserOwnershipIdentification{}; }
};
BOOST_DESCRIBE_STRUCT(TUserOwnershipIdentification, (), (WebCustomization, Watermark))

struct TUserSystemData {
  TDateTime LastLogin = 0;  // 0: never

  void SetDefaults() { *this = TUserSystemData{}; }
};
BOOST_DESCRIBE_STRUCT(TUserSystemData, (), (LastLogin))
SENTROVA_DATETIME_FIELDS(TUserSystemData, LastLogin)

// ---------------------------------------------------------------------------
// The user

struct TDadosUsuario {
  std::string Usuario;  // the user name; the key of the user in lists
  TSafeString Senha;    // the password as the sender supplied it
  bool SalvarSenha = false;  // Senha holds a new password for the receiver to store
  std::string Descricao;
  std::string Memo;
  TUserType UserType = TUserType::utSentrova;
  TUserLoginRestrictions LoginRestrictions;
  TUserLoginOptions LoginOptions;
  TUserLoginOTP LoginOTP;
  TDadosUsuarioOpcoes ContaOpcoes;
  TDadosUsuarioExpiracao ContaExpiracao;
  TDireitosUsuario Direitos;
  TRecursosUsuario Recursos;
  TUserPolicies Policies;
  TUserOwnershipIdentification OwnershipIdentification;
  TUserAuthenticationMethod AuthenticationMethod = TUserAuthenticationMethod::amUsername;
  TBytes Fingerprints;  // templates of the fingerprint reader, carried unread
  TUserSystemData System;

  void SetDefaults() { *this = TDadosUsuario{}; }
  // Trims Usuario and Descricao; false for an empty name (nothing else is then
  // corrected); otherwise corrects the login options, expiry, policies and
  // client features in place.
  bool Validate();

  TBytes Serialize() const;
  bool Deserialize(const TBytes& data);

  // An soUser object named Usuario, described by Descricao, carrying Serialize
  // when includeData.
  TSystemObjectData ToSystemObject(bool includeData) const;
  // False when the object carries no data.
  bool FromSystemObject(const TSystemObjectData& data);

  // diff becomes the audit change text from this record to newData; true when
  // any field differs. Password fields and the server's data stay out of the
  // text, the addresses and the one-time-password key show by name only; a new
  // password to store adds the line "Password".
  bool AnalyseDiff(const TDadosUsuario& newData, std::string& diff) const;

  void GetExtendedColumnItems(TRegistrationExtendedColumns& columns) const;
  TBytes ExtendedColumns() const;
};
BOOST_DESCRIBE_STRUCT(TDadosUsuario, (),
                      (Usuario, Senha, SalvarSenha, Descricao, Memo, UserType, LoginRestrictions, LoginOptions,
                       LoginOTP, ContaOpcoes, ContaExpiracao, Direitos, Recursos, Policies, OwnershipIdentification,
                       AuthenticationMethod, Fingerprints, System))

// Users in insertion order (by name in sorted mode); Locate and Remove by name.
class TUserDataList : public TNamedDataList<TDadosUsuario, &TDadosUsuario::Usuario> {
 public:
  using TNamedDataList::TNamedDataList;
};

// ---------------------------------------------------------------------------
// The user group

struct TUserGroupData {
  bool Active = true;
  std::string Group;  // the group name; the key of the group in lists
  std::string Description;
  std::string Users;  // the members' user names
  TUserType GroupType = TUserType::utSentrova;
  std::string Memo;
  TUserLoginRestrictions LoginRestrictions;
  TDadosUsuarioExpiracao Expiration;
  TDireitosUsuario Rights;
  TRecursosUsuario ClientFeatures;
  TUserPolicies Policies;

  void SetDefaults() { *this = TUserGroupData{}; }
  // Trims Group and Description; false for an empty name; otherwise clamps the
  // expiry date.
  bool Validate();

  TBytes Serialize() const;
  bool Deserialize(const TBytes& data);
  TSystemObjectData ToSystemObject(bool includeData) const;
  bool FromSystemObject(const TSystemObjectData& data);
  // The addresses show by name only; every other change with its values.
  bool AnalyseDiff(const TUserGroupData& newData, std::string& diff) const;
  void GetExtendedColumnItems(TRegistrationExtendedColumns& columns) const;
  TBytes ExtendedColumns() const;
};
BOOST_DESCRIBE_STRUCT(TUserGroupData, (),
                      (Active, Group, Description, Users, GroupType, Memo, LoginRestrictions, Expiration, Rights,
                       ClientFeatures, Policies))

// Groups in insertion order (by name in sorted mode); Locate and Remove by name.
class TUserGroupDataList : public TNamedDataList<TUserGroupData, &TUserGroupData::Group> {
 public:
  using TNamedDataList::TNamedDataList;
};

}  // namespace sentrova::events
