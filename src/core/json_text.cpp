#include "core/json_text.h"

#include <functional>
#include <memory>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

namespace qv {
namespace {

using Members = Json::object_t;

// The member at a position (the map's own operator[] takes keys).
const Members::value_type& at(const Members& members, std::size_t position) {
  return *(members.begin() + static_cast<std::ptrdiff_t>(position));
}

// Finds a member by its key without scanning the object. The set holds member positions and
// hashes them by the key stored there, so no key is copied.
class KeyIndex {
 public:
  explicit KeyIndex(const Members& members)
      : positions_(members.size() * 2, Hash{&members}, Equal{&members}) {
    for (std::size_t i = 0; i < members.size(); ++i) positions_.insert(i);
  }
  const std::size_t* find(std::string_view key) const {
    const auto found = positions_.find(key);
    return found == positions_.end() ? nullptr : &*found;
  }
  void add(std::size_t position) { positions_.insert(position); }

 private:
  struct Hash {
    using is_transparent = void;
    const Members* members;
    std::size_t operator()(std::string_view key) const {
      return std::hash<std::string_view>{}(key);
    }
    std::size_t operator()(std::size_t position) const {
      return (*this)(std::string_view(at(*members, position).first));
    }
  };
  struct Equal {
    using is_transparent = void;
    const Members* members;
    std::string_view key(std::string_view text) const { return text; }
    std::string_view key(std::size_t position) const { return at(*members, position).first; }
    bool operator()(const auto& a, const auto& b) const { return key(a) == key(b); }
  };
  std::unordered_set<std::size_t, Hash, Equal> positions_;
};

// Below this many members a scan is cheaper than an index.
constexpr std::size_t kScanMembers = 16;

// Builds the value from the parser's events. Objects append their members directly (the
// library's own builder looks every key up by scanning, which is quadratic in the member count).
class Builder {
 public:
  using number_integer_t = Json::number_integer_t;
  using number_unsigned_t = Json::number_unsigned_t;
  using number_float_t = Json::number_float_t;
  using string_t = Json::string_t;
  using binary_t = Json::binary_t;

  Builder(std::size_t max_depth, DuplicateKeys duplicates)
      : max_depth_(max_depth), duplicates_(duplicates) {}

  bool null() { return place(Json(nullptr)) != nullptr; }
  bool boolean(bool value) { return place(Json(value)) != nullptr; }
  bool number_integer(number_integer_t value) { return place(Json(value)) != nullptr; }
  bool number_unsigned(number_unsigned_t value) { return place(Json(value)) != nullptr; }
  bool number_float(number_float_t value, const string_t&) { return place(Json(value)) != nullptr; }
  bool string(string_t& value) { return place(Json(std::move(value))) != nullptr; }
  bool binary(binary_t& value) { return place(Json::binary(std::move(value))) != nullptr; }

  bool start_object(std::size_t) { return open(Json::object()); }
  bool start_array(std::size_t) { return open(Json::array()); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool key(string_t& key) {
    Frame& frame = open_.back();
    auto& members = frame.container->get_ref<Members&>();
    if (const auto position = frame.find(members, key)) {
      if (duplicates_ == DuplicateKeys::refuse) {
        error_ = "o JSON repete o membro \"" + key + "\"";
        return false;
      }
      member_ = &(members.begin() + static_cast<std::ptrdiff_t>(*position))->second;
      return true;
    }
    members.emplace_back(std::move(key), nullptr);
    if (frame.index) frame.index->add(members.size() - 1);
    member_ = &members.back().second;
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) {
    error_ = error.what();
    return false;
  }

  Json& value() { return value_; }
  const std::string& error() const { return error_; }

 private:
  struct Frame {
    Json* container;
    std::unique_ptr<KeyIndex> index;

    std::optional<std::size_t> find(const Members& members, std::string_view key) {
      if (!index && members.size() >= kScanMembers) index = std::make_unique<KeyIndex>(members);
      if (index) {
        const std::size_t* position = index->find(key);
        return position ? std::optional(*position) : std::nullopt;
      }
      for (std::size_t i = 0; i < members.size(); ++i) {
        if (at(members, i).first == key) return i;
      }
      return std::nullopt;
    }
  };

  // Where a new value goes: the document itself, the end of the open array, or the member whose
  // key was just read.
  Json* place(Json value) {
    if (open_.empty()) {
      value_ = std::move(value);
      return &value_;
    }
    Json& container = *open_.back().container;
    if (container.is_array()) {
      auto& elements = container.get_ref<Json::array_t&>();
      elements.push_back(std::move(value));
      return &elements.back();
    }
    *member_ = std::move(value);
    return member_;
  }

  bool open(Json container) {
    if (open_.size() >= max_depth_) {
      error_ = "o JSON passa de " + std::to_string(max_depth_) + " níveis de aninhamento";
      return false;
    }
    Json* slot = place(std::move(container));
    open_.push_back({slot, nullptr});
    return true;
  }

  bool close() {
    open_.pop_back();
    return true;
  }

  std::size_t max_depth_;
  DuplicateKeys duplicates_;
  Json value_;
  // The containers being filled, outermost first. A container's parent never grows while it is
  // open, so the pointers stay valid.
  std::vector<Frame> open_;
  Json* member_ = nullptr;
  std::string error_;
};

}  // namespace

JsonReading read_json_text(std::string_view text, std::size_t max_depth, DuplicateKeys duplicates) {
  if (const auto nul = text.find('\0'); nul != std::string_view::npos) {
    return {std::nullopt, "o JSON contém um byte NUL na posição " + std::to_string(nul)};
  }
  Builder builder(max_depth, duplicates);
  if (!Json::sax_parse(text.begin(), text.end(), &builder)) return {std::nullopt, builder.error()};
  return {std::move(builder.value()), {}};
}

}  // namespace qv
