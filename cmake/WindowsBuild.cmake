# The Windows build (mingw-w64): the portable core, the Win32 half of the platform layer and the
# test executables that run under Wine. Included from the top-level CMakeLists.txt in place of
# the Linux targets.

find_package(Threads REQUIRED)

# A rebuild of a commit gives the same bytes, wherever it is built: no link time in the PE header
# (ld writes one by default) and no folder of the building machine in the code (the build folder's
# rule comes last, so it wins when the build folder lies inside the sources).
add_link_options(-Wl,--no-insert-timestamp)
add_compile_options("$<${QV_C_CXX}:-ffile-prefix-map=${CMAKE_SOURCE_DIR}/=>"
  "$<${QV_C_CXX}:-ffile-prefix-map=${CMAKE_BINARY_DIR}/=build/>")

# Debian's header-only JSON and TOML libraries, seen through a folder of their own: the host's
# /usr/include holds glibc headers that must never reach the Windows compiler.
set(QV_WINDOWS_THIRD_PARTY "${CMAKE_BINARY_DIR}/third-party/include")
file(MAKE_DIRECTORY "${QV_WINDOWS_THIRD_PARTY}")
foreach(library nlohmann toml++)
  if(NOT EXISTS "/usr/include/${library}")
    message(FATAL_ERROR "/usr/include/${library} is missing (scripts/install-deps.sh installs it)")
  endif()
  if(NOT EXISTS "${QV_WINDOWS_THIRD_PARTY}/${library}")
    file(CREATE_LINK "/usr/include/${library}" "${QV_WINDOWS_THIRD_PARTY}/${library}" SYMBOLIC)
  endif()
endforeach()
add_library(qv_header_libraries INTERFACE)
target_include_directories(qv_header_libraries SYSTEM INTERFACE "${QV_WINDOWS_THIRD_PARTY}")

# The platform layer: the shared text rules and the Win32 implementations.
file(GLOB QV_PLATFORM_SOURCES CONFIGURE_DEPENDS
  "${CMAKE_SOURCE_DIR}/src/platform/*.cpp" "${CMAKE_SOURCE_DIR}/src/platform/windows/*.cpp")
# The HTTP client goes into the core (below).
list(REMOVE_ITEM QV_PLATFORM_SOURCES
  "${CMAKE_SOURCE_DIR}/src/platform/windows/http_client_winhttp.cpp")
add_library(qv_platform STATIC ${QV_PLATFORM_SOURCES})
target_include_directories(qv_platform PUBLIC "${CMAKE_SOURCE_DIR}/src" "${QV_GENERATED_DIR}")
target_link_libraries(qv_platform PUBLIC qv_header_libraries Threads::Threads
  advapi32 user32 shell32 ole32)
# Wide-character Win32 functions, and no min/max macros in the way of the standard library.
target_compile_definitions(qv_platform PUBLIC UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN
  _WIN32_WINNT=0x0A00)

# The portable core, unchanged, with the WinHTTP half of the HTTP client in place of the libcurl
# one (Debian ships no libcurl for mingw). The WinHTTP half implements a class of the core and
# uses its rules, so it is built into the core here, while its source stays with the other Win32
# code: no portable folder includes a Windows header.
file(GLOB QV_CORE_SOURCES CONFIGURE_DEPENDS
  "${CMAKE_SOURCE_DIR}/src/brand/*.cpp" "${CMAKE_SOURCE_DIR}/src/app/*.cpp" "${CMAKE_SOURCE_DIR}/src/bridge/*.cpp"
  "${CMAKE_SOURCE_DIR}/src/keys/*.cpp" "${CMAKE_SOURCE_DIR}/src/net/*.cpp"
  "${CMAKE_SOURCE_DIR}/src/system/*.cpp" "${CMAKE_SOURCE_DIR}/src/targets/*.cpp")
list(REMOVE_ITEM QV_CORE_SOURCES "${CMAKE_SOURCE_DIR}/src/net/http_client.cpp"
  "${CMAKE_SOURCE_DIR}/src/net/root_store.cpp")
add_library(qv_core STATIC ${QV_CORE_SOURCES} "${QV_PUBLIC_ROOTS_SOURCE}"
  "${CMAKE_SOURCE_DIR}/src/platform/windows/http_client_winhttp.cpp")
