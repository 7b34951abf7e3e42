#include "app/page_assets.h"

#include "brand/brand_profile.h"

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

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::string_view embedded(std::string_view path) {
  auto asset = find_page_asset(embedded_page_files(), path);
  return asset ? asset->bytes : std::string_view{};
}

// The build compiles in the bundle: the first page, one script, one style sheet, the deployment
// module and the faces with their licences (byte for byte), and no source module.
TEST(PageAssets, TheBuildCarriesTheBundleAndNoSourceModule) {
  const std::filesystem::path ui = QV_PAGE_SOURCE_DIR;
  std::set<std::string> expected{"index.html", "assets/page.js", "assets/page.css",
                                 "assets/shell/deployment.js"};
  for (const auto& entry : std::filesystem::directory_iterator(ui / "assets/fonts")) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with('.')) expected.insert("assets/fonts/" + name);
  }
  std::set<std::string> embedded_paths;
  for (const EmbeddedFile& file : embedded_page_files()) {
    embedded_paths.insert(std::string(file.path));
    if (file.path.starts_with("assets/fonts/")) {
      EXPECT_EQ(read_file(ui / file.path), file.bytes) << file.path;
    }
  }
  EXPECT_EQ(embedded_paths, expected);

  const std::string_view index = embedded("/");
  EXPECT_NE(index.find(R"(<script type="module" src="assets/page.js"></script>)"),
            std::string_view::npos);
  EXPECT_NE(index.find(R"(<link rel="stylesheet" href="assets/page.css" />)"),
            std::string_view::npos);
  EXPECT_NE(index.find(R"(href="assets/fonts/montserrat-variable.woff2" as="font")"),
            std::string_view::npos);
  EXPECT_EQ(index.find("main.js"), std::string_view::npos);
  EXPECT_EQ(index.find("styles/"), std::string_view::npos);

  // One module in all: the bundle's only import is the deployment module.
  const std::string_view script = embedded("/assets/page.js");
  EXPECT_NE(script.find(R"(from"./shell/deployment.js")"), std::string_view::npos);
  std::size_t imports = 0;
  for (auto at = script.find("from\""); at != std::string_view::npos;
       at = script.find("from\"", at + 1)) {
    ++imports;
  }
  EXPECT_EQ(imports, 1u);
  EXPECT_EQ(script.find("import("), std::string_view::npos);
  EXPECT_NE(embedded("/assets/page.css").find("@font-face"), std::string_view::npos);

  const std::string_view deployment = embedded("/assets/shell/deployment.js");
  const BrandProfile& brand = BrandProfile::compiled_in();
  EXPECT_NE(deployment.find("siteOrigin: '" + brand.site_url + "'"), std::string_view::npos);
  EXPECT_NE(deployment.find("whatsappOrigin: '" + brand.deployment.whatsapp_origin + "'"),
            std::string_view::npos);
  EXPECT_EQ(deployment.find('@'), std::string_view::npos) << "unfilled placeholder";
}

TEST(PageAssets, TheFirstPageDeclaresTheSamePolicyTheHostsSend) {
  auto page = find_page_asset(embedded_page_files(), "/");
  ASSERT_TRUE(page);
  const std::string meta = "content=\"" + std::string(kPageContentSecurityPolicy) + "\"";
  EXPECT_NE(page->bytes.find(meta), std::string_view::npos);
}

}  // namespace
}  // namespace qv
