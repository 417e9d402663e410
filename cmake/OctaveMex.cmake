# Octave MEX files, built by CMake itself (so the compiler and flags are the
# project's) with the include path that mkoctfile reports. All of them go to
# <build>/mex together with their help files: `addpath <build>/mex` is enough.
find_program(RINGTOOLS_MKOCTFILE NAMES mkoctfile)
find_program(RINGTOOLS_OCTAVE_CLI NAMES octave-cli)
set(RINGTOOLS_MEX_DIR "${PROJECT_BINARY_DIR}/mex")

if(RINGTOOLS_OCTAVE AND NOT RINGTOOLS_MKOCTFILE)
  message(WARNING "mkoctfile not found (Debian package octave-dev): the Octave MEX files are not built.")
  set(RINGTOOLS_OCTAVE OFF)
endif()

if(RINGTOOLS_OCTAVE)
  execute_process(COMMAND "${RINGTOOLS_MKOCTFILE}" -p OCTINCLUDEDIR
                  OUTPUT_VARIABLE RINGTOOLS_OCTAVE_INCLUDE OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()

function(ringtools_add_octave_mex name)
  set(target ${name}_octave)
  add_library(${target} MODULE "${PROJECT_SOURCE_DIR}/${name}/${name}.cpp")
  target_include_directories(${target} PRIVATE "${RINGTOOLS_OCTAVE_INCLUDE}" "${PROJECT_SOURCE_DIR}")
  # Octave resolves the MEX API from its own process when it loads the file,
  # as mkoctfile --mex does: nothing to link.
  set_target_properties(${target} PROPERTIES
    PREFIX "" SUFFIX ".mex" OUTPUT_NAME ${name}
    LIBRARY_OUTPUT_DIRECTORY "${RINGTOOLS_MEX_DIR}")
  if(DEFINED RINGTOOLS_THREADS_DEFINITIONS)
    target_compile_definitions(${target} PRIVATE ${RINGTOOLS_THREADS_DEFINITIONS})
  endif()
  # `help name` reads the help file that sits beside the MEX file.
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different
            "${PROJECT_SOURCE_DIR}/toolbox/${name}.m" "${RINGTOOLS_MEX_DIR}/${name}.m")
endfunction()

# The toolbox's list of functions, for `help mex` (the folder) and `help Contents`.
if(RINGTOOLS_OCTAVE)
  file(MAKE_DIRECTORY "${RINGTOOLS_MEX_DIR}")
  configure_file("${PROJECT_SOURCE_DIR}/toolbox/Contents.m" "${RINGTOOLS_MEX_DIR}/Contents.m" COPYONLY)
endif()
