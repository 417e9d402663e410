# Octave MEX files, built by CMake itself (so the compiler and flags are the
# project's) with the include path and the link that mkoctfile uses. They all
# go to <build>/mex with their help files: `addpath <build>/mex` is enough.
find_program(RINGTOOLS_MKOCTFILE NAMES mkoctfile)
find_program(RINGTOOLS_OCTAVE_CLI NAMES octave-cli)
set(RINGTOOLS_MEX_DIR "${PROJECT_BINARY_DIR}/mex")

if(RINGTOOLS_OCTAVE AND NOT RINGTOOLS_MKOCTFILE)
  message(WARNING "mkoctfile not found (Debian package octave-dev): the Octave MEX files are not built.")
  set(RINGTOOLS_OCTAVE OFF)
endif()
if(NOT RINGTOOLS_OCTAVE)
  return()
endif()

# ringtools_mkoctfile_value(<var> <NAME>): what `mkoctfile -p NAME` prints.
function(ringtools_mkoctfile_value var name)
  execute_process(COMMAND "${RINGTOOLS_MKOCTFILE}" -p ${name} OUTPUT_VARIABLE value
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  set(${var} "${value}" PARENT_SCOPE)
endfunction()

ringtools_mkoctfile_value(include_dir OCTINCLUDEDIR)
file(TO_CMAKE_PATH "${include_dir}" include_dir)
get_filename_component(include_parent "${include_dir}" DIRECTORY)
set(RINGTOOLS_OCTAVE_INCLUDE_DIRS "${include_parent}" "${include_dir}")

# The link. On Linux mkoctfile --mex links nothing: Octave resolves the MEX API
# (and octave_signal_caught) from its own process when it loads the file. A
# Windows DLL or a macOS bundle must name the libraries that hold them, and
# mkoctfile links liboctinterp and liboctave from OCTLIBDIR there.
# (Octave for Windows is built with MinGW-w64: its liboctinterp.dll.a is not a
# library that Visual Studio's linker reads.)
set(RINGTOOLS_OCTAVE_LIBRARIES "")
if(WIN32 OR APPLE)
  ringtools_mkoctfile_value(lib_dir OCTLIBDIR)
  file(TO_CMAKE_PATH "${lib_dir}" lib_dir)
  foreach(lib IN ITEMS LIBOCTINTERP LIBOCTAVE)
    ringtools_mkoctfile_value(flag ${lib})  # -loctinterp, -loctave
    string(REGEX REPLACE "^-l" "" lib_name "${flag}")
    find_library(RINGTOOLS_OCTAVE_${lib} NAMES ${lib_name} PATHS "${lib_dir}" NO_DEFAULT_PATH)
    if(NOT RINGTOOLS_OCTAVE_${lib})
      message(WARNING "Octave's ${lib_name} library, which mkoctfile links, is not one this compiler can link "
                      "in ${lib_dir}: the Octave MEX files are not built (in Octave, build_toolbox builds them).")
      set(RINGTOOLS_OCTAVE OFF)
      return()
    endif()
    list(APPEND RINGTOOLS_OCTAVE_LIBRARIES "${RINGTOOLS_OCTAVE_${lib}}")
  endforeach()
endif()

# mkoctfile's own link flags for a MEX file, less the -shared or -bundle that
# CMake gives a MODULE. On Linux that is -Wl,-Bsymbolic: Octave loads MEX files
# into one global symbol scope, and without it a MEX file's calls to inline
# helpers it shares with another (the threaded and the plain build of a
# plug-in) go to whichever file was loaded first.
ringtools_mkoctfile_value(dl_ldflags DL_LDFLAGS)
separate_arguments(dl_ldflags NATIVE_COMMAND "${dl_ldflags}")
list(REMOVE_ITEM dl_ldflags -shared -bundle)
set(RINGTOOLS_OCTAVE_LINK_OPTIONS ${dl_ldflags})

# ringtools_octave_mex(<target> <source> <name> <dir>): the Octave MEX file
# <dir>/<name>.mex from the one compilation unit <source>. The caller links
# what the source needs (ringtools_gateway for a plug-in).
function(ringtools_octave_mex target source name dir)
  add_library(${target} MODULE "${source}")
  target_include_directories(${target} SYSTEM PRIVATE ${RINGTOOLS_OCTAVE_INCLUDE_DIRS})
  target_link_libraries(${target} PRIVATE ${RINGTOOLS_OCTAVE_LIBRARIES})
  target_link_options(${target} PRIVATE ${RINGTOOLS_OCTAVE_LINK_OPTIONS})
  # The generator expression keeps multi-config generators from adding a
  # per-configuration subfolder: the files stay beside their help files.
  set_target_properties(${target} PROPERTIES PREFIX "" SUFFIX ".mex" OUTPUT_NAME ${name}
                                             LIBRARY_OUTPUT_DIRECTORY "$<1:${dir}>")
endfunction()

# `help name` reads the help file beside the MEX file, `help Contents` the
# list of functions (less build_toolbox, which is not here). Copied when
# CMake configures; CMake configures again whenever one of them changes.
foreach(file IN LISTS RINGTOOLS_PLUGINS)
  configure_file("${PROJECT_SOURCE_DIR}/toolbox/${file}.m" "${RINGTOOLS_MEX_DIR}/${file}.m" COPYONLY)
endforeach()
ringtools_write_contents("${RINGTOOLS_MEX_DIR}")
