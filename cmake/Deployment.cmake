# Loads the chosen deployment values and writes them into a generated header. For the local
# deployment a test certificate authority (and the servers' certificates it signs) is made once
# per build tree; only its certificate is compiled in.

set(_deploy_file "${CMAKE_SOURCE_DIR}/deploy/${QV_DEPLOYMENT}.cmake")
if(NOT EXISTS "${_deploy_file}")
  message(FATAL_ERROR "Unknown deployment '${QV_DEPLOYMENT}' (no ${_deploy_file})")
endif()
include("${_deploy_file}")

set(QV_GENERATED_DIR "${CMAKE_BINARY_DIR}/generated")
file(MAKE_DIRECTORY "${QV_GENERATED_DIR}/app")

if(QV_TRUST_TEST_AUTHORITY)
  set(QV_TRUST_TEST_AUTHORITY_BOOL true)
  set(QV_TEST_AUTHORITY_DIR "${CMAKE_BINARY_DIR}/test-authority")
  if(NOT EXISTS "${QV_TEST_AUTHORITY_DIR}/ca.pem")
    execute_process(
      COMMAND "${CMAKE_SOURCE_DIR}/scripts/make-test-authority.sh" "${QV_TEST_AUTHORITY_DIR}"
      RESULT_VARIABLE _ca_rc)
    if(NOT _ca_rc EQUAL 0)
      message(FATAL_ERROR "Could not make the test certificate authority")
    endif()
  endif()
  file(READ "${QV_TEST_AUTHORITY_DIR}/ca.pem" QV_TEST_AUTHORITY_PEM)
else()
  set(QV_TRUST_TEST_AUTHORITY_BOOL false)
  set(QV_TEST_AUTHORITY_PEM "")
endif()

configure_file("${CMAKE_SOURCE_DIR}/src/brand/deployment.h.in" "${QV_GENERATED_DIR}/brand/deployment.h" @ONLY)
file(WRITE "${QV_GENERATED_DIR}/brand/embedded_ca.h.tmp"
  "#pragma once\n// Generated: the test certificate authority of a local build (empty otherwise).\n"
  "#include <string_view>\nnamespace qv::embedded {\n"
  "inline constexpr std::string_view kTestAuthorityPem = R\"QVPEM(${QV_TEST_AUTHORITY_PEM})QVPEM\";\n"
  "}  // namespace qv::embedded\n")
configure_file("${QV_GENERATED_DIR}/brand/embedded_ca.h.tmp" "${QV_GENERATED_DIR}/brand/embedded_ca.h" COPYONLY)
