# Authenticode signing of the Windows programs, on when a certificate is
# given: Railmind.exe right after it is linked, the uninstaller before NSIS
# packs it and the setup program once it is made (packaging/windows). The
# build keeps only the paths; the password stays in its file, which the
# signing tool reads itself, so it never shows on a command line.
#
# RAILMIND_SIGN_COMMAND is the command that signs the file given after it in
# place, or empty when the build does not sign.
set(RAILMIND_SIGN_PKCS12 "" CACHE FILEPATH "PKCS#12 file with the code-signing certificate and key; empty: unsigned")
set(RAILMIND_SIGN_PASSWORD_FILE "" CACHE FILEPATH "File whose first line is the PKCS#12 file's password")
set(RAILMIND_SIGN_TIMESTAMP_URL "" CACHE STRING "RFC 3161 time-stamp server; empty: no time stamp")

set(RAILMIND_SIGN_COMMAND)
if(NOT RAILMIND_SIGN_PKCS12)
  return()
endif()
foreach(file RAILMIND_SIGN_PKCS12 RAILMIND_SIGN_PASSWORD_FILE)
  if(NOT ${file} OR NOT IS_ABSOLUTE "${${file}}" OR NOT EXISTS "${${file}}")
    message(FATAL_ERROR "${file} must name an existing file by its absolute path: '${${file}}'")
  endif()
endforeach()
find_program(RAILMIND_OSSLSIGNCODE osslsigncode)
if(NOT RAILMIND_OSSLSIGNCODE)
  message(FATAL_ERROR "osslsigncode not found: install it (Debian package osslsigncode, see scripts/setup)")
endif()
set(RAILMIND_SIGN_COMMAND ${PROJECT_SOURCE_DIR}/packaging/windows/sign-pe
    --tool ${RAILMIND_OSSLSIGNCODE} --pkcs12 ${RAILMIND_SIGN_PKCS12} --password-file ${RAILMIND_SIGN_PASSWORD_FILE})
if(RAILMIND_SIGN_TIMESTAMP_URL)
  list(APPEND RAILMIND_SIGN_COMMAND --timestamp-url ${RAILMIND_SIGN_TIMESTAMP_URL})
endif()
message(STATUS "Signing the Windows programs with ${RAILMIND_SIGN_PKCS12}")
