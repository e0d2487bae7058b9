/*
 * Exercises the mobile camera server library in several areas: configuration validation and
 * derived ports, how config sections nest into parameter sets, and what survives a damaged
 * section. It also covers golden byte forms of device, SSL and status records, command round
 * trips, status lists and their traffic total, and the login digest and nonce helpers. Expected
 * byte images are built with the Header/Entry helpers from the events test support. Each
 * expectation is therefore a complete parameter-set form: an entry count followed by the entries
 * in order.
 */
#include "lib/media/playback/UMobileCameraServerLibrary.h"

#include <climits>

#include <gtest/gtest.h>

#include "lib/events/tests/ParamBytes.h"

namespace sentrova::media {
namespace {

using namespace sentrova::base;
using namespace sentrova::events::test;
using enum TSSLVersionMethod;

TEST(LibMediaMobileCameraServer, ConfigurationChecksAndPorts) {
  TMobileCameraServerConfigData config;
  EXPECT_TRUE(config.Validate());
  EXPECT_EQ(config.Network.AdminPort, 8650);
  EXPECT_TRUE(config.Streaming.WaitingInputMessage);

  // Each case applies one change to a fresh default config, so the single change alone must make
  // Validate fail; the defaults were shown valid above.
  struct Case {
    const char* name;
    void (*change)(TMobileCameraServerConfigData&);
  };
  // Port 0 is refused even while UseSSL is off, so the range checks do not depend on the switch;
  // 65536 is one past the 16-bit port range, and enum value 6 lies past the highest version.
  const Case invalid[] = {
      {"TLS admin port 0 with TLS off", [](auto& c) { c.Network.SSL.AdminPort = 0; }},
      {"TLS stream port 65536", [](auto& c) { c.Network.SSL.StreamPort = 65536; }},
      {"plain HTTP port -1", [](auto& c) { c.Network.HTTPPort = -1; }},
      {"maximum beyond TLS 1.3", [](auto& c) { c.Network.SSL.MaxVersion = static_cast<TSSLVersionMethod>(6); }},
  };
  for (const auto& c : invalid) {
    TMobileCameraServerConfigData changed;
    c.change(changed);
    EXPECT_FALSE(changed.Validate()) << c.name;
  }

  // GetHTTPPort reports 0 while UseSSL is false; once it is set, the three TLS ports read 8450,
  // 8451 and 8452 by default.
  TMobileCameraServerConfigDataNetworkSsl ssl;
  EXPECT_EQ(ssl.GetHTTPPort(), 0);
  ssl.UseSSL = true;
  EXPECT_EQ(ssl.GetAdminPort(), 8450);
  EXPECT_EQ(ssl.GetHTTPPort(), 8451);
  EXPECT_EQ(ssl.GetStreamPort(), 8452);

  // EffectiveMinVersion lifts anything below TLS 1.2 to TLS 1.2: a minimum of TLS1 still validates
  // but reports 1.2, while 1.3 passes through unchanged.
  EXPECT_EQ(ssl.EffectiveMinVersion(), sslVerTLS1_2);
  ssl.MinVersion = sslVerTLS1;
  EXPECT_TRUE(ssl.Validate());
  EXPECT_EQ(ssl.EffectiveMinVersion(), sslVerTLS1_2);
  ssl.MinVersion = sslVerTLS1_3;
  EXPECT_EQ(ssl.EffectiveMinVersion(), sslVerTLS1_3);

  TMobileDeviceDataGeneral device;
  EXPECT_TRUE(device.Active);
  // A name of only whitespace fails like an empty one, so the blank check looks past spaces.
  device.Name = " ";
  EXPECT_FALSE(device.Validate());
  device.Name = "Phone";
  EXPECT_TRUE(device.Validate());
}

TEST(LibMediaMobileCameraServer, ConfigurationRoundTripAndDamagedSections) {
  TMobileCameraServerConfigData config;
  config.General.AdminPassword = "s3cret";
  config.Network.HTTPPort = 9000;
  config.Network.SSL.UseSSL = true;
  config.Network.SSL.MinVersion = sslVerTLS1_3;
  config.Advanced.DoNotShowCameraList = true;
  // Each section is written as a bytes parameter, and SSL is a bytes parameter nested inside
  // Network; enums and booleans are stored as text, as the reads below show.
  const TBytes bytes = config.Serialize();

  TCommParams sections;
  ASSERT_TRUE(sections.Deserialize(bytes));
  TCommParams network;
  ASSERT_TRUE(network.Deserialize(sections.ReadBytesParam("Network")));
  TCommParams ssl;
  ASSERT_TRUE(ssl.Deserialize(network.ReadBytesParam("SSL")));
  EXPECT_EQ(ssl.ReadStringParam("MinVersion"), "sslVerTLS1_3");
  EXPECT_EQ(ssl.ReadStringParam("UseSSL"), "True");

  TMobileCameraServerConfigData back;
  ASSERT_TRUE(back.Deserialize(bytes));
  EXPECT_EQ(back.General.AdminPassword.AsString(), "s3cret");
  EXPECT_EQ(back.Network.HTTPPort, 9000);
  EXPECT_EQ(back.Network.SSL.MinVersion, sslVerTLS1_3);
  EXPECT_TRUE(back.Advanced.DoNotShowCameraList);

  // Network is replaced by seven bytes that do not form a parameter set; the other sections are
  // copied from the good image, where Advanced holds true.
  TCommParams damaged;
  damaged.CreateBytesParam("General", sections.ReadBytesParam("General"));
  damaged.CreateBytesParam("Network", TBytes{1, 2, 3, 4, 5, 6, 7});
  damaged.CreateBytesParam("Streaming", sections.ReadBytesParam("Streaming"));
  damaged.CreateBytesParam("Advanced", sections.ReadBytesParam("Advanced"));
  TMobileCameraServerConfigData partial;
  partial.Network.HTTPPort = 1;
  // Sections are read in order, and reading stops at the first failure. General is applied.
  // Network is reset to its defaults, so the preset HTTPPort 1 becomes 8651. Advanced comes after
  // the failure, so it keeps false rather than the image's true.
  EXPECT_FALSE(partial.Deserialize(damaged.Serialize()));
  EXPECT_EQ(partial.General.AdminPassword.AsString(), "s3cret");
  EXPECT_EQ(partial.Network.HTTPPort, 8651);
  EXPECT_FALSE(partial.Network.SSL.UseSSL);
  EXPECT_FALSE(partial.Advanced.DoNotShowCameraList);

  // The set-config command's parameters load straight into a config reply, so both use one layout;
  // a parameter set with no config in it is refused.
  TCommCommandMCSSetConfig set(config);
  TCommCommandMCSConfig reply;
  ASSERT_TRUE(reply.LoadParams(set.GetParams()));
  EXPECT_EQ(reply.Config.Network.HTTPPort, 9000);
  TCommParams none;
  EXPECT_FALSE(reply.LoadParams(none));
}

TEST(LibMediaMobileCameraServer, GoldenDeviceAndStatusForms) {
  TMobileDeviceData device;
  device.General.Name = "Phone";
  device.General.Password = "pw";
  // Entries follow declaration order. Active is written as the text "True" rather than a boolean
  // entry, and the empty description still gets an entry.
  const TBytes general = Cat({Header(4), Entry("Name", kString, TextData("Phone")),
                              Entry("Description", kString, TextData("")), Entry("Password", kString, TextData("pw")),
                              Entry("Active", kString, TextData("True"))});
  EXPECT_EQ(device.General.Serialize(), general);
  // The device record wraps its General section as a single bytes entry.
  EXPECT_EQ(device.Serialize(), Cat({Header(1), Entry("General", kBytes, general)}));

  TMobileCameraServerConfigDataNetworkSsl ssl;
  ssl.CipherList = "HIGH";
  // Every SSL field is written even at its default: ports as integers, versions by enum name, and
  // UseSSL as text.
  EXPECT_EQ(ssl.Serialize(),
            Cat({Header(8), Entry("UseSSL", kString, TextData("False")), Entry("AdminPort", kInteger, IntData(8450)),
                 Entry("HTTPPort", kInteger, IntData(8451)), Entry("StreamPort", kInteger, IntData(8452)),
                 Entry("CipherList", kString, TextData("HIGH")), Entry("CryptoGroups", kString, TextData("")),
                 Entry("MinVersion", kString, TextData("sslVerTLS1_2")),
                 Entry("MaxVersion", kString, TextData("sslVerMax"))}));

  // The two status counts are integer entries, and a negative traffic value is stored as given.
  TMobileCameraServerStatus status{3, -4};
  EXPECT_EQ(status.Serialize(), Cat({Header(2), Entry("DeviceConnections", kInteger, IntData(3)),
                                     Entry("DeviceTraffic", kInteger, IntData(-4))}));
}

TEST(LibMediaMobileCameraServer, DeviceMessagesCarryTheRegistrationResultTwoWays) {
  TMobileDeviceData data;
  data.General.Name = "Phone";
  data.General.Active = false;
  TCommCommandMCSMobileDevice device(data);
  device.RegistrationError = TRegistrationError::reObjectNotFound;
  TCommParams params;
  // SaveParams writes two parameters, Data first and then RegistrationError as an integer;
  // reObjectNotFound is written as 2.
  ASSERT_TRUE(device.SaveParams(params));
  ASSERT_EQ(params.GetCount(), 2);
  EXPECT_EQ(params.GetParam(0)->Name(), "Data");
  EXPECT_EQ(params.ReadIntegerParam("RegistrationError"), 2);
  TCommCommandMCSMobileDevice back;
  ASSERT_TRUE(back.LoadParams(params));
  EXPECT_EQ(back.RegistrationError, TRegistrationError::reObjectNotFound);
  EXPECT_EQ(back.Data.General.Name, "Phone");
  EXPECT_FALSE(back.Data.General.Active);

  TCommParams withoutResult;
  withoutResult.CreateBytesParam("Data", data.Serialize());
  // RegistrationError is required on load: Data alone is refused.
  EXPECT_FALSE(back.LoadParams(withoutResult));

  TCommCommandMCSMobileDeviceResponse response;
  // The response writes its error as the enum name, not as the integer the device command uses.
  EXPECT_EQ(response.GetParams().ReadStringParam("RegistrationError"), "reNone");

  TCommCommandMCSSetMobileDevice set(data);
  TCommCommandMCSSetMobileDevice setBack;
  ASSERT_TRUE(setBack.LoadParams(set.GetParams()));
  EXPECT_EQ(setBack.Data.General.Name, "Phone");

  // The flag goes out as the text "True"; the second argument is a comma-separated list of device
  // names.
  TCommCommandMCSSetMobileDeviceActive active(true, "Phone,Tablet");
  EXPECT_EQ(active.GetParams().ReadStringParam("Active"), "True");
  TCommCommandMCSLoginResponse login(true);
  EXPECT_EQ(login.GetParams().ReadStringParam("OK"), "True");
}

TEST(LibMediaMobileCameraServer, StatusMessage) {
  TCommCommandMCSStatus empty;
  TCommCommandMCSStatus back;
  // A stale entry is added first; loading the empty command must clear it rather than append to
  // it.
  back.DeviceConnections.Add({1, "old", "", 5, 0});
  ASSERT_TRUE(back.LoadParams(empty.GetParams()));
  EXPECT_EQ(back.DeviceConnections.Count(), 0);
  EXPECT_EQ(back.DeviceConnections.TotalTraffic(), 0);

  TCommCommandMCSStatus full;
  full.Status = {2, 99};
  // The fourth fields are INT_MAX and 1, and the total is kept in 32 bits, so it comes back as
  // INT_MIN. ConnectionTime holds 4000000000, which is above INT_MAX, and it survives the round
  // trip.
  full.DeviceConnections.Add({1, "Phone", "10.0.0.2", INT_MAX, 4000000000u});
  full.DeviceConnections.Add({2, "Tablet", "10.0.0.3", 1, 0});
  EXPECT_EQ(full.DeviceConnections.TotalTraffic(), INT_MIN);
  ASSERT_TRUE(back.LoadParams(full.GetParams()));
  EXPECT_EQ(back.Status.DeviceTraffic, 99);
  ASSERT_EQ(back.DeviceConnections.Count(), 2);
  EXPECT_EQ(back.DeviceConnections[0].ConnectionTime, 4000000000u);
  EXPECT_EQ(back.DeviceConnections[1].Address, "10.0.0.3");

  // LoadParams accepts the sections only in the form GetParams writes them; the same records
  // stored directly with Serialize are refused, and so is a set with no Status.
  TCommParams uncompressed;
  uncompressed.CreateBytesParam("Status", full.Status.Serialize());
  uncompressed.CreateBytesParam("DeviceConnections", full.DeviceConnections.Serialize());
  EXPECT_FALSE(back.LoadParams(uncompressed));
  TCommParams noStatus;
  EXPECT_FALSE(back.LoadParams(noStatus));
}

TEST(LibMediaMobileCameraServer, LoginAuthentication) {
  // The digest is 64 hex digits. The check ignores letter case, but any change to the password
  // (including its case) or the nonce fails, and so does a short or empty digest.
  EXPECT_EQ(MCSComputeAuth("pass", "abc", "def"), "fc46358f584e052d160cf23a3144c27fc6a4e980a9a957acbb20c44835c67c15");
  EXPECT_TRUE(MCSCheckAuth("pass", "abc", "def", "fc46358f584e052d160cf23a3144c27fc6a4e980a9a957acbb20c44835c67c15"));
  EXPECT_TRUE(MCSCheckAuth("pass", "abc", "def", "FC46358F584E052D160CF23A3144C27FC6A4E980A9A957ACBB20C44835C67C15"));
  EXPECT_FALSE(MCSCheckAuth("pass", "abc", "deg", "fc46358f584e052d160cf23a3144c27fc6a4e980a9a957acbb20c44835c67c15"));
  EXPECT_FALSE(MCSCheckAuth("Pass", "abc", "def", "fc46358f584e052d160cf23a3144c27fc6a4e980a9a957acbb20c44835c67c15"));
  EXPECT_FALSE(MCSCheckAuth("pass", "abc", "def", "fc46358f"));
  EXPECT_FALSE(MCSCheckAuth("pass", "abc", "def", ""));

  // Each nonce is 32 lowercase hex digits, and two calls give different values.
  const std::string nonce = MCSNewNOnce();
  EXPECT_EQ(nonce.size(), 32u);
  EXPECT_EQ(nonce.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(nonce, MCSNewNOnce());
}

}  // namespace
}  // namespace sentrova::media
