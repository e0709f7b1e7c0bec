// Reading and writing Config with RapidJSON: a SAX handler for the strict reading, PrettyWriter
// for the written form.
#include <array>
#include <set>
#include <string>
#include <utility>

#include "document/document.hpp"  // before RapidJSON's headers

#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include "cmd/config.hpp"
#include "sync/sync.hpp"

namespace trelis::tool {
namespace {

// The order matches kFieldNames, so an index into that array casts straight to its Field. Unknown
// comes last.
enum class Field { Version, Initialized, SyncTrelisUtils, BoxEnabled, Unknown };

constexpr std::array<const char*, 4> kFieldNames = {"version", "initialized", "sync_trelis_utils",
                                                    "box_enabled"};

// A linear search over the four names. "box_enabled" is index 3 and so becomes BoxEnabled; any
// other key becomes Unknown.
Field field_of(std::string_view key) {
  for (std::size_t i = 0; i < kFieldNames.size(); ++i) {
    if (key == kFieldNames[i]) return static_cast<Field>(i);
  }
  return Field::Unknown;
}

// Builds a Config from the reader's events. On a refused event it stops the reader with its
// message.
class ConfigHandler {
 public:
  ConfigHandler(std::string_view text, const json_reading::BoundedStream& stream)
      : stream_(stream), checks_(text) {}

  const Config& config() const { return config_; }
  const json_reading::Checks& checks() const { return checks_; }

  bool Null() {
    return scalar("null", [&] { return true; });
  }
  bool Bool(bool b) {
    return scalar(b ? "boolean `true`" : "boolean `false`", [&] { return set_bool(b); });
  }
  // RapidJSON reports non-negative integers that fit in 32 bits through Uint, so only Uint can
  // carry a version. Int covers negatives, Uint64 covers larger values and Double covers
  // fractions. For version these fail, so 4294967296 gives "invalid value: integer `4294967296`,
  // expected u32".
  bool Int(int i) { return number("integer `" + std::to_string(i) + "`", false, 0); }
  bool Uint(unsigned u) { return number("integer `" + std::to_string(u) + "`", true, u); }
  bool Int64(std::int64_t i) { return number("integer `" + std::to_string(i) + "`", false, 0); }
  bool Uint64(std::uint64_t u) { return number("integer `" + std::to_string(u) + "`", false, 0); }
  bool Double(double d) { return number("floating point `" + std::to_string(d) + "`", false, 0); }
  bool RawNumber(const char*, rapidjson::SizeType, bool) { return false; }
  // A string is never a valid value, so it is a wrong type for a known field. It is skipped under
  // an unknown key or deeper nesting.
  bool String(const char* text, rapidjson::SizeType length, bool) {
    if (!checks_.check_string({text, length}, stream_.Tell())) return false;
    return scalar("string \"" + std::string(text, length) + "\"", [&] { return wrong_type(); });
  }

  // The top-level object opens depth 1 with no type check. Any nested object goes through enter,
  // which rejects it as a known field's value.
  bool StartObject() {
    if (depth_ == 0) {
      depth_ = 1;
      return checks_.enter();
    }
    return enter("map");
  }
  // Keys inside nested members are ignored. At the top, every key is recorded, unknown ones
  // included, so {"other":1,"other":2} also fails as a duplicate.
  bool Key(const char* text, rapidjson::SizeType length, bool) {
    if (!checks_.check_string({text, length}, stream_.Tell())) return false;
    if (depth_ > 1) return true;
    std::string key(text, length);
    current_ = field_of(key);
    if (!seen_keys_.insert(key).second) return fail("duplicate field `" + key + "`");
    return true;
  }
  bool EndObject(rapidjson::SizeType) {
    --depth_;
    checks_.leave();
    return true;
  }
  bool StartArray() {
    // A document that is an array at the top is refused before anything is entered.
    if (depth_ == 0) return fail("invalid type: sequence, expected struct Config");
    return enter("sequence");
  }
  bool EndArray(rapidjson::SizeType) {
    --depth_;
    checks_.leave();
    return true;
  }

 private:
  // A scalar event: at the top it is not an object; inside an ignored member it is skipped;
  // as the value of a field `apply` stores it.
  template <class Apply>
  bool scalar(const std::string& shown, Apply apply) {
    // Depth 0 means the whole document is this scalar. Depth above 1 means it sits inside an
    // ignored member.
    if (depth_ == 0) return fail("invalid type: " + shown + ", expected struct Config");
    if (depth_ > 1) return true;
    // Kept so that wrong_type can name what was found, such as "string \"yes\"".
    shown_ = shown;
    if (current_ == Field::Unknown) return true;
    // A null resets a known field, so null and absent read alike.
    if (shown == "null") return set_null();
    return apply();
  }

