/*
 * Tests TLinkableDriver and its class references. It covers static operations inherited through
 * SENTROVA_CLASS_INFO, linking decided by the classes a driver lists and their descendants,
 * unlinking on request or destruction, command delivery to partners, and coordinate notifications.
 * TVideoDriver and TAudioDriver list each other's class, and their subclasses declare nothing, so
 * every answer they give is inherited. TProbeDriver counts the commands it receives and runs a
 * hook the test sets. TCountedCommand counts its own destruction so a test can check that a
 * command is freed exactly once.
 */
#include "lib/media/drivers/ULinkableDriver.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <vector>

namespace sentrova::media {
namespace test_drivers {

// A driver whose command handler the test sets.
class TProbeDriver : public TLinkableDriver {
 public:
  // The hook runs inside ProcessCommand, which lets a test destroy or unlink partners, or throw,
  // in the middle of a delivery.
  std::function<void(TProbeDriver& self)> OnCommand;
  int Commands = 0;
  // The count rises before the hook runs, so a command whose hook throws is still counted. The
  // method returns true in every case.
  bool ProcessCommand(TLinkableDriverCommand&) override {
    ++Commands;
    if (OnCommand) OnCommand(*this);
    return true;
  }
  SENTROVA_CLASS_INFO(TProbeDriver, TLinkableDriver)
};

class TVideoDriver : public TProbeDriver {
 public:
  static bool SupportsCoordinates() { return true; }
  static TDeviceDriverExtraConnectionPortArray GetExtraConnectionPorts() {
    return {TDeviceDriverExtraConnectionPort::Create("RTSP", 554, true)};
  }
  // Only declared here: the two classes list each other's StaticClass, so this body follows
  // TAudioDriver's definition.
  static TLinkableDriverClasses GetLinkableDrivers();
  SENTROVA_CLASS_INFO(TVideoDriver, TProbeDriver)
};

class TAudioDriver : public TProbeDriver {
 public:
  static TDeviceDriverExtraParametersArray GetExtraParameters() { return {{"Codec", "G711"}}; }
  static TLinkableDriverClasses GetLinkableDrivers() { return {TVideoDriver::StaticClass()}; }
  SENTROVA_CLASS_INFO(TAudioDriver, TProbeDriver)
};

// The list names TAudioDriver, so TAudioDriver's descendants can link to this class as well.
TLinkableDriverClasses TVideoDriver::GetLinkableDrivers() { return {TAudioDriver::StaticClass()}; }

// Declares nothing of its own: answers as TVideoDriver.
class TVideoDriverHD : public TVideoDriver {
  SENTROVA_CLASS_INFO(TVideoDriverHD, TVideoDriver)
};

class TSpeakerDriver : public TAudioDriver {
  SENTROVA_CLASS_INFO(TSpeakerDriver, TAudioDriver)
};

// Counts its own destruction.
class TCountedCommand : public TLinkableDriverCommand {
 public:
  explicit TCountedCommand(int& freed) : freed_(freed) {}
  // freed_ refers to a counter owned by the test, which must outlive the command.
  ~TCountedCommand() override { ++freed_; }

