# Fails when a source outside the Qt folders includes a Qt header, a Qt-free
# target links Qt, a source lies in a folder the direction table does not list,
# or a source includes a header of a folder its own folder may not depend on
# (whether the include is quoted or in angle brackets, from src/ or relative to
# the including file). Inputs: SOURCE_DIR (the tree whose src/ is checked),
# QT_FOLDERS (,-separated, relative to SOURCE_DIR: these and their subfolders
# may use Qt), LINKS_FILE (lines "target=dep,dep,...", the full link closure of
# each Qt-free target), DIRECTIONS_FILE (lines "folder: allowed allowed ...",
# folders relative to src/, an allowed folder with its subfolders; lines
# "rooms = folder folder ...", folders whose files all lie in subfolders; "#"
# starts a comment). A folder listed with its own line is a layer of its own
# even inside another listed folder: the views' screen folders are layers
# that may include the shared folder but not each other.
cmake_policy(SET CMP0057 NEW)
set(problems "")
string(REPLACE "," ";" qt_folders "${QT_FOLDERS}")

# The direction table: for each listed folder, the folders it may include.
set(layer_folders "")
set(room_folders "")
file(STRINGS "${DIRECTIONS_FILE}" direction_lines)
foreach(line IN LISTS direction_lines)
  if(line MATCHES "^[ \t]*(#|$)")
    continue()
  endif()
  if(line MATCHES "^[ \t]*rooms[ \t]*=(.*)$")
    separate_arguments(rooms UNIX_COMMAND "${CMAKE_MATCH_1}")
    list(APPEND room_folders ${rooms})
    continue()
  endif()
  if(NOT line MATCHES "^([^:]+):(.*)$")
    message(FATAL_ERROR "Unreadable direction line: ${line}")
  endif()
  string(STRIP "${CMAKE_MATCH_1}" folder)
  string(STRIP "${CMAKE_MATCH_2}" allowed)
  separate_arguments(allowed UNIX_COMMAND "${allowed}")
  list(APPEND layer_folders "${folder}")
  string(MAKE_C_IDENTIFIER "${folder}" key)
  set("allowed_${key}" "${allowed}")
endforeach()

# The listed folder a path under src/ belongs to (the longest that contains
# it), or "" when none does.
function(layer_of path out_var)
  set(best "")
  string(LENGTH "" best_length)
  foreach(folder IN LISTS layer_folders)
    string(FIND "${path}" "${folder}/" position)
    string(LENGTH "${folder}" length)
    if(position EQUAL 0 AND length GREATER best_length)
      set(best "${folder}")
      set(best_length ${length})
    endif()
  endforeach()
  set(${out_var} "${best}" PARENT_SCOPE)
endfunction()

# Whether the source layer may include the included layer: it is one of the
# allowed folders or lies inside one.
function(may_include source_key included_layer out_var)
  set(result FALSE)
  foreach(allowed IN LISTS "allowed_${source_key}")
    string(FIND "${included_layer}/" "${allowed}/" position)
    if(position EQUAL 0)
      set(result TRUE)
    endif()
  endforeach()
  set(${out_var} ${result} PARENT_SCOPE)
endfunction()
# The path under src/ that an include names, as the compiler finds it: a quoted
# include is looked up beside the including file first (so "../Mail/X.h" or
# "X.h" resolve there), anything else from src/. Empty when it lies outside src/.
function(resolve_include source_folder quoted included out_var)
  set(path "${included}")
  if(quoted)
    set(beside "${SOURCE_DIR}/src/${source_folder}/${included}")
    if(included MATCHES "^\\.\\.?/" OR EXISTS "${beside}")
      get_filename_component(absolute "${beside}" ABSOLUTE)
      file(RELATIVE_PATH path "${SOURCE_DIR}/src" "${absolute}")
    endif()
  endif()
  if(path MATCHES "^\\.\\./")
    set(path "")
  endif()
  set(${out_var} "${path}" PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE files "${SOURCE_DIR}/src/*.h" "${SOURCE_DIR}/src/*.cpp"
  "${SOURCE_DIR}/src/*.hpp" "${SOURCE_DIR}/src/*.in")
list(SORT files)
foreach(file IN LISTS files)
  file(RELATIVE_PATH rel "${SOURCE_DIR}" "${file}")
  set(in_qt_folder FALSE)
  foreach(folder IN LISTS qt_folders)
    string(FIND "${rel}" "${folder}/" position)
    if(position EQUAL 0)
      set(in_qt_folder TRUE)
    endif()
  endforeach()
  file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include")
  string(REGEX REPLACE "^src/" "" source_path "${rel}")
  get_filename_component(source_folder "${source_path}" DIRECTORY)
  layer_of("${source_path}" source_layer)
  if(source_folder IN_LIST room_folders)
    string(APPEND problems
      "${rel} lies in ${source_folder} itself: its files belong in its subfolders\n")
  elseif(NOT source_layer)
    # A folder the table does not know would escape every direction check.
    string(APPEND problems
      "${rel} lies in a folder that the direction table does not list\n")
  endif()
  string(MAKE_C_IDENTIFIER "${source_layer}" source_key)
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "include[ \t]*([<\"])([^>\"]+)[>\"]")
      continue()
    endif()
    set(included "${CMAKE_MATCH_2}")
    set(quoted FALSE)
    if(CMAKE_MATCH_1 STREQUAL "\"")
      set(quoted TRUE)
    endif()
    get_filename_component(included_name "${included}" NAME)
    # Qt's class headers (<QString>, <QtCore/QString>) and its lower-case
    # ones (<qstring.h>, <QtCore/qstring.h>, <private/qobject_p.h>).
    if(NOT in_qt_folder AND (included MATCHES "^(Q[A-Za-z0-9]+|Qt[A-Za-z0-9]*/.*)$"
        OR (included_name MATCHES "^q[a-z0-9_]+\\.h$" AND NOT included_name STREQUAL "quadmath.h")))
      string(APPEND problems "${rel} includes a Qt header: ${line}\n")
    endif()
    if(source_layer)
      resolve_include("${source_folder}" ${quoted} "${included}" included_path)
      layer_of("${included_path}" included_layer)
      may_include("${source_key}" "${included_layer}" allowed)
      if(included_layer AND NOT included_layer STREQUAL source_layer AND NOT allowed)
        string(APPEND problems
          "${rel} includes ${included}: ${source_layer} may not depend on ${included_layer}\n")
      endif()
    endif()
  endforeach()
endforeach()
file(STRINGS "${LINKS_FILE}" entries)
foreach(entry IN LISTS entries)
  string(REPLACE "=" ";" parts "${entry}")
  list(GET parts 0 target)
  list(LENGTH parts count)
  if(count GREATER 1)
    list(GET parts 1 deps)
    string(REPLACE "," ";" deps "${deps}")
    foreach(dep IN LISTS deps)
      if(dep MATCHES "^Qt[0-9]*::|^Qt[0-9]*[A-Z]|tarnkit_ui|quiller_ui")
        string(APPEND problems "${target} links ${dep}\n")
      endif()
    endforeach()
  endif()
endforeach()
if(problems)
  # One line per problem, unwrapped, so that each can be matched as it stands.
  message(NOTICE "Layering violations:\n${problems}")
  message(FATAL_ERROR "The layers are crossed: see the violations above")
endif()
message(STATUS "Layers are clean")