  // fits_version is true only from Uint. `value` is then a valid u32, and 0 is a placeholder
  // otherwise.
  bool number(const std::string& shown, bool fits_version, unsigned value) {
    return scalar(shown, [&] {
      if (current_ != Field::Version) return wrong_type();
      if (!fits_version) return fail("invalid value: " + shown + ", expected u32");
      config_.version = value;
      return true;
    });
  }

  bool enter(const char* shown) {
    // An object or array as a known field's value is a wrong type. Under an unknown key it is
    // entered and skipped.
    if (depth_ == 1 && current_ != Field::Unknown) {
      shown_ = shown;
      return wrong_type();
    }
    if (!checks_.enter()) return false;
    ++depth_;
    return true;
  }

  bool set_null() {
    switch (current_) {
      case Field::Version:
        config_.version.reset();
        break;
      case Field::Initialized:
        config_.initialized.reset();
        break;
      case Field::SyncTrelisUtils:
        config_.sync_trelis_utils.reset();
        break;
      case Field::BoxEnabled:
        config_.box_enabled.reset();
        break;
      case Field::Unknown:
        break;
    }
    return true;
  }

  bool set_bool(bool b) {
    switch (current_) {
      case Field::Initialized:
        config_.initialized = b;
        return true;
      case Field::SyncTrelisUtils:
        config_.sync_trelis_utils = b;
        return true;
      case Field::BoxEnabled:
        config_.box_enabled = b;
        return true;
      case Field::Version:
        return wrong_type();
      case Field::Unknown:
        return true;
    }
    return true;
  }

  bool wrong_type() {
    // The expected type comes from the current field: u32 for version and a boolean for the three
    // flags.
    const char* expected = current_ == Field::Version ? "u32" : "a boolean";
    return fail("invalid type: " + shown_ + ", expected " + expected);
  }

  // Hands the message to checks_, whose result the event returns to the reader.
  bool fail(std::string message) { return checks_.stop(std::move(message)); }

  const json_reading::BoundedStream& stream_;
  json_reading::Checks checks_;
  Config config_;
  // 0 outside the document, 1 inside the top-level object, higher inside members being skipped.
  int depth_ = 0;
  Field current_ = Field::Unknown;
  std::set<std::string> seen_keys_;
  std::string shown_;
};

}  // namespace

Result<Config> parse_config(std::string_view json) {
  // The handler shares this stream so that its string checks can take the reading position from
  // Tell.
  json_reading::BoundedStream stream(json.data(), json.size());
  ConfigHandler handler(json, stream);
  if (auto read = json_reading::read(json, stream, handler); !read) {
    return std::unexpected(std::move(read.error()));
  }
  return handler.config();
}

// Writes the four members in field order with a two-space indent. The buffer is copied out as is,
// so no newline follows the closing brace.
Result<std::string> serialize_config(const Config& config) {
  rapidjson::StringBuffer buffer;
  rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
  writer.SetIndent(' ', 2);
  bool ok = writer.StartObject();
  ok = ok && writer.Key("version");
  // An unset version is written as null, so the file keeps all four keys.
  ok = ok && (config.version ? writer.Uint(*config.version) : writer.Null());
  const std::array<std::pair<const char*, const std::optional<bool>*>, 3> flags = {{
      {"initialized", &config.initialized},
      {"sync_trelis_utils", &config.sync_trelis_utils},
      {"box_enabled", &config.box_enabled},
  }};
  for (const auto& [key, value] : flags) {
    ok = ok && writer.Key(key);
    ok = ok && (*value ? writer.Bool(**value) : writer.Null());
  }
  ok = ok && writer.EndObject();
  // Each step chains on `ok`, so the first refusal skips the rest and only this error is returned.
  if (!ok) return std::unexpected(Error::json("the JSON writer refused the config"));
  return std::string(buffer.GetString(), buffer.GetSize());
}

Result<Config> load_config(const std::string& path) {
  // The contexts match those of the load_config in config_command.cpp: an I/O failure and a parse
  // failure each name `path`.
  Result<std::string> bytes = read_file(path);
  if (!bytes) {
    return std::unexpected(
        std::move(bytes.error()).context("failed to load config from file", path));
  }
  Result<Config> config = parse_config(*bytes);
  if (!config) {
    // Spelled as the administrators' scripts and logs know it.
    return std::unexpected(
        std::move(config.error()).context("falied to deserialize config data", path));
  }
  return config;
}

}  // namespace trelis::tool