target_include_directories(qv_core PUBLIC "${CMAKE_SOURCE_DIR}/src" "${QV_GENERATED_DIR}")
# winhttp and crypt32 are not among the libraries Windows only ever loads from its own folder: as
# load-time imports they would be looked for beside the executable (in Downloads) before any of
# our code runs. Imported on first use instead (delay-load libraries made from the list of what
# the client calls), they are found after start-up has restricted the search to the system.
find_program(QV_DLLTOOL NAMES x86_64-w64-mingw32-dlltool REQUIRED)
set(QV_DELAY_LOAD_LIBRARIES)
# dlltool names the library's symbols after its output path, and they reach the executable's
# symbol table: written from inside its folder, they name no folder of the building machine.
file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/delay-load")
foreach(library winhttp crypt32)
  set(delay_library "${CMAKE_BINARY_DIR}/delay-load/lib${library}-delay.a")
  add_custom_command(OUTPUT "${delay_library}"
    COMMAND "${QV_DLLTOOL}" --input-def "${CMAKE_SOURCE_DIR}/cmake/delay-load/${library}.def"
      --dllname ${library}.dll --output-delaylib "lib${library}-delay.a"
    WORKING_DIRECTORY "${CMAKE_BINARY_DIR}/delay-load"
    DEPENDS "${CMAKE_SOURCE_DIR}/cmake/delay-load/${library}.def" VERBATIM)
  list(APPEND QV_DELAY_LOAD_LIBRARIES "${delay_library}")
endforeach()
add_custom_target(qv_delay_load DEPENDS ${QV_DELAY_LOAD_LIBRARIES})
add_dependencies(qv_core qv_delay_load)
target_link_libraries(qv_core PUBLIC qv_platform qv_header_libraries Threads::Threads
  ${QV_DELAY_LOAD_LIBRARIES} delayimp)

# The developer host as quorvane-setup-dev.exe, with `call`. Its `serve` needs cpp-httplib, which
# Debian ships as a header with a compiled Linux library (no implementation to build for Windows),
# so this build answers `serve` with an explanation instead.
add_executable(quorvane-setup-dev
  "${CMAKE_SOURCE_DIR}/src/shell/dev_host_main.cpp" "${CMAKE_SOURCE_DIR}/src/shell/dev_host.cpp"
  "${CMAKE_SOURCE_DIR}/src/shell/dev_call.cpp" "${CMAKE_SOURCE_DIR}/src/shell/dev_deployment.cpp"
  "${CMAKE_SOURCE_DIR}/src/shell/serve_unavailable.cpp")
target_link_libraries(quorvane-setup-dev PRIVATE qv_core)

# The page compiled into the window, from the same rules as the Linux build.
add_subdirectory("${CMAKE_SOURCE_DIR}/ui" "${CMAKE_BINARY_DIR}/ui")

