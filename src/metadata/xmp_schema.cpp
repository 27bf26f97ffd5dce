/*
 * Checks the properties of a parsed XMP packet against two predefined property tables and against
 * the extension schemas the packet declares for itself. The results are property keys of the form
 * "{namespace}name", or the numbers of failed extension-schema tests. Every type string is first
 * reduced by xmp_type_key to a lowercase key. key_matches then walks a property by that key: it
 * peels bag, seq and alt containers, then tries the packet's extension types, then the built-in
 * structure types, and finally the simple value grammars. Structures are read through
 * structured_xmp_fields. The two tables and the built-in structures are built once into
 * function-local statics, while extension_schema_property_definitions builds the per-packet
 * definitions that the two extension inspectors consume.
 */
#include "metadata/xmp_schema.hpp"

#include <algorithm>
#include <array>
#include <exception>
#include <pugixml.hpp>
#include <span>

#include "metadata/unicode.hpp"
#include "metadata/xmp_date.hpp"
#include "metadata/xmp_namespaces.hpp"

namespace corvane::metadata {
namespace {

// -- Namespaces of the predefined schemas and their structures -----------------------

constexpr std::string_view XMP_RIGHTS = "http://ns.adobe.com/xap/1.0/rights/";
constexpr std::string_view XMP_MM = "http://ns.adobe.com/xap/1.0/mm/";
constexpr std::string_view XMP_BJ = "http://ns.adobe.com/xap/1.0/bj/";
constexpr std::string_view XMP_TPG = "http://ns.adobe.com/xap/1.0/t/pg/";
constexpr std::string_view XMP_DM = "http://ns.adobe.com/xmp/1.0/DynamicMedia/";
constexpr std::string_view PHOTOSHOP = "http://ns.adobe.com/photoshop/1.0/";
constexpr std::string_view TIFF = "http://ns.adobe.com/tiff/1.0/";
constexpr std::string_view EXIF = "http://ns.adobe.com/exif/1.0/";
constexpr std::string_view AUX = "http://ns.adobe.com/exif/1.0/aux/";
constexpr std::string_view CRS = "http://ns.adobe.com/camera-raw-settings/1.0/";
constexpr std::string_view ST_JOB = "http://ns.adobe.com/xap/1.0/sType/Job#";
constexpr std::string_view ST_FNT = "http://ns.adobe.com/xap/1.0/sType/Font#";
constexpr std::string_view ST_VER = "http://ns.adobe.com/xap/1.0/sType/Version#";
constexpr std::string_view ST_DIM = "http://ns.adobe.com/xap/1.0/sType/Dimensions#";
constexpr std::string_view ST_REF = "http://ns.adobe.com/xap/1.0/sType/ResourceRef#";
constexpr std::string_view ST_EVT = "http://ns.adobe.com/xap/1.0/sType/ResourceEvent#";
// XMP_G is used only by the colorant structure and XMP_G_IMG only by the thumbnail structure in
// BUILT_IN_STRUCTURES; the other constants key property groups, structures or both.
constexpr std::string_view XMP_G = "http://ns.adobe.com/xap/1.0/g/";
constexpr std::string_view XMP_G_IMG = "http://ns.adobe.com/xap/1.0/g/img/";

// -- Predefined property lists ---------------------------------------------------------

// Properties of one namespace sharing a type key, names separated by spaces.
struct PropertyGroup {
  std::string_view namespace_uri;
  // A lowercase type key such as "bag propername" or "lang alt". value_type_matches runs it
  // through xmp_type_key again, which leaves such keys unchanged.
  std::string_view type;
  // Split on single spaces by for_each_word, so every name in one group gets the same namespace
  // and type.
  std::string_view names;
};

// The additions that PDF/A-2 and PDF/A-3 accept, and the entries they read differently.
constexpr PropertyGroup PDFA23_PROPERTIES[] = {
    {PDFAID_NAMESPACE, "text", "corr"},
    {XMP_NAMESPACE, "text", "Label"},
    {XMP_NAMESPACE, "real", "Rating"},
    {XMP_TPG, "bag font", "Fonts"},
    {XMP_TPG, "seq colorant", "Colorants"},
    {XMP_TPG, "seq text", "PlateNames"},
    {XMP_DM, "projectlink", "projectRef"},
    {XMP_DM, "text",
     "videoFrameRate videoCompressor audioCompressor speakerPlacement tapeName altTapeName scene "
     "shotName shotLocation logComment artist album genre copyright composer engineer "
     "instrument videoPixelDepth videoColorSpace videoAlphaMode videoFieldOrder pullDown "
     "audioSampleType audioChannelType key stretchMode timeSignature scaleType"},
    {XMP_DM, "dimensions", "videoFrameSize"},
    {XMP_DM, "rational", "videoPixelAspectRatio fileDataRate"},
    {XMP_DM, "boolean", "videoAlphaUnityIsTransparent loop"},
    {XMP_DM, "colorant", "videoAlphaPremultipleColor"},
    {XMP_DM, "integer", "audioSampleRate trackNumber"},
    {XMP_DM, "timecode", "startTimecode altTimecode"},
    {XMP_DM, "time", "duration introTime outCue relativeTimestamp"},
    {XMP_DM, "date", "shotDate videoModDate audioModDate metadataModDate releaseDate"},
    {XMP_DM, "seq marker", "markers"},
    {XMP_DM, "bag media", "contributedMedia"},
    {XMP_DM, "uri", "absPeakAudioFilePath relativePeakAudioFilePath"},
    {XMP_DM, "real", "tempo numberOfBeats"},
    {XMP_DM, "timescalestretch", "timeScaleParams"},
    {XMP_DM, "resamplestretch", "resampleParams"},
    {XMP_DM, "beatsplicestretch", "beatSpliceParams"},
    {CRS, "boolean", "AutoBrightness AutoContrast AutoExposure AutoShadows HasCrop HasSettings"},
    {CRS, "integer",
     "BlueHue BlueSaturation Brightness ChromaticAberrationB ChromaticAberrationR "
     "ColorNoiseReduction Contrast CropUnits GreenHue GreenSaturation LuminanceSmoothing RedHue "
     "RedSaturation Saturation Shadows ShadowTint Sharpness Temperature Tint VignetteAmount "
     "VignetteMidpoint"},
    {CRS, "text", "CameraProfile RawFileName ToneCurveName Version WhiteBalance"},
    {CRS, "real", "CropTop CropLeft CropBottom CropRight CropAngle CropWidth CropHeight Exposure"},
    {CRS, "seq text", "ToneCurve"},
    {AUX, "text", "Lens SerialNumber"},
    {PHOTOSHOP, "bag text", "SupplementalCategories"},
    {EXIF, "text", "ExifVersion FlashpixVersion GPSMeasureMode"},
};

// The XMP 2004 schemas.
constexpr PropertyGroup XMP2004_PROPERTIES[] = {
    {DC_NAMESPACE, "bag propername", "contributor publisher"},
    {DC_NAMESPACE, "text", "coverage identifier source"},
    {DC_NAMESPACE, "seq propername", "creator"},
    {DC_NAMESPACE, "seq date", "date"},
    {DC_NAMESPACE, "lang alt", "description rights title"},
    {DC_NAMESPACE, "mimetype", "format"},
    {DC_NAMESPACE, "bag locale", "language"},
    {DC_NAMESPACE, "bag text", "relation subject type"},
    {XMP_NAMESPACE, "bag text", "Advisory Identifier"},
    {XMP_NAMESPACE, "url", "BaseURL"},
    {XMP_NAMESPACE, "date", "CreateDate MetadataDate ModifyDate"},
    {XMP_NAMESPACE, "agentname", "CreatorTool"},
    {XMP_NAMESPACE, "text", "Nickname"},
    {XMP_NAMESPACE, "alt thumbnail", "Thumbnails"},
    {XMP_RIGHTS, "url", "Certificate WebStatement"},
    {XMP_RIGHTS, "boolean", "Marked"},
    {XMP_RIGHTS, "bag propername", "Owner"},
    {XMP_RIGHTS, "lang alt", "UsageTerms"},
    {XMP_MM, "resourceref", "DerivedFrom ManagedFrom RenditionOf"},
    {XMP_MM, "uri", "DocumentID InstanceID ManageTo ManageUI"},
    {XMP_MM, "seq resourceevent", "History"},
    {XMP_MM, "url", "LastURL"},
    {XMP_MM, "agentname", "Manager"},
    {XMP_MM, "text", "ManagerVariant RenditionParams VersionID"},
    {XMP_MM, "renditionclass", "RenditionClass"},
    {XMP_MM, "integer", "SaveID"},
    {XMP_MM, "seq version", "Versions"},
    {XMP_BJ, "bag job", "JobRef"},
    {XMP_TPG, "dimensions", "MaxPageSize"},
    {XMP_TPG, "integer", "NPages"},
    {PDF_NAMESPACE, "text", "Keywords PDFVersion"},
    {PDF_NAMESPACE, "agentname", "Producer"},
    {PHOTOSHOP, "text",
     "AuthorsPosition Category City Country Credit Headline Instructions Source State "
     "SupplementalCategories TransmissionReference"},
    {PHOTOSHOP, "propername", "CaptionWriter"},
    {PHOTOSHOP, "date", "DateCreated"},
    {PHOTOSHOP, "integer", "Urgency"},
    {TIFF, "propername", "Artist Make Model"},
    {TIFF, "seq integer", "BitsPerSample TransferFunction YCbCrSubSampling"},
    {TIFF, "integer",
     "Compression ImageLength ImageWidth Orientation PhotometricInterpretation "
     "PlanarConfiguration ResolutionUnit SamplesPerPixel YCbCrPositioning"},
    {TIFF, "lang alt", "Copyright ImageDescription"},
    {TIFF, "date", "DateTime"},
    {TIFF, "seq rational",
     "PrimaryChromaticities ReferenceBlackWhite WhitePoint YCbCrCoefficients"},
    {TIFF, "agentname", "Software"},
    {TIFF, "rational", "XResolution YResolution"},
    {EXIF, "rational",
     "ApertureValue BrightnessValue CompressedBitsPerPixel DigitalZoomRatio ExposureBiasValue "
     "ExposureIndex ExposureTime FNumber FlashEnergy FocalLength FocalPlaneXResolution "
     "FocalPlaneYResolution GPSAltitude GPSDOP GPSDestBearing GPSDestDistance GPSImgDirection "
     "GPSSpeed GPSTrack MaxApertureValue ShutterSpeedValue SubjectDistance"},
    {EXIF, "cfapattern", "CFAPattern"},
    {EXIF, "integer",
     "ColorSpace Contrast CustomRendered ExposureMode ExposureProgram FileSource "
     "FocalLengthIn35mmFilm FocalPlaneResolutionUnit GPSAltitudeRef GPSDifferential "
     "GPSMeasureMode GainControl LightSource MeteringMode PixelXDimension PixelYDimension "
     "Saturation SceneCaptureType SceneType SensingMethod Sharpness SubjectDistanceRange "
     "WhiteBalance"},
    {EXIF, "seq integer", "ComponentsConfiguration ISOSpeedRatings SubjectArea SubjectLocation"},
    {EXIF, "date", "DateTimeDigitized DateTimeOriginal GPSTimeStamp"},
    {EXIF, "devicesettings", "DeviceSettingDescription"},
    {EXIF, "text",
     "ExifVersion FlashpixVersion GPSAreaInformation GPSDestBearingRef GPSDestDistanceRef "
     "GPSImgDirectionRef GPSMapDatum GPSProcessingMethod GPSSatellites GPSSpeedRef GPSStatus "
     "GPSTrackRef GPSVersionID ImageUniqueID MakerNote RelatedSoundFile SpectralSensitivity"},
    {EXIF, "flash", "Flash"},
    {EXIF, "gpscoordinate", "GPSDestLatitude GPSDestLongitude GPSLatitude GPSLongitude"},
    {EXIF, "oecf/sfr", "OECF SpatialFrequencyResponse"},
    {EXIF, "lang alt", "UserComment"},
    {PDFAID_NAMESPACE, "text", "amd conformance"},
    {PDFAID_NAMESPACE, "integer", "part"},
};

// Calls visit once per space-separated slice, in order. "a b" visits "a" then "b", an empty string
// visits nothing, and two adjacent spaces yield an empty slice between them.
template <typename Visit>
void for_each_word(std::string_view words, Visit visit) {
  while (!words.empty()) {
    const std::size_t space = words.find(' ');
    visit(words.substr(0, space));
    // find returned npos, so the slice just visited was the whole remainder; without this break,
    // remove_prefix(npos + 1) would run.
    if (space == std::string_view::npos) break;
    words.remove_prefix(space + 1);
  }
}

// One property list indexed for lookup: the first entry of a name wins.
class PropertyList {
 public:
  // Because emplace never overwrites, the first group naming a (namespace, name) pair decides its
  // type. EXIF GPSMeasureMode appears under "integer" before "text" in XMP2004_PROPERTIES, so that
  // list reads it as integer.
  template <std::size_t N>
  explicit PropertyList(const PropertyGroup (&groups)[N]) {
    for (const PropertyGroup& group : groups) {
      // The namespace is recorded per group, so has_namespace holds for every namespace that names
      // at least one group.
      namespaces_.insert(group.namespace_uri);
      for_each_word(group.names, [&](std::string_view name) {
        types_.emplace(std::make_pair(group.namespace_uri, name), group.type);
      });
    }
  }
  // Used by predefined_xmp2004_namespace to decide whether a property belongs to the predefined
  // world or must be declared by an extension schema.
  bool has_namespace(std::string_view namespace_uri) const {
    return namespaces_.contains(namespace_uri);
  }
  // Returns the type key stored for the pair, or nullopt when that namespace has no such name.
  std::optional<std::string_view> type(std::string_view namespace_uri,
                                       std::string_view name) const {
    const auto found = types_.find(std::make_pair(namespace_uri, name));
    if (found == types_.end()) return std::nullopt;
    return found->second;
  }

