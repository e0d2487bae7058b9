/*
 * Keeps the catalogue of media device models. It has a fixed manufacturer table indexed by code,
 * and each model holds firmware entries that name a driver class for video per compression, plus
 * audio, I/O, events, settings, edge recording, analytics, plate recognition and PTZ drivers.
 * Resolution and stream lists are keyed by compression. TMediaDeviceModelsManager owns the models:
 * a load method runs on a TLoadThread, adds models and firmwares, and must end by calling
 * SetReady, which builds the name index and releases waiting readers. The manager's lookups pass
 * CheckReady first, so other threads block until the load succeeds or fails. One process-wide
 * manager is created and destroyed by InitializeMediaDeviceModels and FinalizeMediaDeviceModels.
 */
#include "lib/media/devices/UMediaDeviceModels.h"

#include <algorithm>
#include <charconv>
#include <exception>
#include <stdexcept>

#include "base/AsciiCase.h"
#include "lib/base/UDebugger.h"
#include "lib/base/UFuncoes.h"
#include "lib/base/UProcRegistry.h"
#include "lib/base/UThreads.h"
#include "lib/media/devices/UEdgeRecordingDriver.h"
#include "lib/media/devices/UEventsDriver.h"
#include "lib/media/devices/UIODriver.h"
#include "lib/media/devices/UPTZDriver.h"
#include "lib/media/devices/USettingsDriver.h"
#include "lib/media/drivers/UMediaDriverAudio.h"
#include "lib/media/drivers/UMediaDriverVideo.h"