# The WebView2 window (src/shell/windows): glue between the Win32 window, the web view and the
# command layer, with what both hosts of the page share (src/shell/page_*.cpp), and the app's
# start-up around it.
file(GLOB QV_WINDOW_SOURCES CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/src/shell/windows/*.cpp"
  "${CMAKE_SOURCE_DIR}/src/shell/page_*.cpp")
list(REMOVE_ITEM QV_WINDOW_SOURCES "${CMAKE_SOURCE_DIR}/src/shell/windows/app_main.cpp")
add_library(qv_window STATIC ${QV_WINDOW_SOURCES})
# ole32: COM; shlwapi: memory streams for page responses.
target_link_libraries(qv_window PUBLIC qv_core qv_page_assets ole32 shlwapi user32)

# quorvane-setup.exe, the app: a GUI program (no console window) with a wide-character entry
# point, its manifest, icon and version block compiled in by the toolchain's resource compiler.
enable_language(RC)
set(QV_PRODUCT_NAME "Quorvane Setup")  # the brand profile's app_name
configure_file("${CMAKE_SOURCE_DIR}/res/quorvane_setup_version.h.in"
  "${QV_GENERATED_DIR}/quorvane_setup_version.h" @ONLY)
# What scripts/release.sh signs the app with: the name and the brand site, and the version.
file(WRITE "${CMAKE_BINARY_DIR}/release-facts.txt"
  "product=${QV_PRODUCT_NAME}\nsite=${QV_SITE_URL}\nversion=${PROJECT_VERSION}\n")
add_executable(quorvane-setup WIN32
  "${CMAKE_SOURCE_DIR}/src/shell/windows/app_main.cpp" "${CMAKE_SOURCE_DIR}/res/quorvane-setup.rc")
target_link_libraries(quorvane-setup PRIVATE qv_window)
target_link_options(quorvane-setup PRIVATE -municode)
# The resource script finds the manifest and the icon beside it, and the two headers it shares.
target_include_directories(quorvane-setup PRIVATE "${CMAKE_SOURCE_DIR}/res")
set_property(SOURCE "${CMAKE_SOURCE_DIR}/res/quorvane-setup.rc" APPEND PROPERTY OBJECT_DEPENDS
  "${CMAKE_SOURCE_DIR}/res/quorvane-setup.manifest"
  "${CMAKE_SOURCE_DIR}/res/icons/quorvane-setup.ico"
  "${CMAKE_SOURCE_DIR}/src/shell/windows/app_resources.h")

if(NOT QV_BUILD_TESTS)
  return()
endif()
enable_testing()

# GoogleTest from Debian's sources, built with this toolchain. Its own code is not held to our
# warning flags.
set(QV_GOOGLETEST_SOURCE "/usr/src/googletest" CACHE PATH "GoogleTest sources (package googletest)")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory("${QV_GOOGLETEST_SOURCE}" "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL)
foreach(target gtest gtest_main gmock gmock_main)
  set_property(TARGET ${target} PROPERTY COMPILE_OPTIONS "")
endforeach()

# The unit suites that test portable code and need no Linux service, plus the Windows suite
# (tests/windows) for the Win32 layer itself.
set(QV_WINDOWS_UNIT_SUITES bridge keys http_rules)
set(QV_WINDOWS_TEST_TARGETS)
function(qv_windows_test name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE qv_core GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE "${CMAKE_SOURCE_DIR}/tests")
  target_compile_definitions(${name} PRIVATE QV_TEST_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  add_test(NAME windows.${name} COMMAND ${name})
  # Under Wine on a busy machine a suite takes many times its idle run; the limit only stops a hang.
  set_tests_properties(windows.${name} PROPERTIES TIMEOUT 1200)
  set(QV_WINDOWS_TEST_TARGETS ${QV_WINDOWS_TEST_TARGETS} ${name} PARENT_SCOPE)
endfunction()
foreach(suite ${QV_WINDOWS_UNIT_SUITES})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/tests/unit/${suite}/*.cpp")
  # The native texts are checked against the page's catalogue, which the Linux build exports with
  # node; the texts are the same on both systems, so that check runs there only.
  list(FILTER sources EXCLUDE REGEX "/native_text_test\\.cpp$")
  qv_windows_test(test_${suite} ${sources})
endforeach()

# The child the process tests start (it lies beside the suite's executable).
add_executable(qv-test-child "${CMAKE_SOURCE_DIR}/tests/windows/programs/test_child.cpp")
target_link_libraries(qv-test-child PRIVATE qv_platform)
file(GLOB QV_WINDOWS_SUITE_SOURCES CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/tests/windows/*.cpp")
qv_windows_test(test_windows ${QV_WINDOWS_SUITE_SOURCES})
add_dependencies(test_windows qv-test-child)
# The app's start-up, run with fakes.
target_link_libraries(test_windows PRIVATE qv_window)
# Requests name only the fields a case is about.
target_compile_options(test_windows PRIVATE -Wno-missing-field-initializers)

# A WebView2 runtime of our own for the window's tests, laid out as the Evergreen runtime lays
# out its client DLL (<version>\EBWebView\x64\EmbeddedBrowserWebView.dll), beside the suite.
file(GLOB QV_FAKE_WEBVIEW2_SOURCES CONFIGURE_DEPENDS
  "${CMAKE_SOURCE_DIR}/tests/windows/fake_webview2/*.cpp")
add_library(qv-fake-webview2 SHARED ${QV_FAKE_WEBVIEW2_SOURCES})
set_target_properties(qv-fake-webview2 PROPERTIES OUTPUT_NAME EmbeddedBrowserWebView PREFIX ""
  RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/fake-webview2/120.0.2210.91/EBWebView/x64")
target_include_directories(qv-fake-webview2 PRIVATE "${CMAKE_SOURCE_DIR}/src")
target_compile_definitions(qv-fake-webview2 PRIVATE UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN
  _WIN32_WINNT=0x0A00)
# Most declared methods are answered "not implemented" without looking at their parameters.
target_compile_options(qv-fake-webview2 PRIVATE -Wno-unused-parameter)
# Like the executables, the DLL carries its own runtimes: the prefix has none of them.
target_link_options(qv-fake-webview2 PRIVATE -static -static-libgcc -static-libstdc++)
target_link_libraries(qv-fake-webview2 PRIVATE ole32 shlwapi user32)
target_link_libraries(test_windows PRIVATE qv_window)
add_dependencies(test_windows qv-fake-webview2)

# A library planted beside the developer host under winhttp's and crypt32's names.
add_library(qv-planted-library SHARED "${CMAKE_SOURCE_DIR}/tests/windows/programs/planted_library.cpp")
set_target_properties(qv-planted-library PROPERTIES PREFIX "")
target_link_options(qv-planted-library PRIVATE -static -static-libgcc)

# The developer host driven as the page drives it (key commands, HTTPS to the local services),
# started from a folder holding planted libraries.
add_test(NAME windows.dev_host_calls COMMAND bash "${CMAKE_SOURCE_DIR}/tests/windows/dev_host_calls.sh"
  "$<TARGET_FILE:quorvane-setup-dev>" "${QV_TEST_AUTHORITY_DIR}"
  "$<TARGET_FILE:qv-planted-library>")
set_tests_properties(windows.dev_host_calls PROPERTIES TIMEOUT 1200 SKIP_RETURN_CODE 77)

# Claude Code for Windows imports ProcessPrng from bcryptprimitives.dll, which Wine 8 lacks: a
# stand-in of ours in a folder of its own, so nothing else in the build tree loads it.
add_library(qv-process-prng SHARED "${CMAKE_SOURCE_DIR}/tests/windows/programs/process_prng.cpp")
set_target_properties(qv-process-prng PROPERTIES OUTPUT_NAME bcryptprimitives PREFIX ""
  RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/process-prng")
target_compile_definitions(qv-process-prng PRIVATE WIN32_LEAN_AND_MEAN)
target_link_options(qv-process-prng PRIVATE -static -static-libgcc -static-libstdc++)
target_link_libraries(qv-process-prng PRIVATE bcrypt)

# The real Claude Code for Windows (tests/windows/claude_code) reads what the developer host wrote.
add_test(NAME windows.real_claude_code
  COMMAND bash "${CMAKE_SOURCE_DIR}/tests/windows/real_claude_code.sh"
  "$<TARGET_FILE:quorvane-setup-dev>" "${QV_TEST_AUTHORITY_DIR}" "$<TARGET_FILE:qv-process-prng>")
set_tests_properties(windows.real_claude_code PROPERTIES TIMEOUT 1200 SKIP_RETURN_CODE 77)

# The app's headers and resources, read from the file (no Wine needed).
add_test(NAME windows.exe_resources
  COMMAND bash "${CMAKE_SOURCE_DIR}/tests/windows/exe_resources.sh"
  "$<TARGET_FILE:quorvane-setup>" "${PROJECT_VERSION}")

# The app itself with no runtime on the machine: its real message box in the run's display.
add_test(NAME windows.app_without_runtime
  COMMAND bash "${CMAKE_SOURCE_DIR}/tests/windows/app_without_runtime.sh"
  "$<TARGET_FILE:quorvane-setup>" "${CMAKE_BINARY_DIR}/screenshots")
set_tests_properties(windows.app_without_runtime PROPERTIES TIMEOUT 1200 SKIP_RETURN_CODE 77)

# The developer host under the test-only brand that offers all four targets (the Codex journey).
add_executable(quorvane-setup-dev-all-targets "${CMAKE_SOURCE_DIR}/tests/all_targets_host/main.cpp"
  "${CMAKE_SOURCE_DIR}/src/shell/dev_host.cpp" "${CMAKE_SOURCE_DIR}/src/shell/dev_call.cpp"
  "${CMAKE_SOURCE_DIR}/src/shell/dev_deployment.cpp" "${CMAKE_SOURCE_DIR}/src/shell/serve_unavailable.cpp")
target_link_libraries(quorvane-setup-dev-all-targets PRIVATE qv_core)

# The Windows half of the simulated toolbox (one program, copied under each name it plays) and
# the target journeys through the developer host with it.
add_executable(qv-toolbox-shim "${CMAKE_SOURCE_DIR}/tests/windows/programs/toolbox_shim.cpp")
target_link_libraries(qv-toolbox-shim PRIVATE qv_platform ws2_32 shell32 user32)
set(QV_JOURNEY_HOST_claude_cli quorvane-setup-dev)
set(QV_JOURNEY_HOST_claude_app quorvane-setup-dev)
set(QV_JOURNEY_HOST_codex quorvane-setup-dev-all-targets)
foreach(journey claude_cli claude_app codex)
  add_test(NAME windows.journey.${journey}
    COMMAND bash "${CMAKE_SOURCE_DIR}/tests/windows/journeys/${journey}.sh"
    "$<TARGET_FILE:${QV_JOURNEY_HOST_${journey}}>" "$<TARGET_FILE:qv-toolbox-shim>"
    "${QV_TEST_AUTHORITY_DIR}")
  set_tests_properties(windows.journey.${journey} PROPERTIES TIMEOUT 1200 SKIP_RETURN_CODE 77)
endforeach()

# Everything the Wine run needs, and nothing else.
add_custom_target(qv_windows_tests DEPENDS ${QV_WINDOWS_TEST_TARGETS} qv-test-child
  qv-fake-webview2 qv-planted-library qv-process-prng quorvane-setup-dev quorvane-setup
  qv-toolbox-shim quorvane-setup-dev-all-targets)
