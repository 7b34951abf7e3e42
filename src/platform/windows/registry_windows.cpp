// The registry itself: typed values read as they are stored, text written as REG_SZ or
// REG_EXPAND_SZ.

#include <windows.h>

#include <vector>

#include "platform/registry.h"
#include "platform/windows/wide_text.h"

namespace qv::platform {
namespace {

using windows::error_text;
using windows::from_wide;
using windows::to_wide;

HKEY root_of(RegistryHive hive) {
  return hive == RegistryHive::current_user ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
}

class OpenKey {
 public:
  OpenKey() = default;
  ~OpenKey() {
    if (key_ != nullptr) ::RegCloseKey(key_);
  }
  OpenKey(const OpenKey&) = delete;
  OpenKey& operator=(const OpenKey&) = delete;
  HKEY* out() { return &key_; }
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

std::uint64_t little_endian_number(const std::vector<BYTE>& data, std::size_t width) {
  std::uint64_t number = 0;
  for (std::size_t i = 0; i < width && i < data.size(); ++i) {
    number |= static_cast<std::uint64_t>(data[i]) << (8 * i);
  }
  return number;
}

RegistryValue value_of(DWORD type, const std::vector<BYTE>& data) {
  RegistryValue value;
  switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ: {
      value.type = type == REG_SZ ? RegistryType::text : RegistryType::expandable_text;
      std::wstring text(reinterpret_cast<const wchar_t*>(data.data()),
                        data.size() / sizeof(wchar_t));
      // The stored size may or may not count the terminator (or several).
      while (!text.empty() && text.back() == L'\0') text.pop_back();
      value.text = from_wide(text);
      break;
    }
    case REG_DWORD:
      value.type = RegistryType::number32;
      value.number = little_endian_number(data, 4);
      break;
    case REG_QWORD:
      value.type = RegistryType::number64;
      value.number = little_endian_number(data, 8);
      break;
    default:
      value.type = RegistryType::binary;
      value.bytes.assign(data.begin(), data.end());
      break;
  }
  return value;
}

class WindowsRegistry final : public Registry {
 public:
  std::expected<bool, std::string> key_exists(RegistryHive hive, std::string_view key) override {
    OpenKey opened;
    const LSTATUS rc =
        ::RegOpenKeyExW(root_of(hive), to_wide(key).c_str(), 0, KEY_QUERY_VALUE, opened.out());
    if (rc == ERROR_FILE_NOT_FOUND) return false;
    if (rc != ERROR_SUCCESS) return std::unexpected(error_text(static_cast<DWORD>(rc)));
    return true;
  }

  std::expected<std::optional<RegistryValue>, std::string> read(RegistryHive hive,
                                                                std::string_view key,
                                                                std::string_view name) override {
    OpenKey opened;
    LSTATUS rc =
        ::RegOpenKeyExW(root_of(hive), to_wide(key).c_str(), 0, KEY_QUERY_VALUE, opened.out());
    // A key that does not exist holds no values.
    if (rc == ERROR_FILE_NOT_FOUND) return std::optional<RegistryValue>();
    if (rc != ERROR_SUCCESS) return std::unexpected(error_text(static_cast<DWORD>(rc)));
    const std::wstring value_name = to_wide(name);
    std::vector<BYTE> data(256);
    for (;;) {
      DWORD type = 0;
      DWORD size = static_cast<DWORD>(data.size());
      rc = ::RegQueryValueExW(opened.get(), value_name.c_str(), nullptr, &type, data.data(), &size);
      if (rc == ERROR_MORE_DATA) {
        // The value may grow between two calls; ask again with the size just reported.
        data.resize(size + sizeof(wchar_t));
        continue;
      }
      if (rc == ERROR_FILE_NOT_FOUND) return std::optional<RegistryValue>();
      if (rc != ERROR_SUCCESS) return std::unexpected(error_text(static_cast<DWORD>(rc)));
      data.resize(size);
      return std::optional<RegistryValue>(value_of(type, data));
    }
  }

  std::expected<void, std::string> write_text(RegistryHive hive, std::string_view key,
                                              std::string_view name,
                                              std::string_view value) override {
    return write_string(hive, key, name, value, REG_SZ);
  }

  std::expected<void, std::string> write_expandable_text(RegistryHive hive, std::string_view key,
                                                         std::string_view name,
                                                         std::string_view value) override {
    return write_string(hive, key, name, value, REG_EXPAND_SZ);
  }

  std::expected<bool, std::string> remove(RegistryHive hive, std::string_view key,
                                          std::string_view name) override {
    OpenKey opened;
    LSTATUS rc =
        ::RegOpenKeyExW(root_of(hive), to_wide(key).c_str(), 0, KEY_SET_VALUE, opened.out());
    if (rc == ERROR_FILE_NOT_FOUND) return false;
    if (rc != ERROR_SUCCESS) return std::unexpected(error_text(static_cast<DWORD>(rc)));
    rc = ::RegDeleteValueW(opened.get(), to_wide(name).c_str());
    if (rc == ERROR_FILE_NOT_FOUND) return false;
    if (rc != ERROR_SUCCESS) return std::unexpected(error_text(static_cast<DWORD>(rc)));
    return true;
  }

  void broadcast_environment_change() override {
    DWORD_PTR ignored = 0;
    ::SendMessageTimeoutW(HWND_BROADCAST, WM_SETTINGCHANGE, 0,
                          reinterpret_cast<LPARAM>(L"Environment"), SMTO_ABORTIFHUNG, 5000,
                          &ignored);
  }

 private:
  static std::expected<void, std::string> write_string(RegistryHive hive, std::string_view key,
                                                       std::string_view name,
                                                       std::string_view value, DWORD type) {
    OpenKey opened;
    LSTATUS rc = ::RegCreateKeyExW(root_of(hive), to_wide(key).c_str(), 0, nullptr, 0,
                                   KEY_SET_VALUE, nullptr, opened.out(), nullptr);
    if (rc != ERROR_SUCCESS) return std::unexpected(error_text(static_cast<DWORD>(rc)));
    const std::wstring text = to_wide(value);
    // Text data includes its terminating NUL.
    const DWORD size = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
    rc = ::RegSetValueExW(opened.get(), to_wide(name).c_str(), 0, type,
                          reinterpret_cast<const BYTE*>(text.c_str()), size);
    if (rc != ERROR_SUCCESS) return std::unexpected(error_text(static_cast<DWORD>(rc)));
    return {};
  }
};

}  // namespace

Registry& system_registry() {
  static WindowsRegistry registry;
  return registry;
}

}  // namespace qv::platform