namespace sentrova::media {

using sentrova::base::DebuggerPresent;
using sentrova::base::TextCompare;
using sentrova::base::TextEquals;
using sentrova::base::TReadinessState;

// Each row holds a code, a display name and an optional description, which is mostly empty. Codes
// run from 1 to kMediaManufacturerCount with no gaps, so code N sits at index N - 1; the
// static_assert below rejects the build if a row is inserted out of place or a code is skipped.
constexpr std::array<TMediaManufacturer, kMediaManufacturerCount> kMediaManufacturers = {{
    {1, "2N", ""},
    {2, "360 Vision", ""},
    {3, "3M", ""},
    {4, "3S Security", ""},
    {5, "3S Vision", ""},
    {6, "3TTech", ""},
    {7, "Abus", ""},
    {8, "ACTi", ""},
    {9, "ADBrasil", ""},
    {10, "ADS", ""},
    {11, "AEON", ""},
    {12, "AeroGuard", ""},
    {13, "AGNI", ""},
    {14, "AirLive", ""},
    {15, "Aivision", ""},
    {16, "Akuvox", ""},
    {17, "A-Linking", ""},
    {18, "Alive", ""},
    {19, "Alpha-Digi", ""},
    {20, "American Dynamics", ""},
    {21, "A-MTK", ""},
    {22, "Anguatech", ""},
    {23, "Anran", ""},
    {24, "Antrica", ""},
    {25, "Apexis", ""},
    {26, "Appro", ""},
    {27, "Arecont", ""},
    {28, "Arevita", ""},
    {29, "ARH", ""},
    {30, "Arlotto", ""},
    {31, "AVer", ""},
    {32, "AvGlobal", ""},
    {33, "AviCam", ""},
    {34, "Avigilon", ""},
    {35, "Aviosys", ""},
    {36, "AVTech", ""},
    {37, "Axis", ""},
    {38, "Ayrus", ""},
    {39, "Balter", ""},
    {40, "Basler", ""},
    {41, "Benyuan", ""},
    {42, "Beward", ""},
    {43, "Bikal", ""},
    {44, "Bosch", ""},
    {45, "Braxton", ""},
    {46, "Brickcom", ""},
    {47, "Bycon", ""},
    {48, "C2P", ""},
    {49, "Camopix", ""},
    {50, "Camtron", ""},
    {51, "Canon", ""},
    {52, "Carmehil", ""},
    {53, "Cellinx", ""},
    {54, "Cellvision", ""},
    {55, "Centrium", ""},
    {56, "Certis", ""},
    {57, "Cisco", ""},
    {58, "Cita", ""},
    {59, "Citrox", ""},
    {60, "Clear", ""},
    {61, "Clebo", ""},
    {62, "CNB", ""},
    {63, "Cohu", ""},
    {64, "Commend", ""},
    {65, "Comtex", ""},
    {66, "Compro", ""},
    {67, "ControlBR", ""},
    {68, "Control ID", ""},
    {69, "ConceptPro", ""},
    {70, "Cop-BR", ""},
    {71, "Costar", ""},
    {72, "CP Plus", ""},
    {73, "CS Eletronica", ""},
    {74, "Cygnus", ""},
    {75, "Cynix", ""},
    {76, "CYTech", ""},
    {77, "CWBcam", ""},
    {78, "Dahua", ""},
    {79, "Dallmeier", ""},
    {80, "Datacabos", ""},
    {81, "Sentrova", "Sentrova - IP Surveillance System"},
    {82, "Digimerge", ""},
    {83, "Digital Watchdog", ""},
    {84, "DKseg", ""},
    {85, "D-Link", ""},
    {86, "Dinox", ""},
    {87, "DivioTec", ""},
    {88, "D-Max", ""},
    {89, "DMZ", ""},
    {90, "DTC", ""},
    {91, "Dotix", ""},
    {92, "DSS", ""},
    {93, "Dynacolor", ""},
    {94, "Dynacom", ""},
    {95, "Dynatek", ""},
    {96, "Dyno", ""},
    {97, "EagleVision", ""},
    {98, "EasyN", ""},
    {99, "eCamView", ""},
    {100, "Ecotronic", ""},
    {101, "Edimax", ""},
    {102, "Ekotech", ""},
    {103, "Elbex", ""},
    {104, "Elgin", ""},
    {105, "Elsys", ""},
    {106, "Encore", ""},
    {107, "Eneo", ""},
    {108, "Escam", ""},
    {109, "Etrovision", ""},
    {110, "Euresys", ""},
    {111, "EuroNexus", ""},
    {112, "Everfocus", ""},
    {113, "Evolution", ""},
    {114, "EXVA", ""},
    {115, "Eyenor", ""},
    {116, "Eyeview", ""},
    {117, "Ezviz", ""},
    {118, "Fanvil", ""},
    {119, "FerTec", ""},
    {120, "Fine", ""},
    {121, "FiscalTech", ""},
    {122, "Flexwatch", ""},
    {123, "Flir", ""},
    {124, "Foresight", ""},
    {125, "Foscam", ""},
    {126, "Frahm", ""},
    {127, "Gen Security", ""},
    {128, "General Eletric", ""},
    {129, "General Vision", ""},
    {130, "GeoVision", ""},
    {131, "GEOip", ""},
    {132, "Gerp IP", ""},
    {133, "Giga", ""},
    {134, "Gitel", ""},
    {135, "Golbong", ""},
    {136, "Grandstream", ""},
    {137, "Gravo", ""},
    {138, "Greatek", ""},
    {139, "Grundig", ""},
    {140, "GVI Security", ""},
    {141, "Hanwha Techwin", ""},
    {142, "Hanwha Vision", ""},
    {143, "Haytronic", ""},
    {144, "HBTech", ""},
    {145, "HDL", ""},
    {146, "Hecker", ""},
    {147, "Hikvision", ""},
    {148, "HiLook", ""},
    {149, "Hisilicon", ""},
    {150, "Histream", ""},
    {151, "Hitron", ""},
    {152, "Holowits", ""},
    {153, "Honeywell", ""},
    {154, "Horus", ""},
    {155, "Huawei", ""},
    {156, "Hunt", ""},
    {157, "Huviron", ""},
    {158, "iCanTek", ""},
    {159, "Idis", ""},
    {160, "Illustra", ""},
    {161, "iMege", ""},
    {162, "Indigo", ""},
    {163, "Infinova", ""},
    {164, "Infokrause", ""},
    {165, "Inova", ""},
    {166, "Intelbras", ""},
    {167, "Intellinet", ""},
    {168, "Inpex", ""},
    {169, "i-Pro", ""},
    {170, "iPUX", ""},
    {171, "IQinvision", ""},
    {172, "iSmart", ""},
    {173, "ITX", ""},
    {174, "I-View", ""},
    {175, "iVSEC", ""},
    {176, "JFL Alarmes", ""},
    {177, "JL Protec", ""},
    {178, "Jortan", ""},
    {179, "JVC", ""},
    {180, "Kallimage", ""},
    {181, "Kan", ""},
    {182, "Karbontech", ""},
    {183, "Kedacom", ""},
    {184, "Khomp", ""},
    {185, "Kocom", ""},
    {186, "KODO", ""},
    {187, "Kompsos", ""},
    {188, "LecVox", ""},
    {189, "Lenel", ""},
    {190, "LevelOne", ""},
    {191, "LG", ""},
    {192, "Linkbee", ""},
    {193, "Linksys", ""},
    {194, "Longse", ""},
    {195, "LS Vision", ""},
    {196, "LTV", ""},
    {197, "LuxVision", ""},
    {198, "Lynstan", ""},
    {199, "Lynx", ""},
    {200, "Mav", ""},
    {201, "Mavix", ""},
    {202, "Maxima", ""},
    {203, "MDX", ""},
    {204, "Merit Lilin", ""},
    {205, "Messoa", ""},
    {206, "MicroDigital", ""},
    {207, "Micronet", ""},
    {208, "Milesight", ""},
    {209, "Microlink", ""},
    {210, "Mobotix", ""},
    {211, "Motorola", ""},
    {212, "Moxa", ""},
    {213, "MTW", ""},
    {214, "MyTec", ""},
    {215, "Nadatel", ""},
    {216, "Nature", ""},
    {217, "Nazda", ""},
    {218, "Neocam", ""},
    {219, "NEOip", ""},
    {220, "NetVigi", ""},
    {221, "Newello", ""},
    {222, "Nexcom", ""},
    {223, "Nice", ""},
    {224, "Nixzen", ""},
    {225, "Norden", ""},
    {226, "Novacell", ""},
    {227, "NOVUS", ""},
    {228, "NVS", ""},
    {229, "Ominiware", ""},
    {230, "Oncam", ""},
    {231, "OnElectronics", ""},
    {232, "ONVIF", "Open Network Video Interface Forum"},
    {233, "Opgal", ""},
    {234, "Optex", ""},
    {235, "Optiview", ""},
    {236, "OTN", ""},
    {237, "Oxcis", ""},
    {238, "Panasonic", ""},
    {239, "Pelco", ""},
    {240, "Pixord", ""},
    {241, "Planet", ""},
    {242, "Posonic", ""},
    {243, "Positivo Seg", ""},
    {244, "Powerconn", ""},
    {245, "PPA", ""},
    {246, "Probe", ""},
    {247, "Proem", ""},
    {248, "Proimage", ""},
    {249, "Protec", ""},
    {250, "Provision-ISR", ""},
    {251, "Pumatronix", ""},
    {252, "Qihan", ""},
    {253, "Quaddrix", ""},
    {254, "Rainbow", ""},
    {255, "Redvision", ""},
    {256, "REI", ""},
    {257, "Relm", ""},
    {258, "Reolink", ""},
    {259, "RIVA", ""},
    {260, "Safety", ""},
    {261, "SAFR", ""},
    {262, "Safire", ""},
    {263, "Samsung", ""},
    {264, "Samsung Techwin", ""},
    {265, "Sanyo", ""},
    {266, "Saten", ""},
    {267, "SECO", ""},
    {268, "Secubest", ""},
    {269, "Securicorp", ""},
    {270, "Segurimax", ""},
    {271, "Sentry360", ""},
    {272, "Sfera", ""},
    {273, "SG Security", ""},
    {274, "Shany", ""},
    {275, "Sharp", ""},
    {276, "Showtec", ""},
    {277, "Siera", ""},
    {278, "Sightlogix", ""},
    {279, "Siqura", ""},
    {280, "SkyVision", ""},
    {281, "Sony", ""},
    {282, "Speco", ""},
    {283, "Squilla", ""},
    {284, "Stardot", ""},
    {285, "Suatech", ""},
    {286, "Sunchan", ""},
    {287, "Sunell", ""},
    {288, "SunEyes", ""},
    {289, "Surveon", ""},
    {290, "Tanz", ""},
    {291, "Tattile", ""},
    {292, "TBK", ""},
    {293, "TEB", ""},
    {294, "TechBoard", ""},
    {295, "Tecnovideo", ""},
    {296, "TecVoz", ""},
    {297, "TWG", ""},
    {298, "Teki", ""},
    {299, "Teleste", ""},
    {300, "Telexper", ""},
    {301, "Thor Security", ""},
    {302, "Tiandy", ""},
    {303, "Toa", ""},
    {304, "Tonmind", ""},
    {305, "Topica", ""},
    {306, "Topview", ""},
    {307, "Topway", ""},
    {308, "Toshiba", ""},
    {309, "TP-Link", ""},
    {310, "Traficon", ""},
    {311, "TRENDnet", ""},
    {312, "Trivision", ""},
    {313, "Tronnix", ""},
    {314, "Truen", ""},
    {315, "TruVision", ""},
    {316, "TVT", ""},
    {317, "Ubiquiti", ""},
    {318, "UDP", ""},
    {319, "Urmet", ""},
    {320, "Unitronix", ""},
    {321, "Uniview", ""},
    {322, "US Import", ""},
    {323, "Vacron", ""},
    {324, "Vantage", ""},
    {325, "VCA", ""},
    {326, "Vdosoft", ""},
    {327, "Venetian", ""},
    {328, "Verint", ""},
    {329, "Via Real", ""},
    {330, "Vid8", ""},
    {331, "Videoline", ""},
    {332, "VideoMarte", ""},
    {333, "VideoTec", ""},
    {334, "Videoteknika", ""},
    {335, "Videowave", ""},
    {336, "VIDO", ""},
    {337, "Viotec", ""},
    {338, "VMI", ""},
    {339, "Visar", ""},
    {340, "Visionbras", ""},
    {341, "VisionView", ""},
    {342, "VISIONxIP", ""},
    {343, "Visum", ""},
    {344, "Vitek", ""},
    {345, "VivaKorea", ""},
    {346, "Vivotek", ""},
    {347, "VLC Player", "VLC Player Media Drivers"},
    {348, "VTV", ""},
    {349, "Vumii", ""},
    {350, "WAMA", ""},
    {351, "Wanscam", ""},
    {352, "WatchNet", ""},
    {353, "Wellcare", ""},
    {354, "WellCom", ""},
    {355, "WCA", ""},
    {356, "WEG", ""},
    {357, "Wision", ""},
    {358, "Xelpon", ""},
    {359, "XSecurity", ""},
    {360, "XTS", ""},
    {361, "Xvision", ""},
    {362, "Yoko", ""},
    {363, "Yudor", ""},
    {364, "Zavio", ""},
    {365, "Zenitel", ""},
    {366, "Zirion", ""},
    {367, "ZKTeco", ""},
    {368, "Generic", "Generic Media Drivers"},
}};

namespace {

// The process-wide catalogue, owned here; it is null until InitializeMediaDeviceModels runs and
// after FinalizeMediaDeviceModels.
std::unique_ptr<TMediaDeviceModelsManager> gMediaDeviceModels;

// Hands the initialize/finalize pair to TUnitProcs, so the catalogue's lifetime follows that unit
// mechanism rather than static construction order.
const sentrova::base::TUnitProcs kUnitProcs(&InitializeMediaDeviceModels, &FinalizeMediaDeviceModels);

// Indexed by the numeric value of TMediaDeviceType, so this order must match the enum's; dtAny has
// no text here and is what unknown text maps back to.
constexpr std::string_view kMediaDeviceTypeTexts[] = {"MEDIA_DEVICE", "IP_CAMERA", "VIDEO_SERVER", "DVR", "NVR"};

// The table is stored in code order, so a code finds its row by position.
constexpr bool ManufacturersInCodeOrder() {
  // Runs at compile time; for example, a table whose second row carried code 3 would stop at i =
  // 1, since 3 != 2.
  for (std::size_t i = 0; i < kMediaManufacturerCount; ++i)
    if (kMediaManufacturers[i].Code != i + 1) return false;
  return true;
}

// Whether driverClass is baseClass or derives from it. The analytics and
// plate-recognition driver bases live in libraries above this one, so their
// descriptors are matched by class name along the ancestry.
bool DerivesFrom(TDeviceDriverClass driverClass, const sentrova::base::TClassInfo* baseClass) {
  // Exact ancestry test through the class metadata, used for driver bases that this library can
  // name directly.
  return driverClass->InheritsFrom(baseClass);
}
bool DerivesFrom(TDeviceDriverClass driverClass, std::string_view baseName) {
  // Walks Parent links from the class itself up to the root, so a class named baseName matches as
  // well as any descendant of it.
  for (const sentrova::base::TClassInfo* c = driverClass; c != nullptr; c = c->Parent)
    if (c->Name == baseName) return true;
  return false;
}

// The class reference of a video input driver class; nullptr for any other.
TMediaDriverVideoInputClass AsVideoInputClass(TDeviceDriverClass driverClass) {
  // Null input and non-video classes both give nullptr, so callers can pass an unchecked
  // LocateDriver result straight in.
  if (driverClass == nullptr || !driverClass->InheritsFrom(TMediaDriverVideoInput::StaticClass())) return nullptr;
  // Every class below TMediaDriverVideoInput is described by its descriptor type.
  return static_cast<TMediaDriverVideoInputClass>(driverClass);
}

// Every occurrence of maker (ASCII letters folded) taken out of name, trimmed.
std::string RemoveManufacturerName(std::string_view name, std::string_view maker) {
  // Scans character by character: at each position where maker matches, it skips the whole match;
  // otherwise it copies one character. For example, with maker "Maker", "Maker X Maker" becomes "
  // X " and trims to "X". An empty maker removes nothing.
  std::string out;
  for (std::size_t i = 0; i < name.size();) {
    if (!maker.empty() && dossiva::base::EqualsIgnoreCase(name.substr(i, maker.size()), maker)) {
      i += maker.size();
    } else {
      out += name[i++];
    }
  }
  // Trimming removes the blanks left where the manufacturer name stood at the start or end.
  return sentrova::base::Trim(out);
}

// Containment without regard to case; an empty text neither contains nor is contained.
bool EitherContains(std::string_view a, std::string_view b) {
  // The empty check comes first so that an empty model text never matches every model.
  if (a.empty() || b.empty()) return false;
  // Tests both directions. For example, device text "Dome 2 Pro" matches the short name "Dome 2",
  // and device text "Dome" also matches "Dome 2".
  return sentrova::base::TextContains(a, b) || sentrova::base::TextContains(b, a);
}

// Accepts only text that is a complete base-10 int32 value. An optional leading '-' is allowed,
// but a '+', blanks or trailing characters fail. So "1080" passes, while "1080 " and "" fail, and
// values outside int32 fail with an out-of-range error.
bool ReadInt32(std::string_view text, std::int32_t& value) {
  const char* first = text.data();
  const char* last = first + text.size();
  const auto [end, error] = std::from_chars(first, last, value);
  // end == last rejects partly numeric text such as "12ab". first != last rejects empty text, even
  // though from_chars already reports an error for it.
  return error == std::errc() && end == last && first != last;
}

std::int64_t Area(std::int32_t width, std::int32_t height) {
  // Widening before multiplying keeps large sizes from overflowing 32 bits; 70000 x 70000 needs 64
  // bits.
  return static_cast<std::int64_t>(width) * static_cast<std::int64_t>(height);
}

}  // namespace

// Guards the index arithmetic in GetMediaManufacturerName.
static_assert(ManufacturersInCodeOrder(), "the manufacturers table must hold codes 1 to 368 in order");

std::string MediaDeviceTypeToText(TMediaDeviceType value) {
  // An out-of-range enum value, dtAny included when it lies past the table, yields an empty string
  // instead of reading past the array.
  const auto index = static_cast<std::size_t>(value);
  return index < std::size(kMediaDeviceTypeTexts) ? std::string(kMediaDeviceTypeTexts[index]) : std::string();
}

TMediaDeviceType TextToMediaDeviceType(std::string_view text) {
  // Returns the first text that matches, converted back through its index.
  for (std::size_t i = 0; i < std::size(kMediaDeviceTypeTexts); ++i)
    if (TextEquals(kMediaDeviceTypeTexts[i], text)) return static_cast<TMediaDeviceType>(i);
  return TMediaDeviceType::dtAny;
}

std::string GetMediaManufacturerName(std::uint16_t code) {
  // Code 0 and codes above the table size have no row, so they give an empty name. Callers such as
  // GetModelsList then remove nothing from model names.
  if (code == 0 || code > kMediaManufacturerCount) return {};
  return std::string(kMediaManufacturers[code - 1].Name);
}

// ---------------------------------------------------------------------------
// Video input drivers

void TMediaDriversList::Add(TVideoCompressionType compression, TDeviceDriverClass driver) {
  // Raises for a class that is no video input driver ("Video profile function
  // not found") before anything changes.
  const TMediaProfileVideoClass profileClass = GetVideoProfileClass(AsVideoInputClass(driver));
  // At most one link is kept per compression: adding an existing compression replaces its driver
  // and cached profile class in place, keeping its position.
  for (TDriverLink& link : links_) {
    if (link.Compression != compression) continue;
    link.Driver = driver;
    link.DriverVideoProfileCache = profileClass;
    return;
  }
  // A new compression is appended, so links keep the order in which compressions were first added.
  links_.push_back(TDriverLink{compression, driver, profileClass});
}

void TMediaDriversList::CopyFrom(const TMediaDriversList& from) {
  // The self-check avoids assigning a vector to itself.
  if (&from != this) links_ = from.links_;
}

PDriverLink TMediaDriversList::Locate(TVideoCompressionType compression) const {
  // Linear search; returns a pointer into links_, which becomes invalid once a later Add appends
  // and the vector reallocates.
  for (const TDriverLink& link : links_)
    if (link.Compression == compression) return &link;
  return nullptr;
}

TDeviceDriverClass TMediaDriversList::LocateDriver(TVideoCompressionType compression) const {
  const PDriverLink link = Locate(compression);
  // nullptr when no link uses this compression.
  return link ? link->Driver : nullptr;
}

TMediaProfileVideoClass TMediaDriversList::LocateCachedDriverVideoProfileClass(
    TVideoCompressionType compression) const {
  const PDriverLink link = Locate(compression);
  // Returns the profile class computed when the link was added, so callers avoid looking it up
  // again.
  return link ? link->DriverVideoProfileCache : nullptr;
}

PDriverLink TMediaDriversList::GetItem(int index) const {
  // Out-of-range indexes, negative ones included, give nullptr instead of raising.
  if (index < 0 || index >= Count()) return nullptr;
  return &links_[static_cast<std::size_t>(index)];
}

bool TMediaDriversList::CompareWith(const TMediaDriversList& list) const {
  // Since Add keeps one link per compression, equal counts plus a match for every compression mean
  // both lists map the same compressions to the same drivers, whatever their order.
  if (list.Count() != Count()) return false;
  return std::all_of(links_.begin(), links_.end(),
                     [&](const TDriverLink& link) { return list.LocateDriver(link.Compression) == link.Driver; });
}

TDeviceDriverExtraConnectionPortArray TMediaDriversList::GetExtraConnectionPorts() const {
  TDeviceDriverExtraConnectionPortArray ports;
  // Merges each link's ports in link order. The true flag is passed the same way by every caller
  // in this file.
  for (const TDriverLink& link : links_) AddExtraConnectionPorts(ports, link.Driver->GetExtraConnectionPorts(), true);
  return ports;
}

TDeviceDriverExtraParametersArray TMediaDriversList::GetExtraParameters() const {
  TDeviceDriverExtraParametersArray parameters;
  // Parameters are merged in link order, the same way ports are gathered above.
  for (const TDriverLink& link : links_) AddExtraParameters(parameters, link.Driver->GetExtraParameters(), true);
  return parameters;
}

// ---------------------------------------------------------------------------
// Resolutions and streams

int TVideoResolutionsList::FindInsertIndex(std::int32_t width, std::int32_t height) const {
  // Binary search on area over a list kept in ascending area order. lo and hi start one past each
  // end, so the result can be 0 or Count(). An empty list returns 0 without looping.
  const std::int64_t area = Area(width, height);
  int lo = -1, hi = Count();
  while (lo < hi - 1) {
    // Since hi - lo is at least 2 inside the loop, mid always lies strictly between lo and hi, and
    // never at -1.
    const int mid = (lo + hi) / 2;
    const TVideoResolution& entry = entries_[static_cast<std::size_t>(mid)];
    const std::int64_t midArea = Area(entry.Width, entry.Height);
    if (midArea < area) {
      lo = mid;
    } else {
      hi = mid;
      // Stopping on an equal area puts the new entry before that entry. For example, with areas
      // [100, 200, 300], inserting 200 stops at mid 1 and returns 1, while 250 narrows to lo 1, hi
      // 2 and returns 2.
      if (midArea == area) break;
    }
  }
  return hi;
}

std::string TVideoResolutionsList::FormatResolution(std::int32_t width, std::int32_t height) {
  // For example, 1920 and 1080 give "1920x1080", the form ParseResolution reads back.
  return std::to_string(width) + "x" + std::to_string(height);
}

bool TVideoResolutionsList::ParseResolution(std::string_view text, std::int32_t& width, std::int32_t& height) {
  // Splits at the first 'x' or 'X', so "1920X1080" parses too, while "1920*1080" fails.
  const std::size_t x = text.find_first_of("xX");
  if (x == std::string_view::npos) return false;
  return ReadInt32(text.substr(0, x), width) && ReadInt32(text.substr(x + 1), height);
}

void TVideoResolutionsList::Add(TVideoCompressionTypes videoCompressions, std::int32_t width, std::int32_t height,
                                std::string_view data) {
  // Inserting at the search result keeps entries sorted by pixel area. Equal sizes with different
  // compressions or data are kept as separate entries.
  entries_.insert(entries_.begin() + FindInsertIndex(width, height),
                  TVideoResolution{videoCompressions, width, height, std::string(data)});
}

void TVideoResolutionsList::CopyFrom(const TVideoResolutionsList& from) {
  if (&from != this) entries_ = from.entries_;
}

PVideoResolution TVideoResolutionsList::Locate(std::string_view resolution) const {
  // Text that does not parse gives nullptr, the same as a size that is not listed.
  std::int32_t width = 0, height = 0;
  if (!ParseResolution(resolution, width, height)) return nullptr;
  // Returns the first entry with this exact width and height. Different sizes with the same area
  // are told apart here.
  for (const TVideoResolution& entry : entries_)
    if (entry.Width == width && entry.Height == height) return &entry;
  return nullptr;
}

bool TVideoResolutionsList::CompareWith(const TVideoResolutionsList& list) const {
  if (list.Count() != Count()) return false;
  return std::all_of(entries_.begin(), entries_.end(), [&](const TVideoResolution& entry) {
    // Each entry is looked up in the other list through its formatted size, then all four fields
    // must match.
    const PVideoResolution other = list.Locate(FormatResolution(entry.Width, entry.Height));
    return other != nullptr && other->VideoCompressions == entry.VideoCompressions && other->Width == entry.Width &&
           other->Height == entry.Height && other->Data == entry.Data;
  });
}

std::string TVideoResolutionsList::GetResolutionsList(TVideoCompressionType videoCompression) const {
  std::string out;
  for (const TVideoResolution& entry : entries_)
    if (entry.VideoCompressions.Contains(videoCompression)) out += FormatResolution(entry.Width, entry.Height) + "\r\n";
  return out;
}

std::string TVideoResolutionsList::GetResolutionData(std::string_view resolution) const {
  if (const PVideoResolution found = Locate(resolution)) return found->Data;
  // An unknown or unparsable size falls back to the smallest-area entry's data; an empty list
  // gives an empty string.
  return entries_.empty() ? std::string() : entries_.front().Data;
}

void TVideoStreamsList::Add(TVideoCompressionTypes videoCompressions, std::int32_t streams) {
  // Entries are appended unsorted, so when compression sets overlap, the earlier entry wins in
  // Locate.
  entries_.push_back(TVideoStreamInfo{videoCompressions, streams});
}

PVideoStreamInfo TVideoStreamsList::Locate(TVideoCompressionType videoCompression) const {
  // Returns the first entry whose compression set contains the compression.
  for (const TVideoStreamInfo& entry : entries_)
    if (entry.VideoCompressions.Contains(videoCompression)) return &entry;
  return nullptr;
}

std::int32_t TVideoStreamsList::GetSupportedStreams(TVideoCompressionType videoCompression) const {
  const PVideoStreamInfo found = Locate(videoCompression);
  // -1 signals that no entry covers the compression, as distinct from a stored count of 0.
  return found ? found->Streams : -1;
}

// ---------------------------------------------------------------------------
// Firmware entries

TFirmwareInfo::TFirmwareInfo(std::string version, const TFirmwareInfo& copyOf) : TFirmwareInfo(std::move(version)) {
  // The delegating constructor sets the new version first; CopyFrom then replaces only the driver
  // part, so the copy keeps its own version.
  CopyFrom(copyOf);
}

void TFirmwareInfo::CopyFrom(const TFirmwareInfo& firmware) {
  // Assigns through the TFirmwareDrivers base, so fields declared only in TFirmwareInfo, the
  // version among them, stay as they are.
  static_cast<TFirmwareDrivers&>(*this) = firmware;
}

void TFirmwareInfo::SetIODriver(TDeviceDriverClass ioDriver, std::int32_t ioInputCount, std::int32_t ioOutputCount) {
  // Only when a debugger is attached: setting a driver while both port counts are zero or below
  // raises, before any field changes.
  if (ioDriver != nullptr && ioInputCount <= 0 && ioOutputCount <= 0 && DebuggerPresent())
    throw std::logic_error("I/O driver set but no input or output port was set");
  IODriver = ioDriver;
  IOInputCount = ioInputCount;
  IOOutputCount = ioOutputCount;
}

void TFirmwareInfo::SetAudioDrivers(TDeviceDriverClass audioInputDriver, TDeviceDriverClass audioOutputDriver) {
  // Only when a debugger is attached: passing the same pair this entry already holds raises, and
  // the message lists the driver names. That includes a copy made from an earlier firmware.
  if (audioInputDriver == AudioInputDriver && audioOutputDriver == AudioOutputDriver && DebuggerPresent()) {
    std::string drivers;
    if (audioInputDriver != nullptr) drivers += std::string(audioInputDriver->Name) + ",";
    if (audioOutputDriver != nullptr) drivers += std::string(audioOutputDriver->Name);
    throw std::logic_error("Why are you setting the same audio drivers as previous firmware? Drivers: " + drivers);
  }
  AudioInputDriver = audioInputDriver;
  AudioOutputDriver = audioOutputDriver;
}

TVideoCompressionTypes TFirmwareInfo::GetCompressions() const {
  TVideoCompressionTypes compressions;
  // The set contains exactly the compressions that have a link in MediaDrivers.
  for (int i = 0; i < MediaDrivers.Count(); ++i) compressions.Include(MediaDrivers.GetItem(i)->Compression);
  return compressions;
}

bool TFirmwareInfo::IsValidCompression(TVideoCompressionType compression) const {
  return GetCompressions().Contains(compression);
}

TDeviceDriverClass TFirmwareInfo::GetGenericAudioInputDriver(TVideoCompressionType compression) const {
  // The generic audio driver comes from the video input class linked to this compression. A
  // missing link or a non-video class gives nullptr.
  const TMediaDriverVideoInputClass video = AsVideoInputClass(MediaDrivers.LocateDriver(compression));
  return video ? video->GetGenericLinkableAudioDriver() : nullptr;
}

bool TFirmwareInfo::HasGenericAudioInputDriver(TVideoCompressionType compression) const {
  return GetGenericAudioInputDriver(compression) != nullptr;
}

bool TFirmwareInfo::HasGenericAudioInputDriver() const {
  // True if any linked compression offers a generic audio driver.
  for (int i = 0; i < MediaDrivers.Count(); ++i)
    if (HasGenericAudioInputDriver(MediaDrivers.GetItem(i)->Compression)) return true;
  return false;
}

TAudioInputType TFirmwareInfo::GetAudioInputType() const {
  // A firmware's own audio input driver takes precedence; the generic driver of a video class
  // counts only when no own driver is set.
  if (AudioInputDriver != nullptr) return TAudioInputType::aitOwnDriver;
  return HasGenericAudioInputDriver() ? TAudioInputType::aitGeneric : TAudioInputType::aitNone;
}

bool TFirmwareInfo::EventSupport(std::int16_t eventType) const {
  // A missing driver or a class outside the events hierarchy reports the event as unsupported
  // instead of raising.
  if (EventsDriver == nullptr || !EventsDriver->InheritsFrom(TEventsDriver::StaticClass())) return false;
  // Every class below TEventsDriver is described by its descriptor type.
  return static_cast<TEventsDriverClass>(EventsDriver)->SupportsEvent(eventType);
}

namespace {

// The drivers of a firmware that declare ports and parameters, in the order
// they contribute them, with their kind code; nullptr for a driver left out.
struct TContributingDriver {
  // The code is stored per contributor, so extra parameters can be tagged with the kind of driver
  // that declared them.
  TMediaDeviceDriverKind Kind;
  TDeviceDriverClass Driver;
};

std::array<TContributingDriver, 8> ContributingDrivers(const TFirmwareInfo& firmware) {
  using enum TMediaDeviceDriverKind;
  // This is true exactly when AudioInputDriver is set, because GetAudioInputType returns
  // aitOwnDriver only in that case.
  const bool ownAudioInput = firmware.GetAudioInputType() == TAudioInputType::aitOwnDriver;
  // An I/O driver contributes only while at least one input or output port is counted.
  const bool ioPorts = firmware.IOInputCount > 0 || firmware.IOOutputCount > 0;
  // The order of this array fixes the order of merged ports and parameter groups. The PTZ driver
  // is not among the contributors.
  return {{{mdkAudioInput, ownAudioInput ? firmware.AudioInputDriver : nullptr},
           {mdkAudioOutput, firmware.AudioOutputDriver},
           {mdkIO, ioPorts ? firmware.IODriver : nullptr},
           {mdkEvents, firmware.EventsDriver},
           {mdkSettings, firmware.SettingsDriver},
           {mdkEdgeRecording, firmware.EdgeRecordingDriver},
           {mdkAnalytics, firmware.AnalyticsDriver},
           {mdkLPR, firmware.LPRDriver}}};
}

}  // namespace

TDeviceDriverExtraConnectionPortArray TFirmwareInfo::GetExtraConnectionPorts() const {
  TDeviceDriverExtraConnectionPortArray ports;
  // Ports from the video drivers are merged first, then those of each contributing driver in
  // ContributingDrivers order.
  AddExtraConnectionPorts(ports, MediaDrivers.GetExtraConnectionPorts(), true);
  for (const TContributingDriver& source : ContributingDrivers(*this))
    if (source.Driver != nullptr) AddExtraConnectionPorts(ports, source.Driver->GetExtraConnectionPorts(), true);
  return ports;
}

TDeviceDriverExtraParameterDriverArray TFirmwareInfo::GetExtraParameters() const {
  TDeviceDriverExtraParameterDriverArray drivers;
  // Video driver parameters form one group under mdkMediaDrivers. Every other driver's parameters
  // follow under its own kind code.
  AddExtraParameterDriver(drivers, static_cast<std::uint8_t>(TMediaDeviceDriverKind::mdkMediaDrivers),
                          MediaDrivers.GetExtraParameters());
  for (const TContributingDriver& source : ContributingDrivers(*this))
    if (source.Driver != nullptr)
      AddExtraParameterDriver(drivers, static_cast<std::uint8_t>(source.Kind), source.Driver->GetExtraParameters());
  return drivers;
}

// ---------------------------------------------------------------------------
// Models

TFirmwareInfo* TMediaDeviceModel::AddFirmwareData(std::string_view version) {
  // Firmwares are kept in the order they are added, which GetFirmwaresList and the fallback in
  // LocateFirmwareOrLatest rely on. Each entry is separately allocated, so a returned pointer
  // stays valid as more are added.
  firmwares_.push_back(std::make_unique<TFirmwareInfo>(std::string(version)));
  return firmwares_.back().get();
}

TFirmwareInfo* TMediaDeviceModel::AddFirmwareData(std::string_view version, const TFirmwareInfo& copyOf) {
  // Starts the new version from the given entry's drivers; the copy can then be adjusted through
  // the Set methods.
  firmwares_.push_back(std::make_unique<TFirmwareInfo>(std::string(version), copyOf));
  return firmwares_.back().get();
}

std::string TMediaDeviceModel::GetFirmwaresList() const {
  std::string out;
  // Lists versions in insertion order, each followed by CR LF.
  for (const auto& entry : firmwares_) out += entry->Version + "\r\n";
  return out;
}

std::string TMediaDeviceModel::GetFirmwaresListDescending() const {
  std::string out;
  // Lists the same versions as GetFirmwaresList, in reverse order.
  for (auto it = firmwares_.rbegin(); it != firmwares_.rend(); ++it) out += (*it)->Version + "\r\n";
  return out;
}

TFirmwareInfo* TMediaDeviceModel::LocateFirmwareOrLatest(std::string_view firmware) const {
  // The first version that TextEquals matches wins.
  for (const auto& entry : firmwares_)
    if (TextEquals(entry->Version, firmware)) return entry.get();
  // An unknown version falls back to the entry added last. nullptr is returned only when the model
  // has no firmware at all.
  return firmwares_.empty() ? nullptr : firmwares_.back().get();
}

TFirmwareInfo* TMediaDeviceModel::GetFirmware(int index) const {
  // Out-of-range indexes give nullptr.
  if (index < 0 || index >= FirmwareCount()) return nullptr;
  return firmwares_[static_cast<std::size_t>(index)].get();
}

int TMediaDeviceModelList::Locate(std::string_view model) const {
  // Looks a name up with TextCompare, the same comparison Compare uses to order the list.
  return TSimpleObjectOwnerList::Locate(
      model, [](const TItem& item, std::string_view name) { return TextCompare(item->Name, name); }, 0);
}

int TMediaDeviceModelList::Compare(const TItem& left, const TItem& right) const {
  // The order used to compare and sort models.
  return TextCompare(left->Name, right->Name);
}

bool TMediaDeviceModelFilter::ValidateFilters(const TMediaDeviceModel& model, TMediaDeviceType deviceType,
                                               std::uint8_t channelFilter) {
  // dtAny accepts every device type.
  if (deviceType != TMediaDeviceType::dtAny && deviceType != model.DeviceType) return false;
  // Channel filter 1 keeps only single-input models, 2 keeps only multi-input ones, and any other
  // value accepts all. For example, a model with 4 inputs fails filter 1 and passes filter 2.
  if (channelFilter == 1 && model.VideoInputs > 1) return false;
  if (channelFilter == 2 && model.VideoInputs <= 1) return false;
  return true;
}

// ---------------------------------------------------------------------------
// The manager

class TMediaDeviceModelsManager::TLoadThread final : public sentrova::base::TSimpleThread {
 public:
  TLoadThread(TMediaDeviceModelsManager& owner, std::function<void()> method)
      : TSimpleThread("Media Device Models"), owner_(owner), method_(std::move(method)) {}
  ~TLoadThread() override { WaitFor(); }