 private:
  int& freed_;
};

}  // namespace test_drivers

namespace {
using namespace test_drivers;

TEST(LibMediaLinkableDriver, ClassOperationsWithoutAnObject) {
  const TDeviceDriverClass classes[] = {TDeviceDriver::StaticClass(), TVideoDriver::StaticClass(),
                                        TVideoDriverHD::StaticClass(), TAudioDriver::StaticClass()};
  EXPECT_FALSE(classes[0]->SupportsCoordinates());
  EXPECT_TRUE(classes[1]->SupportsCoordinates());
  EXPECT_TRUE(classes[2]->SupportsCoordinates()) << "an operation not redeclared is the parent's";
  ASSERT_EQ(classes[2]->GetExtraConnectionPorts().size(), 1u);
  EXPECT_EQ(classes[2]->GetExtraConnectionPorts()[0].Port, 554);
  EXPECT_TRUE(classes[1]->GetExtraParameters().empty());
  EXPECT_EQ(classes[3]->GetExtraParameters().size(), 1u);
  EXPECT_EQ(classes[2]->Name, "TVideoDriverHD");
  EXPECT_TRUE(classes[2]->InheritsFrom(TLinkableDriver::StaticClass()));
  EXPECT_FALSE(classes[1]->InheritsFrom(TAudioDriver::StaticClass()));

  // The class reference makes drivers, and an object knows its class.
  std::unique_ptr<TLinkableDriver> made = TVideoDriverHD::StaticClass()->Create();
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->ClassType(), TVideoDriverHD::StaticClass());
  const TDeviceDriver& asBase = *made;
  EXPECT_EQ(asBase.ClassType()->Name, "TVideoDriverHD");
}

TEST(LibMediaLinkableDriver, LinkingFollowsTheDeclaredClassesAndTheirDescendants) {
  TVideoDriverHD video;  // GetLinkableDrivers inherited from TVideoDriver
  TSpeakerDriver speaker;  // derived from the class video links to
  TVideoDriver otherVideo;
  TLinkableDriver plain;
  // TSpeakerDriver derives from TAudioDriver, which video's inherited list names. TVideoDriver is
  // not in that list, so otherVideo cannot link.
  EXPECT_TRUE(video.IsLinkable(speaker));
  EXPECT_FALSE(video.IsLinkable(otherVideo));
  EXPECT_FALSE(plain.IsLinkable(video)) << "a class that lists nothing links to nothing";

  video.LinkDrivers(otherVideo);  // not linkable: nothing happens
  EXPECT_EQ(video.LinkedDrivers().Count(), 0);
  video.LinkDrivers(speaker);
  // Linking is recorded on both sides, and IsLinked matches a partner of a descendant class: the
  // speaker counts as a TAudioDriver.
  EXPECT_TRUE(video.IsLinked(TAudioDriver::StaticClass()));
  EXPECT_TRUE(speaker.IsLinked(TVideoDriver::StaticClass()));
  EXPECT_FALSE(video.IsLinked(TVideoDriver::StaticClass()));
}

TEST(LibMediaLinkableDriver, UnlinkingRemovesEveryLinkAndDestructionUnlinks) {
  TVideoDriver video;
  {
    TAudioDriver audio;
    video.LinkDrivers(audio);
    video.LinkDrivers(audio);  // a pair linked twice is listed twice
    EXPECT_EQ(video.LinkedDrivers().Count(), 2);
    EXPECT_EQ(audio.LinkedDrivers().Count(), 2);
    // Unlinking from either side empties both lists, including the entry added twice.
    audio.UnlinkDrivers();
    EXPECT_EQ(video.LinkedDrivers().Count(), 0);
    EXPECT_EQ(audio.LinkedDrivers().Count(), 0);
    // This link is left in place on purpose, so that the audio driver's destruction at the end of
    // the block must remove it.
    video.LinkDrivers(audio);
  }
  EXPECT_EQ(video.LinkedDrivers().Count(), 0) << "a destroyed partner leaves no reference behind";
}

TEST(LibMediaLinkableDriver, CommandsReachPartnersLinkedAtEachCall) {
  TAudioDriver sender;
  TVideoDriver first;
  auto second = std::make_unique<TVideoDriver>();
  TVideoDriver third;
  sender.LinkDrivers(first);
  sender.LinkDrivers(*second);
  sender.LinkDrivers(third);

  // The first handler destroys the second partner and unlinks the third.
  first.OnCommand = [&](TProbeDriver&) {
    second.reset();
    third.UnlinkDrivers();
  };
  TLinkableDriverCommand command;
  // The first handler destroys the second partner and unlinks the third, so neither of them
  // receives the command. Delivery checks which partners are still linked at each step, and the
  // sender is left with first alone.
  sender.SendCommandToLinkedDrivers(command);
  EXPECT_EQ(first.Commands, 1);
  EXPECT_EQ(third.Commands, 0);
  EXPECT_EQ(sender.LinkedDrivers().Count(), 1);

  // A raising handler: the command is freed once and the exception comes through.
  int freed = 0;
  first.OnCommand = [](TProbeDriver&) { throw std::runtime_error("handler failed"); };
  // The overload taking ownership frees the command even when a handler throws.
  EXPECT_THROW(sender.SendCommandToLinkedDrivers(std::make_unique<TCountedCommand>(freed)), std::runtime_error);
  EXPECT_EQ(freed, 1);
  first.OnCommand = nullptr;
  sender.SendCommandToLinkedDrivers(std::make_unique<TCountedCommand>(freed));
  EXPECT_EQ(freed, 2);
  // Three sends reach first: the plain one, the throwing one (counted before the hook ran) and the
  // last one.
  EXPECT_EQ(first.Commands, 3);
}

TEST(LibMediaLinkableDriver, CoordinatesNotifyOnlyOnChange) {
  TDeviceDriver driver;
  int changes = 0;
  driver.OnCoordinatesChange = [&](TDeviceDriver& sender) {
    EXPECT_EQ(&sender, &driver);
    ++changes;
  };
  // Coordinates (0, 0) trigger no notification, so the driver's starting values are (0, 0). A
  // repeated pair is ignored, and a change in either value alone is enough to notify.
  driver.SetCoordinates(0.0f, 0.0f);
  EXPECT_EQ(changes, 0);
  driver.SetCoordinates(-23.5f, -46.6f);
  driver.SetCoordinates(-23.5f, -46.6f);
  EXPECT_EQ(changes, 1);
  driver.SetCoordinates(-23.5f, -46.7f);  // only the longitude
  EXPECT_EQ(changes, 2);
  EXPECT_FLOAT_EQ(driver.Longitude, -46.7f);
}

}  // namespace
}  // namespace sentrova::media
