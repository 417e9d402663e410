# MATLAB MEX files through FindMatlab, when a MATLAB installation is found.
# MATLAB is not available where this toolbox is developed: this path is
# written from FindMatlab's documentation and has been built only against a
# stand-in MATLAB folder (stub libraries), never run in MATLAB.
find_package(Matlab QUIET COMPONENTS MX_LIBRARY)  # matlab_add_mex needs no `mex` program
if(NOT Matlab_FOUND)
  message(STATUS "MATLAB not found: the MATLAB MEX files are not built (Matlab_ROOT_DIR=<folder> points CMake to one).")
  return()
endif()

set(RINGTOOLS_MATLAB_DIR "${PROJECT_BINARY_DIR}/matlab")

# Ctrl-C: with MATLAB's libut the gateways ask utIsInterruptPending; without
# it a call runs to its end. libut sits beside libmex (bin/<arch> on Linux and
# macOS, extern/lib/<arch>/<compiler> on Windows).
get_filename_component(mex_library_dir "${Matlab_MEX_LIBRARY}" DIRECTORY)
string(REGEX REPLACE "^mex" "" matlab_arch "${Matlab_MEX_EXTENSION}")  # a64, w64, maci64, maca64
if(matlab_arch STREQUAL "a64")
  set(matlab_arch glnxa64)
elseif(matlab_arch STREQUAL "w64")
  set(matlab_arch win64)
endif()
find_library(RINGTOOLS_MATLAB_LIBUT NAMES ut libut
             PATHS "${mex_library_dir}" "${Matlab_ROOT_DIR}/extern/bin/${matlab_arch}" "${Matlab_ROOT_DIR}/bin/${matlab_arch}"
             NO_DEFAULT_PATH)
if(NOT RINGTOOLS_MATLAB_LIBUT)
  message(WARNING "MATLAB's libut not found beside ${Matlab_MEX_LIBRARY}: the MATLAB MEX files cannot be stopped by Ctrl-C.")
endif()

foreach(p IN LISTS RINGTOOLS_PLUGINS)
  # MODULE: a bundle on macOS and a DLL without import library on Windows, as `mex` makes them.
  # The C MEX API only: libmex and libmx, as `mex -R2017b` links. matlab_add_mex
  # links those and, for a MATLAB with the C++ API, the C++ engine libraries
  # too; its option against that (NO_IMPLICIT_LINK_TO_MATLAB_LIBRARIES) exists
  # only from CMake 3.24 on, so the engine libraries are taken off the link
  # afterwards, which works with every CMake from 3.18.
  matlab_add_mex(NAME ${p}_matlab MODULE SRC "${PROJECT_SOURCE_DIR}/${p}/${p}.cpp" OUTPUT_NAME ${p} R2017b)
  get_target_property(matlab_links ${p}_matlab LINK_LIBRARIES)
  foreach(cpp_api_library IN ITEMS "${Matlab_ENGINE_LIBRARY}" "${Matlab_DATAARRAY_LIBRARY}")
    if(cpp_api_library)
      list(REMOVE_ITEM matlab_links "${cpp_api_library}")
    endif()
  endforeach()
  set_target_properties(${p}_matlab PROPERTIES LINK_LIBRARIES "${matlab_links}")
  target_link_libraries(${p}_matlab ringtools_gateway)
  if(RINGTOOLS_MATLAB_LIBUT)
    target_link_libraries(${p}_matlab "${RINGTOOLS_MATLAB_LIBUT}")
    target_compile_definitions(${p}_matlab PRIVATE RINGTOOLS_MATLAB_INTERRUPT=1)
  endif()
  # One folder for every configuration of a multi-config generator (Visual
  # Studio, Xcode): the generator expression keeps it from adding Release/ etc.
  set_target_properties(${p}_matlab PROPERTIES LIBRARY_OUTPUT_DIRECTORY "$<1:${RINGTOOLS_MATLAB_DIR}>")
  add_dependencies(mex_files ${p}_matlab)
  install(TARGETS ${p}_matlab LIBRARY DESTINATION "${RINGTOOLS_INSTALL_TOOLBOX_DIR}")
endforeach()

# The help files and Contents.m beside the MEX files, as in <build>/mex.
foreach(file IN LISTS RINGTOOLS_PLUGINS)
  configure_file("${PROJECT_SOURCE_DIR}/toolbox/${file}.m" "${RINGTOOLS_MATLAB_DIR}/${file}.m" COPYONLY)
endforeach()
ringtools_write_contents("${RINGTOOLS_MATLAB_DIR}")
