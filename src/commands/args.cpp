#include "commands/args.h"

namespace qv {
namespace {

// How a received value is described in a wrong-type reason.
std::string describe(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return std::string("boolean `") + to_wire(value) + "`";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      return "integer `" + to_wire(value) + "`";
    case Json::value_t::number_float:
      return "floating point `" + to_wire(value) + "`";
    case Json::value_t::string:
      return "string " + to_wire(value);
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    default:
      return "value";
  }
}

}  // namespace

std::string ArgReader::rejection(std::string_view name, std::string_view reason) const {
  return "invalid args `" + std::string(name) + "` for command `" + command_ +
         "`: " + std::string(reason);
}

std::expected<const Json*, std::string> ArgReader::member(std::string_view name) const {
  if (args_.is_object()) {
    auto it = args_.find(name);
    if (it != args_.end()) return &*it;
  }
  return std::unexpected(
      rejection(name, "command " + command_ + " missing required key " + std::string(name)));
}

std::string ArgReader::wrong_type(std::string_view name, const Json& value,
                                  std::string_view want) const {
  return rejection(name, "invalid type: " + describe(value) + ", expected " + std::string(want));
}

std::expected<TargetId, std::string> ArgReader::target(std::string_view name,
                                                       const BrandProfile& brand) const {
  auto value = member(name);
  if (!value) return std::unexpected(value.error());
  if (!(*value)->is_string()) return std::unexpected(wrong_type(name, **value, "a string"));
  const auto& given = (*value)->get_ref<const std::string&>();
  auto id = parse_target_id(given);
  if (!id || !brand.is_enabled(*id)) {
    return std::unexpected(rejection(name, "unknown target: " + given));
  }
  return *id;
}

std::expected<std::string, std::string> ArgReader::text(std::string_view name) const {
  auto value = member(name);
  if (!value) return std::unexpected(value.error());
  if (!(*value)->is_string()) return std::unexpected(wrong_type(name, **value, "a string"));
  return (*value)->get<std::string>();
}

std::expected<std::optional<std::string>, std::string> ArgReader::optional_text(
    std::string_view name) const {
  if (!args_.is_object()) return std::optional<std::string>{};
  auto it = args_.find(name);
  if (it == args_.end() || it->is_null()) return std::optional<std::string>{};
  if (!it->is_string()) return std::unexpected(wrong_type(name, *it, "a string"));
  return it->get<std::string>();
}

std::expected<bool, std::string> ArgReader::boolean(std::string_view name) const {
  auto value = member(name);
  if (!value) return std::unexpected(value.error());
  if (!(*value)->is_boolean()) return std::unexpected(wrong_type(name, **value, "a boolean"));
  return (*value)->get<bool>();
}

}  // namespace qv
