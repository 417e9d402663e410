# MATLAB MEX files through FindMatlab, when a MATLAB installation is found.
# MATLAB is not available where this toolbox is developed: this path is
# written from FindMatlab's documentation and has not been built.
find_package(Matlab QUIET COMPONENTS MX_LIBRARY MEX_COMPILER)
if(Matlab_FOUND)
  foreach(p IN LISTS RINGTOOLS_PLUGINS)
    matlab_add_mex(NAME ${p}_matlab SRC "${PROJECT_SOURCE_DIR}/${p}/${p}.cpp" OUTPUT_NAME ${p} R2017b)
    target_include_directories(${p}_matlab PRIVATE "${PROJECT_SOURCE_DIR}")
    set_target_properties(${p}_matlab PROPERTIES LIBRARY_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/matlab")
    if(DEFINED RINGTOOLS_THREADS_DEFINITIONS)
      target_compile_definitions(${p}_matlab PRIVATE ${RINGTOOLS_THREADS_DEFINITIONS})
      target_link_libraries(${p}_matlab Threads::Threads)
    endif()
  endforeach()
endif()