 private:
  // The string_views point into the constexpr tables above, which live for the whole program, so
  // storing views rather than copies keeps them valid.
  std::set<std::string_view, std::less<>> namespaces_;
  std::map<std::pair<std::string_view, std::string_view>, std::string_view> types_;
};

// Built on first call as a function-local static, which the language initializes exactly once even
// under concurrent first calls.
const PropertyList& pdfa23_list() {
  static const PropertyList list(PDFA23_PROPERTIES);
  return list;
}

// predefined_xmp2004_type consults this list after pdfa23_list when the profile is PDF/A-2 or
// PDF/A-3.
const PropertyList& xmp2004_list() {
  static const PropertyList list(XMP2004_PROPERTIES);
  return list;
}

// -- Built-in structure types ----------------------------------------------------------

// A structure type: its fields' namespace and "name=type" entries separated by spaces.
struct BuiltInStructure {
  // The type key that property groups and field entries use to name this structure, e.g.
  // "dimensions".
  std::string_view key;
  // Every field of the structure must carry this namespace, or structure_matches rejects the
  // value.
  std::string_view namespace_uri;
  // Each "name=type" entry writes spaces inside the type as underscores, so that for_each_word
  // does not split it; built_in_structures turns them back into spaces.
  std::string_view fields;
};

// The marker fields startTime and duration use "any", so key_matches accepts any value for them.
constexpr BuiltInStructure BUILT_IN_STRUCTURES[] = {
    {"job", ST_JOB, "name=text url=url id=text"},
    {"font", ST_FNT,
     "fontName=text fontFamily=text fontFace=text fontType=text versionString=text "
     "composite=boolean fontFileName=text childFontFiles=seq_text"},
    {"dimensions", ST_DIM, "h=real unit=text w=real"},
    {"version", ST_VER,
     "comments=text modifyDate=date event=resourceevent version=text modifier=propername"},
    {"resourceref", ST_REF,
     "managerVariant=text manageUI=uri versionID=text instanceID=uri manager=agentname "
     "renditionParams=text manageTo=uri documentID=uri renditionClass=renditionclass"},
    {"resourceevent", ST_EVT,
     "softwareAgent=agentname action=text instanceID=uri parameters=text when=date"},
    {"colorant", XMP_G,
     "swatchName=text mode=text type=text cyan=real magenta=real yellow=real black=real "
     "red=integer green=integer blue=integer L=real A=integer B=integer"},
    {"thumbnail", XMP_G_IMG, "width=integer format=text image=text height=integer"},
    {"flash", EXIF, "Function=boolean Return=text RedEyeMode=boolean Fired=boolean Mode=text"},
    {"oecf/sfr", EXIF, "Names=seq_text Values=seq_rational Columns=integer Rows=integer"},
    {"cfapattern", EXIF, "Values=seq_integer Columns=integer Rows=integer"},
    {"devicesettings", EXIF, "Columns=integer Settings=seq_text Rows=integer"},
    {"time", XMP_DM, "value=integer scale=rational"},
    {"timecode", XMP_DM, "timeValue=text timeFormat=text"},
    {"media", XMP_DM,
     "path=uri track=text startTime=time duration=time managed=boolean webStatement=uri"},
    {"marker", XMP_DM,
     "startTime=any duration=any comment=text name=text location=uri target=text type=text"},
    {"projectlink", XMP_DM, "path=uri type=text"},
    {"resamplestretch", XMP_DM, "quality=text"},
    {"timescalestretch", XMP_DM, "frameSize=real frameOverlappingPercentage=real quality=text"},
    {"beatsplicestretch", XMP_DM,
     "useFileBeatsMarker=boolean riseInDecibel=real riseInTimeDuration=time"},
};

struct StructureType {
  std::string namespace_uri;
  // Transparent comparator so structure_matches can look up a field by the string_view returned
  // from XmpProperty::name without building a std::string.
  std::map<std::string, std::string, std::less<>> fields;  // name to type key
};

// Parses BUILT_IN_STRUCTURES once into a map keyed by structure key. key_matches consults it after
// extension types and before the simple value grammars.
const std::map<std::string, StructureType, std::less<>>& built_in_structures() {
  static const auto structures = [] {
    std::map<std::string, StructureType, std::less<>> table;
    for (const BuiltInStructure& entry : BUILT_IN_STRUCTURES) {
      // operator[] creates the entry; each key in BUILT_IN_STRUCTURES appears once, so no
      // structure is merged with another.
      StructureType& structure = table[std::string(entry.key)];
      structure.namespace_uri = entry.namespace_uri;
      for_each_word(entry.fields, [&](std::string_view field) {
        const std::size_t equals = field.find('=');
        // For "childFontFiles=seq_text" the name becomes "childFontFiles" and the type "seq text"
        // after the underscore is replaced.
        std::string type(field.substr(equals + 1));
        std::replace(type.begin(), type.end(), '_', ' ');
        structure.fields.emplace(std::string(field.substr(0, equals)), std::move(type));
      });
    }
    return table;
  }();
  return structures;
}

// The keys an extension schema may use without declaring them. They include the built-in structure
// keys and "xpath", and known_type_keys and extension_schema_property_definitions extend them per
// schema.
constexpr std::array<std::string_view, 28> BASE_XMP_TYPES = {
    "agentname",     "any",           "boolean",        "cfapattern",
    "colorant",      "date",          "devicesettings", "dimensions",
    "flash",         "gpscoordinate", "integer",        "job",
    "lang alt",      "locale",        "mimetype",       "oecf/sfr",
    "propername",    "rational",      "real",           "renditionclass",
    "resourceevent", "resourceref",   "text",           "thumbnail",
    "uri",           "url",           "version",        "xpath",
};

// Returns a fresh copy on each call because both callers insert the schema's own declared types
// into it.
KnownTypeKeys base_xmp_types() {
  KnownTypeKeys known;
  for (const std::string_view key : BASE_XMP_TYPES) known.insert(std::string(key));
  return known;
}

// -- Type keys -----------------------------------------------------------------------

bool is_key_space(char c) { return static_cast<unsigned char>(c) <= 0x20; }

// Strips every byte up to 0x20, so control characters as well as spaces are removed from both
// ends.
std::string_view trim_key(std::string_view text) {
  while (!text.empty() && is_key_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_key_space(text.back())) text.remove_suffix(1);
  return text;
}

// The rest of a key after a container prefix, already in key form apart from leading
// spacing; a slice, so peeling a long chain of prefixes stays linear.
std::string_view item_key(std::string_view key) {
  // Called with the text after a four-character container prefix. "bag " gives an empty remainder,
  // read as "text", and "seq  integer" gives "integer".
  key = trim_key(key);
  return key.empty() ? std::string_view("text") : key;
}

// Only the space-terminated forms count, so "lang alt" is not a container here; key_matches tests
// it first and maps it to Alt.
std::optional<ArrayKind> container_prefix(std::string_view key) {
  if (key.starts_with("bag ")) return ArrayKind::Bag;
  if (key.starts_with("seq ")) return ArrayKind::Seq;
  if (key.starts_with("alt ")) return ArrayKind::Alt;
  return std::nullopt;
}

// -- Simple value grammars -------------------------------------------------------------

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

bool is_ascii_alnum(char c) {
  return is_ascii_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// An optional sign, ASCII digits, and with `fraction` an optional point and digits after
// it (the digits before the point may then be absent).
bool is_signed_decimal(std::string_view text, bool fraction) {
  // A lone sign leaves an empty text, which then fails because no digits were counted.
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
  std::size_t digits = 0;
  while (digits < text.size() && is_ascii_digit(text[digits])) ++digits;
  // All remaining characters were digits. "+12" passes, while "" and "-" fail.
  if (digits == text.size()) return digits > 0;
  // With fraction, "-.5" passes, since digits before the point may be absent. "5." and "1e3" fail,
  // as does any point when fraction is false.
  if (!fraction || text[digits] != '.') return false;
  const std::string_view after = text.substr(digits + 1);
  return !after.empty() && std::all_of(after.begin(), after.end(), is_ascii_digit);
}

// Needs exactly one slash with text on both sides. "text/plain" passes; "/x", "x/" and "a/b/c"
// fail, the last because its second slash is not an allowed character.
bool is_mime_type(std::string_view text) {
  const std::size_t slash = text.find('/');
  if (slash == 0 || slash == std::string_view::npos || slash + 1 == text.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (i == slash) continue;
    if (!is_ascii_alnum(c) && c != '+' && c != '-' && c != '.' && c != '_') return false;
  }
  return true;
}

// Degrees, minutes and either seconds or hundredths of a minute, then the direction:
// "48,51,30N" or "48,51.50N". Longitudes need three digits of degrees ("122,25.30W").
bool is_gps_coordinate(std::string_view text) {
  // Two or three leading digits are allowed for any direction letter. The code does not tie three
  // digits to E or W.
  std::size_t degrees = 0;
  while (degrees < text.size() && is_ascii_digit(text[degrees])) ++degrees;
  if (degrees < 2 || degrees > 3) return false;
  const std::string_view rest = text.substr(degrees);
  // After the degrees exactly seven characters must remain: comma, two digits, comma or point, two
  // digits, direction. For "48,51,30N" that remainder is ",51,30N".
  if (rest.size() != 7) return false;
  const char direction = rest[6];
  return rest[0] == ',' && is_ascii_digit(rest[1]) && is_ascii_digit(rest[2]) &&
         (rest[3] == ',' || rest[3] == '.') && is_ascii_digit(rest[4]) && is_ascii_digit(rest[5]) &&
         (direction == 'N' || direction == 'S' || direction == 'E' || direction == 'W');
}

// XPath values are short paths; anything longer or deeper than these is refused before
// the compiler sees it, so its recursive descent stays shallow.
constexpr std::size_t MAX_XPATH_LENGTH = 1024;
// The depth is counted over '(' and '[' everywhere in the text, including inside string literals,
// so this is an upper bound rather than the true parse depth.
constexpr std::size_t MAX_XPATH_NESTING = 32;

// Returns true only when pugixml accepts the text as an XPath query; length, embedded NUL and
// bracket depth are checked first.
bool compiles_as_xpath(std::string_view text) {
  if (text.empty() || text.size() > MAX_XPATH_LENGTH) return false;
  // The text is handed to the compiler as a C string, which an embedded NUL would cut short, so
  // such text is refused outright.
  if (text.find('\0') != std::string_view::npos) return false;
  std::size_t nesting = 0;
  std::size_t deepest = 0;
  for (const char c : text) {
    if (c == '(' || c == '[') deepest = std::max(deepest, ++nesting);
    if ((c == ')' || c == ']') && nesting > 0) --nesting;
  }
  if (deepest > MAX_XPATH_NESTING) return false;
  try {
    // pugixml reports a bad expression either by throwing or, when built without exceptions, by a
    // query that converts to false; both paths yield false.
    const pugi::xpath_query query(std::string(text).c_str());
    return static_cast<bool>(query);
  } catch (const std::exception&) {
    return false;
  }
}

// The last step of key_matches, reached only for keys that are neither containers, "any",
// extension types nor built-in structures. Any key not listed here returns false.
bool simple_value_matches(const XmpProperty& property, std::string_view key) {
  if (!property.is_simple()) return false;
  // An absent value is read as the empty string, so "text" still passes while "integer", "boolean"
  // and "date" fail.
  const std::string value = property.value().value_or(std::string());
  if (key == "text" || key == "uri" || key == "url" || key == "locale" || key == "agentname" ||
      key == "propername" || key == "renditionclass" || key == "rational") {
    // These keys, "rational" among them, accept any simple value with no grammar check.
    return true;
  }
  if (key == "date") return is_valid_xmp_date(value);
  if (key == "integer") return is_signed_decimal(value, false);
  if (key == "real") return is_signed_decimal(value, true);
  if (key == "boolean") return value == "True" || value == "False";
  if (key == "mimetype") return is_mime_type(value);
  if (key == "gpscoordinate") return is_gps_coordinate(value);
  if (key == "xpath") return compiles_as_xpath(value);
  return false;
}

// Declared ahead because structure_matches and key_matches call each other.
bool key_matches(const XmpProperty& property, std::string_view key,
                 const ExtensionTypes* extension_types);

// Fields is either a built-in StructureType::fields map or an extension type's field map; both map
// a field name to a type key and support find by name.
template <typename Fields>
bool structure_matches(const XmpProperty& property, std::string_view namespace_uri,
                       const Fields& fields, const ExtensionTypes* extension_types) {
  // A value that is not written as a structure fails here. A structure with no fields passes,
  // since all_of over nothing is true.
  const std::optional<std::vector<XmpProperty>> values = structured_xmp_fields(property);
  if (!values) return false;
  return std::all_of(values->begin(), values->end(), [&](const XmpProperty& field) {
    if (field.namespace_uri() != namespace_uri) return false;
    const auto declared = fields.find(field.name());
    if (declared == fields.end()) return false;
    // Each field is checked against its declared type with the same extension types, so extension
    // structures may nest other extension or built-in types.
    return key_matches(field, declared->second, extension_types);
  });
}

// Recursion follows the property's own nesting (each container or structure level is an
// element deeper), which the XML parse has bounded.
bool key_matches(const XmpProperty& property, std::string_view key,
                 const ExtensionTypes* extension_types) {
  // "lang alt" has no "alt " prefix, so it is turned into an Alt container by hand.
  const std::optional<ArrayKind> container =
      key == "lang alt" ? std::optional(ArrayKind::Alt) : container_prefix(key);
  if (container) {
    if (property.array_kind() != container) return false;
    const std::vector<XmpProperty> items = property.array_items();
    if (key == "lang alt") {
      // An empty Alt passes; otherwise at least one item must carry xml:lang, and the other items
      // are not checked.
      return items.empty() || std::any_of(items.begin(), items.end(), [](const XmpProperty& item) {
               return item.element()->attribute(XML_NAMESPACE, "lang") != nullptr;
             });
    }
    // "seq rational" checks every item against "rational"; "bag seq text" recurses with "seq
    // text", so each item must itself be a Seq.
    const std::string_view item_type = item_key(key.substr(4));
    return std::all_of(items.begin(), items.end(), [&](const XmpProperty& item) {
      return key_matches(item, item_type, extension_types);
    });
  }
  // "any" is tested only after the container branch, so "bag any" still requires a Bag.
  if (key == "any") return true;
  if (extension_types != nullptr) {
    const auto declared = extension_types->find(std::string(key));
    if (declared != extension_types->end()) {
      const ExtensionTypeDefinition& definition = declared->second;
      // A declared type with no fields accepts any simple value, whatever the value's text.
      if (!definition.structured) return property.is_simple();
      return structure_matches(property, definition.namespace_uri, definition.fields,
                               extension_types);
    }
  }
  // Extension types are looked up first, so a schema that declares a type with a built-in key,
  // e.g. "dimensions", overrides the built-in structure for its own properties.
  const auto& structures = built_in_structures();
  if (const auto built_in = structures.find(key); built_in != structures.end()) {
    return structure_matches(property, built_in->second.namespace_uri, built_in->second.fields,
                             extension_types);
  }
  return simple_value_matches(property, key);
}

// -- Extension schema declarations -----------------------------------------------------

std::vector<XmpProperty> item_fields(const XmpProperty& item) {
  // A non-structured item gives an empty list, so the field checks that follow treat its required
  // fields as absent.
  return structured_xmp_fields(item).value_or(std::vector<XmpProperty>{});
}

// Returns every field with that namespace and name, in document order, so repeated fields are all
// kept.
std::vector<XmpProperty> fields_named(const std::vector<XmpProperty>& all,
                                      std::string_view namespace_uri, std::string_view name) {
  std::vector<XmpProperty> found;
  for (const XmpProperty& field : all) {
    if (field.namespace_uri() == namespace_uri && field.name() == name) found.push_back(field);
  }
  return found;
}

// When a name repeats, only the first occurrence is returned; later duplicates are ignored by
// every check built on this.
std::optional<XmpProperty> first_field(const std::vector<XmpProperty>& all,
                                       std::string_view namespace_uri, std::string_view name) {
  for (const XmpProperty& field : all) {
    if (field.namespace_uri() == namespace_uri && field.name() == name) return field;
  }
  return std::nullopt;
}

// Gives nullopt both when the field is missing and when it has no simple value.
std::optional<std::string> first_field_value(const std::vector<XmpProperty>& all,
                                             std::string_view namespace_uri,
                                             std::string_view name) {
  const std::optional<XmpProperty> field = first_field(all, namespace_uri, name);
  return field ? field->value() : std::nullopt;
}

// True when any field is in another namespace or has a name outside allowed; an empty field list
// gives false.
bool has_undefined_fields(const std::vector<XmpProperty>& all, std::string_view namespace_uri,
                          std::span<const std::string_view> allowed) {
  return std::any_of(all.begin(), all.end(), [&](const XmpProperty& field) {
    return field.namespace_uri() != namespace_uri ||
           std::find(allowed.begin(), allowed.end(), field.name()) == allowed.end();
  });
}

// The first field of that name exists, is simple and is written with the prefix.
bool required_field_passes(const std::vector<XmpProperty>& all, std::string_view namespace_uri,
                           std::string_view name, std::string_view prefix) {
  const std::optional<XmpProperty> field = first_field(all, namespace_uri, name);
  // A field written without a prefix has no prefix to compare and fails, as does one with a
  // different prefix.
  return field && field->is_simple() && field->prefix() == prefix;
}

// A structure whose fields are exactly from `allowed`, the first `required` of which
// are present and simple.
bool item_passes(const XmpProperty& item, std::string_view namespace_uri,
                 std::span<const std::string_view> allowed, std::size_t required) {
  // Undefined fields are rejected before any required field is looked at.
  const std::vector<XmpProperty> all = item_fields(item);
  if (has_undefined_fields(all, namespace_uri, allowed)) return false;
  std::size_t checked = 0;
  for (const std::string_view name : allowed) {
    // Only the first required names of allowed are checked. With PROPERTY_FIELDS and 4 all four
    // are required; with TYPE_FIELDS and 4 the fifth, "field", stays optional.
    if (checked++ == required) break;
    const std::optional<XmpProperty> field = first_field(all, namespace_uri, name);
    if (!field || !field->is_simple()) return false;
  }
  return true;
}

// An absent sequence passes; a present one is an rdf:Seq of passing items, written with
// the prefix or none.
template <typename ItemTest>
bool sequence_passes(const std::vector<XmpProperty>& all, std::string_view namespace_uri,
                     std::string_view name, std::string_view prefix, ItemTest item_test) {
  // Only the first field of that name is judged here; repeated ones are still read by the loops in
  // inspect_schema_definition.
  const std::optional<XmpProperty> field = first_field(all, namespace_uri, name);
  if (!field) return true;
  if (field->array_kind() != ArrayKind::Seq) return false;
  const std::optional<std::string_view> written = field->prefix();
  // A field without a prefix passes; only a prefix that differs fails.
  if (written && *written != prefix) return false;
  const std::vector<XmpProperty> items = field->array_items();
  return std::all_of(items.begin(), items.end(), item_test);
}

// Order matters to item_passes: the first `required` names are the ones it demands. SCHEMA_FIELDS
// is used only by has_undefined_fields.
constexpr std::array<std::string_view, 5> SCHEMA_FIELDS = {"schema", "namespaceURI", "prefix",
                                                           "property", "valueType"};
constexpr std::array<std::string_view, 4> PROPERTY_FIELDS = {"name", "valueType", "category",
                                                             "description"};
constexpr std::array<std::string_view, 5> TYPE_FIELDS = {"type", "namespaceURI", "prefix",
                                                         "description", "field"};
constexpr std::array<std::string_view, 3> FIELD_FIELDS = {"name", "valueType", "description"};

// The items of every field of that name that holds an array, whatever its container.
std::vector<XmpProperty> items_of_arrays(const std::vector<XmpProperty>& all,
                                         std::string_view namespace_uri, std::string_view name) {
  // Unlike sequence_passes, this includes a Bag or Alt written in place of the Seq, so their items
  // are still inspected field by field.
  std::vector<XmpProperty> items;
  for (const XmpProperty& field : fields_named(all, namespace_uri, name)) {
    if (!field.array_kind()) continue;
    const std::vector<XmpProperty> more = field.array_items();
    items.insert(items.end(), more.begin(), more.end());
  }
  return items;
}

// The items of the last field of that name that holds an array.
std::vector<XmpProperty> items_of_last_array(const std::vector<XmpProperty>& all,
                                             std::string_view namespace_uri,
                                             std::string_view name) {
  // Walks back from the end, so when a schema repeats "valueType", "property" or "field",
  // extension_schema_property_definitions reads only the last array.
  const std::vector<XmpProperty> named = fields_named(all, namespace_uri, name);
  for (auto field = named.rbegin(); field != named.rend(); ++field) {
    if (field->array_kind()) return field->array_items();
  }
  return {};
}

bool has_array_field(const std::vector<XmpProperty>& all, std::string_view namespace_uri,
                     std::string_view name) {
  // Counts any container kind; a field holding a simple value does not count.
  const std::vector<XmpProperty> named = fields_named(all, namespace_uri, name);
  return std::any_of(named.begin(), named.end(),
                     [](const XmpProperty& field) { return field.array_kind().has_value(); });
}

// Type keys a schema may use: the base types and the value types it declares.
KnownTypeKeys known_type_keys(const std::vector<XmpProperty>& schema) {
  // Declared type names pass through xmp_type_key, so "Open Choice of MyType" and "mytype" become
  // one key.
  KnownTypeKeys known = base_xmp_types();
  for (const XmpProperty& type : items_of_arrays(schema, PDFA_SCHEMA_NAMESPACE, "valueType")) {
    if (const std::optional<std::string> name =
            first_field_value(item_fields(type), PDFA_TYPE_NAMESPACE, "type")) {
      known.insert(xmp_type_key(*name));
    }
  }
  return known;
}

// Records in failed the test numbers that this schema item breaks; the set removes repeats across
// items and levels. Number 1 is shared by undefined fields at every level.
void inspect_schema_definition(const XmpProperty& item, std::set<std::uint8_t>& failed) {
  const auto fail_when = [&](bool condition, std::uint8_t test) {
    if (condition) failed.insert(test);
  };
  const std::vector<XmpProperty> schema = item_fields(item);
  fail_when(has_undefined_fields(schema, PDFA_SCHEMA_NAMESPACE, SCHEMA_FIELDS), 1);
  fail_when(!required_field_passes(schema, PDFA_SCHEMA_NAMESPACE, "schema", "pdfaSchema"), 3);
  fail_when(!required_field_passes(schema, PDFA_SCHEMA_NAMESPACE, "namespaceURI", "pdfaSchema"), 4);
  fail_when(!required_field_passes(schema, PDFA_SCHEMA_NAMESPACE, "prefix", "pdfaSchema"), 5);
  // Computed once for the schema and captured by type_field_passes, so a property may use any type
  // declared anywhere in the same schema item.
  const KnownTypeKeys known = known_type_keys(schema);

  fail_when(!sequence_passes(schema, PDFA_SCHEMA_NAMESPACE, "property", "pdfaSchema",
                             [](const XmpProperty& property) {
                               return item_passes(property, PDFA_PROPERTY_NAMESPACE,
                                                  PROPERTY_FIELDS, 4);
                             }),
            6);
  fail_when(!sequence_passes(schema, PDFA_SCHEMA_NAMESPACE, "valueType", "pdfaSchema",
                             [](const XmpProperty& type) {
                               return item_passes(type, PDFA_TYPE_NAMESPACE, TYPE_FIELDS, 4);
                             }),
            7);

  // A field naming a type: present, simple, with its prefix, and a type the schema knows.
  const auto type_field_passes = [&](const std::vector<XmpProperty>& all,
                                     std::string_view namespace_uri, std::string_view prefix) {
    // The prefix check comes first, so a valueType field without the right prefix fails test 9 or
    // 18 before its type is read.
    if (!required_field_passes(all, namespace_uri, "valueType", prefix)) return false;
    const std::optional<std::string> type = first_field_value(all, namespace_uri, "valueType");
    return type && xmp_type_is_known(*type, known);
  };

  // Every property, including those in repeated or non-Seq "property" arrays, gets the per-field
  // tests; test 6 already covers the container shape.
  for (const XmpProperty& property : items_of_arrays(schema, PDFA_SCHEMA_NAMESPACE, "property")) {
    const std::vector<XmpProperty> all = item_fields(property);
    fail_when(has_undefined_fields(all, PDFA_PROPERTY_NAMESPACE, PROPERTY_FIELDS), 1);
    fail_when(!required_field_passes(all, PDFA_PROPERTY_NAMESPACE, "name", "pdfaProperty"), 8);
    fail_when(!type_field_passes(all, PDFA_PROPERTY_NAMESPACE, "pdfaProperty"), 9);
    const bool category_present =
        required_field_passes(all, PDFA_PROPERTY_NAMESPACE, "category", "pdfaProperty");
    const std::optional<std::string> category =
        first_field_value(all, PDFA_PROPERTY_NAMESPACE, "category");
    // Fails when the category is missing, not simple, wrongly prefixed, or anything but exactly
    // "internal" or "external".
    fail_when(!category_present || (category != "internal" && category != "external"), 10);
    fail_when(!required_field_passes(all, PDFA_PROPERTY_NAMESPACE, "description", "pdfaProperty"),
              11);
  }

  for (const XmpProperty& type : items_of_arrays(schema, PDFA_SCHEMA_NAMESPACE, "valueType")) {
    const std::vector<XmpProperty> all = item_fields(type);
    fail_when(has_undefined_fields(all, PDFA_TYPE_NAMESPACE, TYPE_FIELDS), 1);
    fail_when(!required_field_passes(all, PDFA_TYPE_NAMESPACE, "type", "pdfaType"), 12);
    fail_when(!required_field_passes(all, PDFA_TYPE_NAMESPACE, "namespaceURI", "pdfaType"), 13);
    fail_when(!required_field_passes(all, PDFA_TYPE_NAMESPACE, "prefix", "pdfaType"), 14);
    fail_when(!required_field_passes(all, PDFA_TYPE_NAMESPACE, "description", "pdfaType"), 15);
    // "field" may be absent, since item_passes for the type left it optional; when present it must
    // be a Seq of well-formed field items.
    fail_when(!sequence_passes(all, PDFA_TYPE_NAMESPACE, "field", "pdfaType",
                               [](const XmpProperty& field) {
                                 return item_passes(field, PDFA_FIELD_NAMESPACE, FIELD_FIELDS, 3);
                               }),
              16);
    for (const XmpProperty& field : items_of_arrays(all, PDFA_TYPE_NAMESPACE, "field")) {
      const std::vector<XmpProperty> declared = item_fields(field);
      fail_when(has_undefined_fields(declared, PDFA_FIELD_NAMESPACE, FIELD_FIELDS), 1);
      fail_when(!required_field_passes(declared, PDFA_FIELD_NAMESPACE, "name", "pdfaField"), 17);
      fail_when(!type_field_passes(declared, PDFA_FIELD_NAMESPACE, "pdfaField"), 18);
      fail_when(!required_field_passes(declared, PDFA_FIELD_NAMESPACE, "description", "pdfaField"),
                19);
    }
  }
}

// Only the property named "schemas" in the extension namespace counts; the prefix it was written
// with is checked separately.
bool is_extension_container(const XmpProperty& property) {
  return property.namespace_uri() == PDFA_EXTENSION_NAMESPACE && property.name() == "schemas";
}

std::string property_key(const XmpProperty& property) {
  // Callers pass only properties whose namespace they have already checked, since it is
  // dereferenced without a test.
  return "{" + *property.namespace_uri() + "}" + property.name();
}

}  // namespace

// Turns a declared type string into the key used everywhere for comparison. Letters are lowercased
// per code point, open or closed choice wording is removed, spacing is trimmed, and an empty
// result becomes "text".
std::string xmp_type_key(std::string_view type) {
  std::string lower;
  lower.reserve(type.size());
  for (std::size_t pos = 0; pos < type.size();) {
    const std::optional<char32_t> decoded = next_code_point(type, pos);
    // Bytes that do not decode are written as the replacement character, so the key is valid
    // UTF-8.
    append_utf8(lower, simple_lowercase(decoded.value_or(REPLACEMENT_CHARACTER)));
  }

  // Each "choice " goes with an "open " or "closed " just before it and an "of " just
  // after it. The result is built in one pass, so the text before a removal is final.
  std::string key;
  key.reserve(lower.size());
  const auto drop_choice_qualifier = [&key] {
    for (const std::string_view qualifier :
         {std::string_view("open "), std::string_view("closed ")}) {
      if (std::string_view(key).ends_with(qualifier)) {
        key.resize(key.size() - qualifier.size());
        return;
      }
    }
  };
  const std::string_view text = lower;
  // "open choice of text" pushes "open ", reaches "choice ", drops "open " and skips "choice " and
  // "of ", leaving "text".
  for (std::size_t i = 0; i < text.size();) {
    if (text.substr(i).starts_with("choice ")) {
      drop_choice_qualifier();
      i += 7;
      if (text.substr(i).starts_with("of ")) i += 3;
      continue;
    }
    key.push_back(text[i++]);
  }
  // A type ending in "choice" with nothing after it, e.g. "closed choice", loses "choice" and then
  // "closed ", ending empty and so read as "text".
  if (std::string_view(key).ends_with("choice")) {
    key.resize(key.size() - 6);
    drop_choice_qualifier();
  }

  std::string trimmed(trim_key(key));
  if (trimmed.empty()) return "text";
  const std::string_view view = trimmed;
  // Tested before the container suffix, since "lang alt" ends in "alt" and must not become "lang
  // alt text".
  if (view.ends_with("lang alt")) return trimmed;
  if (view.size() >= 3) {
    const std::string_view last = view.substr(view.size() - 3);
    // A bare container gets the default item type: "bag" becomes "bag text". The test looks only
    // at the last three characters, so any key ending that way is extended.
    if (last == "bag" || last == "seq" || last == "alt") trimmed += " text";
  }
  return trimmed;
}

// With is_pdfa23 false the dynamic-media, camera-raw and aux namespaces, which only the PDF/A-2/3
// list names, are treated as extension namespaces.
bool predefined_xmp2004_namespace(std::string_view namespace_uri, bool is_pdfa23) {
  return (is_pdfa23 && pdfa23_list().has_namespace(namespace_uri)) ||
         xmp2004_list().has_namespace(namespace_uri);
}

// The PDF/A-2/3 list is asked first, so its readings win. Photoshop SupplementalCategories is "bag
// text" there but "text" in the 2004 list.
std::optional<std::string_view> predefined_xmp2004_type(std::string_view namespace_uri,
                                                        std::string_view local_name,
                                                        bool is_pdfa23) {
  if (is_pdfa23) {
    if (const auto type = pdfa23_list().type(namespace_uri, local_name)) return type;
  }
  return xmp2004_list().type(namespace_uri, local_name);
}

bool value_type_matches(const XmpProperty& property, std::string_view type,
                        const ExtensionTypes* extension_types) {
  // The type is normalized again here so both predefined keys and raw extension strings arrive at
  // key_matches in one form.
  return key_matches(property, xmp_type_key(type), extension_types);
}

// Attributes are taken before child elements. Those in the RDF and xml namespaces are syntax or
// qualifiers, not fields, and are skipped.
std::vector<XmpProperty> child_properties(const XmlNode& node) {
  std::vector<XmpProperty> properties;
  for (const XmlAttribute& attribute : node.attributes()) {
    if (attribute.namespace_uri == RDF_NAMESPACE || attribute.namespace_uri == XML_NAMESPACE)
      continue;
    properties.emplace_back(attribute);
  }
  for (const XmlNode& child : node.children()) {
    if (child.is_element()) properties.emplace_back(child);
  }
  return properties;
}

std::optional<std::vector<XmpProperty>> structured_xmp_fields(const XmpProperty& property) {
  // A value written with qualifiers is judged by its main value, recursively.
  if (const std::optional<XmpProperty> value = property.qualified_value())
    return structured_xmp_fields(*value);
  const XmlNode* element = property.element();
  if (element == nullptr) return std::nullopt;
  const XmlAttribute* parse_type = element->attribute(RDF_NAMESPACE, "parseType");
  // rdf:parseType="Resource" makes the element's own attributes and children the fields.
  if (parse_type != nullptr && parse_type->value == "Resource") return child_properties(*element);
  // An empty element whose attributes are its fields is the short form of a structure.
  const bool has_child_element =
      std::any_of(element->children().begin(), element->children().end(),
                  [](const XmlNode& child) { return child.is_element(); });
  if (!has_child_element) {
    // An element carrying rdf:value or rdf:resource is a qualified or URI value, not the attribute
    // short form of a structure.
    if (element->attribute(RDF_NAMESPACE, "value") != nullptr ||
        element->attribute(RDF_NAMESPACE, "resource") != nullptr)
      return std::nullopt;
    std::vector<XmpProperty> fields = child_properties(*element);
    // An empty element with no field attributes is an empty simple value, not an empty structure.
    if (fields.empty()) return std::nullopt;
    return fields;
  }
  const XmlNode* description = nullptr;
  for (const XmlNode& child : element->children()) {
    if (!child.is_element()) continue;
    // The long form is exactly one rdf:Description element child. Any second element, or an
    // element of another name, means the value is not a structure; text children are ignored.
    if (description != nullptr || !child.is_element_named(RDF_NAMESPACE, "Description"))
      return std::nullopt;
    description = &child;
  }
  if (description == nullptr) return std::nullopt;
  return child_properties(*description);
}

KnownTypeKeys::KnownTypeKeys(std::initializer_list<std::string_view> keys) {
  for (const std::string_view key : keys) insert(std::string(key));
}

void KnownTypeKeys::insert(std::string key) {
  // Lengths are stored alongside the keys so contains can reject most misses with a cheap size
  // lookup.
  lengths_.insert(key.size());
  keys_.insert(std::move(key));
}

bool KnownTypeKeys::contains(std::string_view key) const {
  // The length test only ever rejects; a length hit still needs the key itself found.
  return lengths_.contains(key.size()) && keys_.find(key) != keys_.end();
}

// Peels container prefixes until a known key is reached. With "foo" declared, "Bag Seq Foo" passes
// through "seq foo" to "foo"; an unknown key with no prefix left fails.
bool xmp_type_is_known(std::string_view type, const KnownTypeKeys& known) {
  const std::string key = xmp_type_key(type);
  std::string_view rest = key;
  while (!known.contains(rest)) {
    if (!container_prefix(rest)) return false;
    rest = item_key(rest.substr(4));
  }
  return true;
}

// Only top-level properties are scanned. Test 2 fails when a container is not a Bag or lacks the
// "pdfaExtension" prefix, yet its items are still inspected.
std::set<std::uint8_t> inspect_extension_schemas(std::span<const XmpProperty> top_level) {
  std::set<std::uint8_t> failed;
  for (const XmpProperty& property : top_level) {
    if (!is_extension_container(property)) continue;
    if (property.array_kind() != ArrayKind::Bag || property.prefix() != "pdfaExtension")
      failed.insert(2);
    for (const XmpProperty& item : property.array_items()) inspect_schema_definition(item, failed);
  }
  return failed;
}

// Reports properties that sit in a predefined namespace but are not named in the lists; properties
// with no namespace are skipped.
std::set<std::string> inspect_predefined_xmp_properties(std::span<const XmpProperty> properties,
                                                        bool is_pdfa23) {
  std::set<std::string> found;
  for (const XmpProperty& property : properties) {
    const std::optional<std::string>& namespace_uri = property.namespace_uri();
    if (!namespace_uri || !predefined_xmp2004_namespace(*namespace_uri, is_pdfa23)) continue;
    if (!predefined_xmp2004_type(*namespace_uri, property.name(), is_pdfa23))
      found.insert(property_key(property));
  }
  return found;
}

// Reports a predefined property whose value does not fit its listed type as "{ns}name (type)". An
// unlisted property in a predefined namespace is reported as "{ns}name (undefined)".
std::set<std::string> inspect_predefined_xmp_value_types(std::span<const XmpProperty> properties,
                                                         bool is_pdfa23) {
  std::set<std::string> found;
  for (const XmpProperty& property : properties) {
    const std::optional<std::string>& namespace_uri = property.namespace_uri();
    if (!namespace_uri) continue;
    if (const auto type = predefined_xmp2004_type(*namespace_uri, property.name(), is_pdfa23)) {
      // No extension types are passed, so predefined properties are judged only by the built-in
      // structures and simple grammars.
      if (!value_type_matches(property, *type, nullptr))
        found.insert(property_key(property) + " (" + std::string(*type) + ")");
    } else if (predefined_xmp2004_namespace(*namespace_uri, is_pdfa23)) {
      found.insert(property_key(property) + " (undefined)");
    }
  }
  return found;
}

// Builds, per packet, the type table of each extension namespace and the declared type of each
// (namespace, property) pair. Later schemas and later arrays replace earlier entries of the same
// key.
ExtensionSchemaDefinitions extension_schema_property_definitions(const XmlNode& root) {
  ExtensionSchemaDefinitions definitions;
  for (const XmlNode* container : property_nodes(root, PDFA_EXTENSION_NAMESPACE, "schemas")) {
    for (const XmpProperty& item : XmpProperty(*container).array_items()) {
      const std::vector<XmpProperty> schema = item_fields(item);
      const std::optional<std::string> namespace_uri =
          first_field_value(schema, PDFA_SCHEMA_NAMESPACE, "namespaceURI");
      // A schema without a simple namespaceURI contributes neither types nor properties.
      if (!namespace_uri) continue;

      // operator[] shares one table among every schema item with the same namespaceURI, so their
      // types accumulate.
      ExtensionTypes& types = definitions.types[*namespace_uri];
      for (const XmpProperty& type :
           items_of_last_array(schema, PDFA_SCHEMA_NAMESPACE, "valueType")) {
        const std::vector<XmpProperty> all = item_fields(type);
        const std::optional<std::string> name = first_field_value(all, PDFA_TYPE_NAMESPACE, "type");
        if (!name) continue;
        ExtensionTypeDefinition definition;
        // A type with a field array becomes a structure; one without stays non-structured and so
        // accepts any simple value.
        if (has_array_field(all, PDFA_TYPE_NAMESPACE, "field")) {
          for (const XmpProperty& field : items_of_last_array(all, PDFA_TYPE_NAMESPACE, "field")) {
            const std::vector<XmpProperty> declared = item_fields(field);
            const auto field_name = first_field_value(declared, PDFA_FIELD_NAMESPACE, "name");
            const auto field_type = first_field_value(declared, PDFA_FIELD_NAMESPACE, "valueType");
            // Fields missing a name or valueType are dropped silently, and emplace keeps the first
            // of any repeated field name.
            if (field_name && field_type)
              definition.fields.emplace(*field_name, xmp_type_key(*field_type));
          }
          const std::optional<std::string> type_namespace =
              first_field_value(all, PDFA_TYPE_NAMESPACE, "namespaceURI");
          // A structured type with no simple namespaceURI is left out entirely rather than kept as
          // a simple type.
          if (!type_namespace) continue;
          definition.structured = true;
          definition.namespace_uri = *type_namespace;
        }
        // The key is normalized so key_matches finds it under the same form it computes for
        // property types.
        types.insert_or_assign(xmp_type_key(*name), std::move(definition));
      }

      KnownTypeKeys known = base_xmp_types();
      // Includes types from earlier schemas sharing this namespace, since types is the shared
      // per-namespace table.
      for (const auto& declared : types) known.insert(declared.first);
      for (const XmpProperty& property :
           items_of_last_array(schema, PDFA_SCHEMA_NAMESPACE, "property")) {
        const std::vector<XmpProperty> all = item_fields(property);
        const auto name = first_field_value(all, PDFA_PROPERTY_NAMESPACE, "name");
        const auto type = first_field_value(all, PDFA_PROPERTY_NAMESPACE, "valueType");
        // A property whose type is unknown is not recorded, so it is later reported as undefined
        // rather than mistyped. The raw type string is stored; value_type_matches normalizes it on
        // use.
        if (name && type && xmp_type_is_known(*type, known))
          definitions.properties.insert_or_assign({*namespace_uri, *name}, *type);
      }
    }
  }
  return definitions;
}

// Reports each non-predefined property with no entry in defined. Whether the namespace counts as
// predefined depends on is_pdfa23, as in predefined_xmp2004_namespace.
std::set<std::string> inspect_undefined_extension_xmp_properties(
    std::span<const XmpProperty> properties,
    const std::map<std::pair<std::string, std::string>, std::string>& defined, bool is_pdfa23) {
  std::set<std::string> found;
  for (const XmpProperty& property : properties) {
    const std::optional<std::string>& namespace_uri = property.namespace_uri();
    if (!namespace_uri || predefined_xmp2004_namespace(*namespace_uri, is_pdfa23)) continue;
    if (!defined.contains({*namespace_uri, property.name()})) found.insert(property_key(property));
  }
  return found;
}

// Reports an undeclared non-predefined property as "(undefined)" and a declared one whose value
// fails its declared type as "{ns}name (type)".
std::set<std::string> inspect_extension_xmp_value_types(
    std::span<const XmpProperty> properties, const ExtensionSchemaDefinitions& definitions,
    bool is_pdfa23) {
  std::set<std::string> found;
  for (const XmpProperty& property : properties) {
    const std::optional<std::string>& namespace_uri = property.namespace_uri();
    if (!namespace_uri || predefined_xmp2004_namespace(*namespace_uri, is_pdfa23)) continue;
    const auto declared = definitions.properties.find({*namespace_uri, property.name()});
    if (declared == definitions.properties.end()) {
      found.insert(property_key(property) + " (undefined)");
      continue;
    }
    const auto types = definitions.types.find(*namespace_uri);
    // A namespace with declared properties always has a types entry, because operator[] created
    // it; the null case guards lookups that miss.
    const ExtensionTypes* schema_types =
        types == definitions.types.end() ? nullptr : &types->second;
    if (!value_type_matches(property, declared->second, schema_types))
      found.insert(property_key(property) + " (" + declared->second + ")");
  }
  return found;
}

}  // namespace corvane::metadata
