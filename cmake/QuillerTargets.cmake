# Shared compile settings and small helpers that define the project's targets.

add_library(quiller_settings INTERFACE)
target_compile_options(quiller_settings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual)
if(QUILLER_WERROR)
  target_compile_options(quiller_settings INTERFACE -Werror)
endif()
if(QUILLER_SANITIZE)
  # The tests' own sources (every target defined under tests/) are built
  # without the checks that guard each member access and pointer step (null,
  # alignment, vptr and pointer-overflow). They cost about a seventh of the
  # tests' build time, and in a test's own code what they find is a fault of
  # the test; a null access still stops it under AddressSanitizer. The
  # libraries under test keep them, and every other check stays on in the
  # tests. An inline function that both a test source and a library compile
  # keeps them only where the linker takes the library's copy.
  set(test_folder "${PROJECT_SOURCE_DIR}/tests")
  target_compile_options(quiller_settings INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer
    "$<$<STREQUAL:$<TARGET_PROPERTY:SOURCE_DIR>,${test_folder}>:-fno-sanitize=null,alignment,vptr,pointer-overflow>")
  target_link_options(quiller_settings INTERFACE -fsanitize=address,undefined)
endif()
if(QUILLER_TSAN)
  # -Wno-tsan: Asio's handler blocks use stand-alone fences, which the
  # sanitizer does not model and GCC warns about in every source that
  # includes Asio. The threaded tests run here cross threads through the
  # project's own mutexes and executors, which it does model.
  target_compile_options(quiller_settings INTERFACE
    -fsanitize=thread -fno-omit-frame-pointer -Wno-tsan)
  target_link_options(quiller_settings INTERFACE -fsanitize=thread)
endif()
if(QUILLER_FUZZ)
  # Coverage feedback for the libraries too, or libFuzzer sees only the thin
  # fuzz target and mutates blind inside the parser it is meant to explore.
  target_compile_options(quiller_settings INTERFACE -fsanitize=fuzzer-no-link)
endif()
# Relative relocations packed into a few bits each: the dynamic loader then
# reads a table a tenth of the size at every start, and it stays resident.
# Some linkers only warn about a -z value they do not know.
include(CheckLinkerFlag)
check_linker_flag(CXX "LINKER:--fatal-warnings,-z,pack-relative-relocs"
  QUILLER_LINKER_PACKS_RELOCATIONS)
if(QUILLER_LINKER_PACKS_RELOCATIONS)
  target_link_options(quiller_settings INTERFACE "LINKER:-z,pack-relative-relocs")
endif()
target_include_directories(quiller_settings INTERFACE "${PROJECT_SOURCE_DIR}/src")

# quiller_use_qt(<target> [PCH_FROM <other>]): moc for the target's sources
# and one precompiled header of the Qt includes that nearly every view source
# needs, so that the Qt headers are parsed once rather than once per source.
# PCH_FROM reuses the header that another Qt target built. GCC takes it only
# under the same flags and the same definitions of every macro its headers
# look at; CMake compiles the reusing sources with -Winvalid-pch, which -Werror
# turns into a failed build when they differ.
function(quiller_use_qt target)
  cmake_parse_arguments(ARG "" "PCH_FROM" "" ${ARGN})
  set_target_properties(${target} PROPERTIES AUTOMOC ON)
  # With Ninja, CMake 3.25 reruns moc only when a file of its last run
  # changed: a source that a re-glob adds would get no moc and its signals
  # would not link. When the list of sources changes, the stamp of the last
  # run goes, so moc looks at every source again.
  get_target_property(sources ${target} SOURCES)
  set(list_file "${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/${target}_autogen_sources.txt")
  set(previous "")
  if(EXISTS "${list_file}")
    file(READ "${list_file}" previous)
  endif()
  if(NOT previous STREQUAL "${sources}")
    file(REMOVE "${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp")
    file(WRITE "${list_file}" "${sources}")
  endif()
  if(ARG_PCH_FROM)
    target_precompile_headers(${target} REUSE_FROM ${ARG_PCH_FROM})
  else()
    target_precompile_headers(${target} PRIVATE
      "$<$<COMPILE_LANGUAGE:CXX>:${PROJECT_SOURCE_DIR}/cmake/QtPrecompiled.h>")
  endif()
endfunction()

# quiller_add_library(<target> FOLDERS <dir>... [LINK <lib>...] [QT [PCH_FROM <other>]])
# Sources are the .cpp files of the given folders under src/ (a main.cpp is the
# executable's, never the library's). The folders of Qt targets are recorded:
# the layering test keeps Qt out of every other folder, and the Qt-free targets
# are recorded so that it can check what they link.
set_property(GLOBAL PROPERTY QUILLER_QT_FREE_TARGETS "")
set_property(GLOBAL PROPERTY QUILLER_QT_FREE_FOLDERS "")
set_property(GLOBAL PROPERTY QUILLER_QT_FOLDERS "")
function(quiller_add_library target)
  cmake_parse_arguments(ARG "QT" "PCH_FROM" "FOLDERS;LINK" ${ARGN})
  set(sources "")
  foreach(folder IN LISTS ARG_FOLDERS)
    file(GLOB folder_sources CONFIGURE_DEPENDS
      "${PROJECT_SOURCE_DIR}/src/${folder}/*.cpp")
    list(FILTER folder_sources EXCLUDE REGEX "/main\\.cpp$")
    list(APPEND sources ${folder_sources})
    if(ARG_QT)
      set_property(GLOBAL APPEND PROPERTY QUILLER_QT_FOLDERS "src/${folder}")
    else()
      set_property(GLOBAL APPEND PROPERTY QUILLER_QT_FREE_FOLDERS "src/${folder}")
    endif()
  endforeach()
  if(NOT ARG_QT)
    set_property(GLOBAL APPEND PROPERTY QUILLER_QT_FREE_TARGETS ${target})
  endif()
  add_library(${target} STATIC ${sources})
  target_link_libraries(${target} PUBLIC quiller_settings ${ARG_LINK})
  if(ARG_QT)
    quiller_use_qt(${target} PCH_FROM "${ARG_PCH_FROM}")
  endif()
endfunction()