 protected:
  void Execute() override {
    // Recording the loader's thread lets CheckReady, when called from inside the load method, read
    // the state instead of waiting for a load that only this thread can finish.
    owner_.loaderThreadId_ = std::this_thread::get_id();
    {
      // Leaving the scope without SetReady (a return or an exception) fails the catalogue.
      sentrova::base::TReadinessLoader loading(owner_.readiness_);
      try {
        method_();
        // If the method returns normally without calling SetReady, the catalogue is failed with
        // this message, so waiting readers are released.
        if (!owner_.Ready()) owner_.Fail("The loader ended without making the catalogue ready");
      } catch (const std::exception& e) {
        // An exception from the load, including the one SetReady rethrows, becomes the load error
        // and fails the catalogue.
        owner_.Fail(e.what());
      } catch (...) {
        owner_.Fail("unknown exception");
      }
    }
    // Cleared after the loader scope ends, so later calls from this thread go back to waiting
    // through WaitReady.
    owner_.loaderThreadId_ = std::thread::id();
  }

 private:
  TMediaDeviceModelsManager& owner_;
  // The load routine supplied to ThreadedLoad, run once by Execute.
  const std::function<void()> method_;
};

TMediaDeviceModelsManager::TMediaDeviceModelsManager(std::chrono::milliseconds loadStartGrace)
    : readiness_(loadStartGrace) {}

TMediaDeviceModelsManager::~TMediaDeviceModelsManager() {
  // Joining first means the loader has finished touching readiness_ before it is destroyed.
  JoinLoadThread();
  readiness_.Destroy();
}

// Resetting the pointer runs TLoadThread's destructor, which waits for the thread to end. With no
// thread, it does nothing.
void TMediaDeviceModelsManager::JoinLoadThread() { loadThread_.reset(); }

void TMediaDeviceModelsManager::Fail(std::string message) {
  {
    std::lock_guard guard(loadLock_);
    // The message is stored before SetFailed, so a reader released by the failure finds it through
    // LoadError.
    loadError_ = std::move(message);
  }
  readiness_.SetFailed();
}

std::string TMediaDeviceModelsManager::LoadError() const {
  // Reads under the same lock Fail writes under, because the loader thread and readers may run at
  // once.
  std::lock_guard guard(loadLock_);
  return loadError_;
}

TMediaDeviceModel* TMediaDeviceModelsManager::AddModelData(TMediaDeviceType deviceType, std::uint16_t manufacturer,
                                                           std::string_view name, std::string_view upnpModelName) {
  // The list's Add reports the index where the model landed, which is used to return the stored
  // model. The pointer stays valid while the list owns the model.
  const int index = models_.Add(
      std::make_unique<TMediaDeviceModel>(deviceType, manufacturer, std::string(name), std::string(upnpModelName)));
  return models_[index].get();
}

void TMediaDeviceModelsManager::CheckConsistency() const {
  // Every check below runs only when a debugger is attached; otherwise this returns at once.
  if (!DebuggerPresent()) return;
  // Only neighbouring names are compared, so a duplicate is found when equal names sit next to
  // each other in the list's order.
  for (int i = 1; i < models_.Count(); ++i)
    if (TextEquals(models_[i - 1]->Name, models_[i]->Name))
      throw std::logic_error("Duplicated media device model: " + models_[i - 1]->Name);
  for (const auto& model : models_) {
    const std::string maker = model->ManufacturerName();
    // A name must start with its manufacturer's name followed by a blank. For example, with maker
    // "Maker", "Maker Cam1" passes, while "MakerCam1" and "Maker" fail.
    if (model->Name.compare(0, maker.size() + 1, maker + " ") != 0)
      throw std::logic_error("Model " + model->Name + " does not match the manufacturer name " + maker);
  }
  for (const auto& model : models_) {
    if (model->Name.find("  ") != std::string::npos)
      throw std::logic_error("Model " + model->Name + " has double spaces on the name");
    if (sentrova::base::Trim(model->Name) != model->Name)
      throw std::logic_error("Model " + model->Name + " has an invalid space at the end or beginning of the name");
  }
  // Each model needs at least one video input.
  for (const auto& model : models_)
    if (model->VideoInputs <= 0) throw std::logic_error("Model " + model->Name + " has no video input port");
  for (const auto& model : models_) {
    for (int f = 0; f < model->FirmwareCount(); ++f) {
      const TFirmwareInfo& firmware = *model->GetFirmware(f);
      // Each driver slot that is set must come from that slot's base class. An empty slot is
      // accepted.
      const auto check = [&](TDeviceDriverClass driver, const auto& base, const char* prefix) {
        if (driver != nullptr && !DerivesFrom(driver, base))
          throw std::logic_error(prefix + model->Name + " is invalid");
      };
      for (int i = 0; i < firmware.MediaDrivers.Count(); ++i)
        check(firmware.MediaDrivers.GetItem(i)->Driver, TMediaDriverVideoInput::StaticClass(),
              "Video input driver of model ");
      check(firmware.AudioInputDriver, TMediaDriverAudioInput::StaticClass(), "Audio input driver of model ");
      check(firmware.AudioOutputDriver, TMediaDriverAudioOutput::StaticClass(), "Audio output driver of model ");
      check(firmware.IODriver, TIODriver::StaticClass(), "IO driver of model ");
      check(firmware.EventsDriver, TEventsDriver::StaticClass(), "Events driver of model ");
      check(firmware.SettingsDriver, TSettingsDriver::StaticClass(), "Settings driver of model ");
      check(firmware.EdgeRecordingDriver, TEdgeRecordingDriver::StaticClass(), "Edge recording driver of model ");
      // These two bases cannot be referenced here, so the check matches their class names along
      // the ancestry.
      check(firmware.AnalyticsDriver, std::string_view("TAnalyticsDriver"), "Analytics driver of model ");
      check(firmware.LPRDriver, std::string_view("TLPRDriver"), "LPR driver of model ");
      check(firmware.PTZDriver, TPTZDriver::StaticClass(), "PTZ driver of model ");
    }
  }
}

void TMediaDeviceModelsManager::SetReady() {
  // The name index is rebuilt from scratch on each call, so a second call does not keep stale
  // names.
  readiness_.BeginLoad();
  modelIndex_.Clear();
  try {
    // One index entry per model name, holding a pointer into models_.
    for (const auto& model : models_) modelIndex_.Add(model->Name, model.get());
  } catch (const std::exception& e) {
    // If any name cannot be added, the partial index is dropped and the catalogue is failed. The
    // exception is then rethrown so the load method stops as well.
    modelIndex_.Clear();
    Fail(e.what());
    throw;
  }
  readiness_.SetReady();
}

void TMediaDeviceModelsManager::ThreadedLoad(std::function<void()> method) {
  // A previous load thread must finish first, because loadThread_ is about to be replaced.
  JoinLoadThread();
  // A load is allowed only while the state is still rsLoading; a catalogue that is ready or failed
  // cannot be loaded again.
  if (State() != TReadinessState::rsLoading)
    throw std::logic_error("The media device catalogue has already been loaded");
  readiness_.BeginLoad();
  // The thread owns the method; the manager must outlive it, which the destructor ensures by
  // joining.
  loadThread_ = std::make_unique<TLoadThread>(*this, std::move(method));
  loadThread_->Start();
}

bool TMediaDeviceModelsManager::CheckReady() const {
  // On the loader thread this is a plain read, because waiting there would block on the thread
  // itself. Any other thread blocks in WaitReady until the load ends, and gets false if it failed.
  if (loaderThreadId_.load() == std::this_thread::get_id()) return Ready();
  return readiness_.WaitReady();
}

std::string TMediaDeviceModelsManager::GetModelsList(std::uint16_t manufacturer, TMediaDeviceType deviceType,
                                                     std::uint8_t channelFilter, bool removeManufacturer) const {
  if (!CheckReady()) return {};
  // An unknown code gives an empty maker, which makes removeManufacturer leave names unchanged
  // apart from trimming.
  const std::string maker = GetMediaManufacturerName(manufacturer);
  std::string out;
  // Models appear in list order, each followed by CR LF. For example, with maker "Maker", "Maker
  // Dome 2" is listed as "Dome 2" when removeManufacturer is true.
  for (const auto& model : models_) {
    if (model->Manufacturer != manufacturer || !TMediaDeviceModelFilter::ValidateFilters(*model, deviceType, channelFilter))
      continue;
    out += removeManufacturer ? RemoveManufacturerName(model->Name, maker) : model->Name;
    out += "\r\n";
  }
  return out;
}

TMediaDeviceModel* TMediaDeviceModelsManager::LocateModel(std::string_view model) const {
  // nullptr when the catalogue failed to load or the name is not indexed.
  return CheckReady() ? modelIndex_.GetValue(model) : nullptr;
}

TMediaDeviceModel* TMediaDeviceModelsManager::LocateUPnPModel(std::string_view deviceManufacturer,
                                                              std::string_view deviceModelNumber,
                                                              std::string_view deviceModelName) const {
  if (!CheckReady()) return nullptr;
  // The model's name without its manufacturer's name and the blank after it.
  const auto shortName = [](const TMediaDeviceModel& model) {
    const std::string maker = model.ManufacturerName();
    std::string_view name = model.Name;
    if (!maker.empty() && sentrova::base::TextStartsWith(maker, name))
      name.remove_prefix(std::min(maker.size() + 1, name.size()));
    return std::string(name);
  };
  // An empty device text matches only when the device gave neither text, so a
  // device that reports just its model name is not taken for the first model
  // without a UPnP name.
  const bool neitherText = deviceModelName.empty() && deviceModelNumber.empty();
  const auto equal = [&](std::string_view device, std::string_view ours) {
    // A device text is compared only when it is non-empty, apart from the case the comment above
    // allows.
    return (neitherText || !device.empty()) && TextEquals(device, ours);
  };
  const auto equalNames = [&](const TMediaDeviceModel& model) {
    const std::string name = shortName(model);
    // Both device texts are tried against both the stored UPnP model name and the short catalogue
    // name.
    return equal(deviceModelName, model.UPnPModelName) || equal(deviceModelName, name) ||
           equal(deviceModelNumber, model.UPnPModelName) || equal(deviceModelNumber, name);
  };
  const auto containedNames = [&](const TMediaDeviceModel& model) {
    const std::string name = shortName(model);
    return EitherContains(deviceModelName, name) || EitherContains(deviceModelNumber, name);
  };
  // Within one pass, a candidate whose manufacturer name matches the device's manufacturer wins at
  // once. Otherwise the first candidate in list order is kept.
  const auto pick = [&](const auto& isCandidate) -> TMediaDeviceModel* {
    TMediaDeviceModel* first = nullptr;
    for (const auto& model : models_) {
      if (!isCandidate(*model)) continue;
      if (TextEquals(model->ManufacturerName(), deviceManufacturer)) return model.get();
      if (first == nullptr) first = model.get();
    }
    return first;
  };
  // Exact name matches take precedence; the looser containment pass runs only if no model matches
  // exactly.
  if (TMediaDeviceModel* found = pick(equalNames)) return found;
  return pick(containedNames);
}

TFirmwareInfo* TMediaDeviceModelsManager::LocateFirmwareOrLatest(std::string_view model,
                                                                 std::string_view firmware) const {
  // An unknown model, or a catalogue that is not ready, gives nullptr; a known model falls back to
  // its latest firmware.
  const TMediaDeviceModel* found = LocateModel(model);
  return found ? found->LocateFirmwareOrLatest(firmware) : nullptr;
}

// ---------------------------------------------------------------------------
// The process's catalogue

TMediaDeviceModelsManager* MediaDeviceModels() { return gMediaDeviceModels.get(); }

void InitializeMediaDeviceModels() { gMediaDeviceModels = std::make_unique<TMediaDeviceModelsManager>(); }

void FinalizeMediaDeviceModels() { gMediaDeviceModels.reset(); }

bool LocateMediaDeviceModelFirmware(std::string_view model, std::string_view firmware, TMediaDeviceModel*& aModel,
                                    TFirmwareInfo*& aFirmware) {
  // Both outputs are cleared first, so they never hold results from an earlier call when this
  // returns false.
  aModel = nullptr;
  aFirmware = nullptr;
  const TMediaDeviceModelsManager* catalogue = MediaDeviceModels();
  if (catalogue == nullptr) return false;
  aModel = catalogue->LocateModel(model);
  if (aModel == nullptr) return false;
  // aModel stays set even when this returns false because the model has no firmware entries.
  aFirmware = aModel->LocateFirmwareOrLatest(firmware);
  return aFirmware != nullptr;
}

}  // namespace sentrova::media
