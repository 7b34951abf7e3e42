#pragma once
// Decoding of a command's argument object. A bad argument rejects the call with a plain text:
// "invalid args `NAME` for command `COMMAND`: REASON".

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "brand/brand_profile.h"
#include "brand/target_id.h"
#include "core/json.h"

namespace qv {

class ArgReader {
 public:
  ArgReader(std::string_view command, const Json& args) : command_(command), args_(args) {}

  // `id`: must name one of the profile's enabled targets exactly.
  std::expected<TargetId, std::string> target(std::string_view name,
                                              const BrandProfile& brand) const;
  std::expected<std::string, std::string> text(std::string_view name) const;
  // Absent or null: no value.
  std::expected<std::optional<std::string>, std::string> optional_text(std::string_view name) const;
  std::expected<bool, std::string> boolean(std::string_view name) const;

  // The rejection of argument `name` for `reason`, for a check made beyond the reader's own.
  std::string rejection(std::string_view name, std::string_view reason) const;

 private:
  // The member, or the "missing" rejection.
  std::expected<const Json*, std::string> member(std::string_view name) const;
  std::string wrong_type(std::string_view name, const Json& value, std::string_view want) const;

  std::string command_;
  const Json& args_;
};

}  // namespace qv
