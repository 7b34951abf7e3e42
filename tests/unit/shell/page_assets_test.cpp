#include "app/page_assets.h"

#include "app/brand_profile.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace qv {
namespace {

TEST(PageAssets, MediaTypesFollowTheExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"index.html", "text/html; charset=utf-8"},
      {"assets/transport.js", "text/javascript; charset=utf-8"},
      {"assets/style.css", "text/css; charset=utf-8"},
      {"assets/fonts/Inter.woff2", "font/woff2"},
      {"assets/logo.svg", "image/svg+xml"},
      {"assets/icon.png", "image/png"},
      {"assets/fonts/OFL-inter.txt", "text/plain; charset=utf-8"},
      {"assets/README", "application/octet-stream"},
      {"assets.js/notes", "application/octet-stream"},
      {"assets/archive.js.map", "application/octet-stream"},
  };
  for (const auto& [path, type] : cases) EXPECT_EQ(mime_type_for(path), type) << path;
}

TEST(PageAssets, RequestPathsFindOnlyTheTablesOwnFiles) {
  const std::array<EmbeddedFile, 2> files{
      {{"index.html", "<html>"}, {"assets/app.js", "export {}"}}};
  const std::pair<const char*, const char*> found[] = {
      {"/", "<html>"},
      {"", "<html>"},
      {"/index.html", "<html>"},
      {"/?secret=abc", "<html>"},
      {"/assets/app.js?v=2", "export {}"},
      {"/assets/app.js#x", "export {}"},
  };
  for (const auto& [request, bytes] : found) {
    auto asset = find_page_asset(files, request);
    ASSERT_TRUE(asset) << request;
    EXPECT_EQ(asset->bytes, bytes) << request;
  }
  for (const char* request : {"/assets/", "/assets/../index.html", "/assets/App.js", "/etc/passwd",
                              "//index.html", "/index.html/"}) {
    EXPECT_FALSE(find_page_asset(files, request)) << request;
  }
}

// Every page file under ui/ is compiled in byte for byte; the only other file is the page's view
// of this build's deployment values.
TEST(PageAssets, TheBuildCarriesEveryPageFileUnchanged) {
  const std::filesystem::path ui = QV_PAGE_SOURCE_DIR;
  std::set<std::string> on_disk;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(ui)) {
    if (!entry.is_regular_file()) continue;
    const std::string relative = std::filesystem::relative(entry.path(), ui).generic_string();
    if (relative == "index.html" || relative.starts_with("assets/")) {
      if (entry.path().filename().string().starts_with('.')) continue;
      on_disk.insert(relative);
    }
  }
  std::set<std::string> embedded;
  for (const EmbeddedFile& file : embedded_page_files()) {
    embedded.insert(std::string(file.path));
    if (file.path == "assets/shell/deployment.js") {
      const BrandProfile& brand = BrandProfile::compiled_in();
      EXPECT_NE(file.bytes.find("siteOrigin: '" + brand.site_url + "'"), std::string_view::npos);
      EXPECT_NE(file.bytes.find("whatsappOrigin: '" + brand.deployment.whatsapp_origin + "'"),
                std::string_view::npos);
      EXPECT_EQ(file.bytes.find('@'), std::string_view::npos) << "unfilled placeholder";
      continue;
    }
    std::ifstream in(ui / file.path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    EXPECT_EQ(bytes.str(), file.bytes) << file.path;
  }
  on_disk.insert("assets/shell/deployment.js");
  EXPECT_EQ(embedded, on_disk);
  EXPECT_TRUE(embedded.contains("index.html"));
  EXPECT_TRUE(embedded.contains("assets/transport.js"));
}

TEST(PageAssets, TheFirstPageDeclaresTheSamePolicyTheHostsSend) {
  auto page = find_page_asset(embedded_page_files(), "/");
  ASSERT_TRUE(page);
  const std::string meta = "content=\"" + std::string(kPageContentSecurityPolicy) + "\"";
  EXPECT_NE(page->bytes.find(meta), std::string_view::npos);
}

}  // namespace
}  // namespace qv
