# Every third-party dependency is found here and exposed as an imported target,
# so that targets only name what they use. Headers are included as system headers.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(nlohmann_json 3.10 REQUIRED)
pkg_check_modules(UTF8PROC REQUIRED IMPORTED_TARGET libutf8proc)
pkg_check_modules(PCRE2 REQUIRED IMPORTED_TARGET libpcre2-8)
pkg_check_modules(LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
# XTest only drives the global hot-key tests; no library links it.
pkg_check_modules(XTST REQUIRED IMPORTED_TARGET xtst)
pkg_check_modules(TESSERACT REQUIRED IMPORTED_TARGET tesseract)
pkg_check_modules(LEPTONICA REQUIRED IMPORTED_TARGET lept)
find_package(simdjson REQUIRED)
# The JSON path scan (src/QuillerCore/Engine/JSONPathScan.cpp) drives
# simdjson's first stage through its internal parser interface, which the
# library may change in any release; it is written against the 3.x series.
# Another series stops the build here rather than build a program that
# misreads its index at run time. The shared library's soname changes with
# its interface, so a built program never loads a different one unnoticed.
set(QUILLER_SIMDJSON_TESTED_SERIES 3)
string(REGEX MATCH "^[0-9]+" quiller_simdjson_major "${simdjson_VERSION}")
if(NOT quiller_simdjson_major STREQUAL QUILLER_SIMDJSON_TESTED_SERIES)
  message(FATAL_ERROR
    "simdjson ${simdjson_VERSION} was found, but the JSON path scan uses simdjson's internal "
    "first-stage interface and is written against the ${QUILLER_SIMDJSON_TESTED_SERIES}.x series "
    "only. Install simdjson ${QUILLER_SIMDJSON_TESTED_SERIES}.x (scripts/setup does), or check "
    "JSONPathScan.cpp against the new version and change QUILLER_SIMDJSON_TESTED_SERIES in "
    "cmake/QuillerDependencies.cmake.")
endif()
find_package(OpenSSL REQUIRED)
find_package(CURL REQUIRED)
find_package(Boost 1.74 REQUIRED)
# Asio and Beast with their non-template code compiled once, in one source: in
# header-only form every source that includes them compiles it again, and they
# were the slowest sources of the build. Whatever includes an Asio or Beast
# header links this rather than Boost::headers, so that every source sees the
# same configuration.
add_library(quiller_asio STATIC "${CMAKE_CURRENT_LIST_DIR}/AsioBeast.cpp")
target_compile_definitions(quiller_asio PUBLIC
  BOOST_ASIO_SEPARATE_COMPILATION BOOST_BEAST_SEPARATE_COMPILATION)
target_link_libraries(quiller_asio PUBLIC quiller_settings Boost::headers OpenSSL::SSL
  Threads::Threads)
# The views: Qt 6 Widgets (Debian's qt6-base-dev). Only the Qt targets
# (tarnkit_ui, quiller_ui, quiller and their tests and tools) link these.
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets Network DBus Test)
