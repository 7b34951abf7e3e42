# Compiles Debian's copy of the Mozilla root certificates into the program: the HTTP client
# trusts these (plus the local deployment's test authority) and never the system store.

set(QV_PUBLIC_ROOTS_FILE "/etc/ssl/certs/ca-certificates.crt" CACHE FILEPATH
  "PEM bundle of the Mozilla root certificates compiled into the program")
if(NOT EXISTS "${QV_PUBLIC_ROOTS_FILE}")
  message(FATAL_ERROR "No root certificate bundle at ${QV_PUBLIC_ROOTS_FILE} (package ca-certificates)")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${QV_PUBLIC_ROOTS_FILE}")
file(READ "${QV_PUBLIC_ROOTS_FILE}" _qv_roots_pem)
file(MAKE_DIRECTORY "${QV_GENERATED_DIR}/platform")
# Split into certificate-sized literals: some compilers limit the length of one string literal.
string(REPLACE "-----END CERTIFICATE-----" "-----END CERTIFICATE-----)QVPEM\"\nR\"QVPEM(" _qv_roots_split
  "${_qv_roots_pem}")
file(WRITE "${QV_GENERATED_DIR}/platform/public_roots.cpp.tmp"
  "// Generated from ${QV_PUBLIC_ROOTS_FILE}. Do not edit.\n"
  "#include \"platform/public_roots.h\"\n"
  "namespace qv::net {\n"
  "namespace {\n"
  "constexpr char kPem[] =\nR\"QVPEM(${_qv_roots_split})QVPEM\";\n"
  "}  // namespace\n"
  "std::string_view public_roots_pem() { return {kPem, sizeof(kPem) - 1}; }\n"
  "}  // namespace qv::net\n")
configure_file("${QV_GENERATED_DIR}/platform/public_roots.cpp.tmp"
  "${QV_GENERATED_DIR}/platform/public_roots.cpp" COPYONLY)
set(QV_PUBLIC_ROOTS_SOURCE "${QV_GENERATED_DIR}/platform/public_roots.cpp")
