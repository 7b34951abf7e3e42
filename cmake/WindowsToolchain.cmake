# What the Windows build (mingw-w64) needs before the layers: reproducible output, Debian's
# header-only libraries under the names the layers link, and the delay-loaded system libraries.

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
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
add_library(tomlplusplus::tomlplusplus INTERFACE IMPORTED)
foreach(library nlohmann_json::nlohmann_json tomlplusplus::tomlplusplus)
  target_include_directories(${library} SYSTEM INTERFACE "${QV_WINDOWS_THIRD_PARTY}")
endforeach()

# Wide-character Win32 functions, and no min/max macros in the way of the standard library.
add_compile_definitions(UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN _WIN32_WINNT=0x0A00)

# winhttp and crypt32 (the HTTP client's, in the platform layer) are not among the libraries
# Windows only ever loads from its own folder: as load-time imports they would be looked for
# beside the executable (in Downloads) before any of our code runs. Imported on first use instead
# (delay-load libraries made from the list of what the client calls), they are found after
# start-up has restricted the search to the system.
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
