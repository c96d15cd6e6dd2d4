# Fails when the sources under SOURCE_DIR/src hold assembly or a hand-made
# context switch: assembly files, inline asm statements, or the ucontext
# calls that switch stacks. Concurrency goes through the libraries' own loops
# (libcurl's multi interface, Asio) and the executors.
#
# Expects: SOURCE_DIR.
cmake_minimum_required(VERSION 3.25)

file(GLOB_RECURSE assembly_files LIST_DIRECTORIES false
  "${SOURCE_DIR}/src/*.s" "${SOURCE_DIR}/src/*.S" "${SOURCE_DIR}/src/*.asm")
file(GLOB_RECURSE sources LIST_DIRECTORIES false
  "${SOURCE_DIR}/src/*.h" "${SOURCE_DIR}/src/*.hpp" "${SOURCE_DIR}/src/*.c"
  "${SOURCE_DIR}/src/*.cpp" "${SOURCE_DIR}/src/*.in")
set(findings "")
foreach(file IN LISTS assembly_files)
  file(RELATIVE_PATH relative "${SOURCE_DIR}" "${file}")
  list(APPEND findings "${relative} is an assembly file")
endforeach()
foreach(file IN LISTS sources)
  file(STRINGS "${file}" lines REGEX
    "(^|[^A-Za-z0-9_])(asm|__asm|__asm__)[ \t]*(volatile|__volatile__|goto|inline)?[ \t]*\\(|(^|[^A-Za-z0-9_])(makecontext|swapcontext|getcontext|setcontext)[ \t]*\\(")
  foreach(line IN LISTS lines)
    file(RELATIVE_PATH relative "${SOURCE_DIR}" "${file}")
    string(STRIP "${line}" stripped)
    string(REPLACE ";" "," stripped "${stripped}")
    list(APPEND findings "${relative}: ${stripped}")
  endforeach()
endforeach()
if(findings)
  list(JOIN findings "\n  " text)
  message(FATAL_ERROR "Assembly or a hand-made context switch under src/:\n  ${text}")
endif()
message(STATUS "No assembly under src/.")
