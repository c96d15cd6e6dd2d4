# Fails when the sources under SOURCE_DIR/src hold assembly or a hand-made
# context switch: assembly files, inline asm statements, or the ucontext
# calls that switch stacks. Concurrency goes through the libraries' own loops
# (libcurl's multi interface, Asio) and the executors.
#
# Fails too on a thread started anywhere but the one place that starts them,
# src/TarnKit/Concurrency/Threads.{h,cpp}: a std::thread or std::jthread (its
# ::id and ::hardware_concurrency name no thread), pthread_create, std::async.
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
set(thread_findings "")
foreach(file IN LISTS sources)
  file(RELATIVE_PATH relative "${SOURCE_DIR}" "${file}")
  if(relative MATCHES "^src/TarnKit/Concurrency/Threads\\.(h|cpp)$")
    continue()
  endif()
  file(STRINGS "${file}" lines REGEX
    "(^|[^A-Za-z0-9_:])std::j?thread([^:A-Za-z0-9_]|$)|(^|[^A-Za-z0-9_])pthread_create[ \t]*\\(|(^|[^A-Za-z0-9_:])std::async[ \t]*[(<]")
  foreach(line IN LISTS lines)
    string(STRIP "${line}" stripped)
    string(REPLACE ";" "," stripped "${stripped}")
    list(APPEND thread_findings "${relative}: ${stripped}")
  endforeach()
endforeach()
set(report "")
if(findings)
  list(JOIN findings "\n  " text)
  string(APPEND report "Assembly or a hand-made context switch under src/:\n  ${text}\n")
endif()
if(thread_findings)
  list(JOIN thread_findings "\n  " text)
  string(APPEND report
    "A thread started outside src/TarnKit/Concurrency/Threads.cpp (use tarn::OwnedThread):\n  ${text}\n")
endif()
if(report)
  message(FATAL_ERROR "${report}")
endif()
message(STATUS "No assembly under src/, and every thread starts in one place.")
