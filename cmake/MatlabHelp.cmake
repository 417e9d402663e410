# MATLAB's Help browser pages of the toolbox, written from the help texts by
# tools/helpdocs.py: info.xml (which names the html folder to MATLAB),
# html/helptoc.xml (the contents pane) and html/<name>.html for each function
# Contents.m lists. They go beside the MEX files and help files (the build's
# toolbox folder, RINGTOOLS_MEX_DIR) and are installed with them; the
# .mltbx of .github/workflows/matlab.yml takes them from the same script.
find_program(RINGTOOLS_HELP_PYTHON NAMES python3 HINTS /usr/bin
             DOC "The Python that writes MATLAB's Help browser pages (tools/helpdocs.py)")
if(NOT RINGTOOLS_HELP_PYTHON)
  message(STATUS "python3 not found: MATLAB's Help browser pages are not written (help name still works)")
  return()
endif()

set(help_dir "${RINGTOOLS_MEX_DIR}")
set(help_pages "${help_dir}/info.xml" "${help_dir}/html/helptoc.xml" "${help_dir}/html/index.html"
               "${help_dir}/html/getting_started.html")
# A page for each function whose help file the folder holds (not build_toolbox):
# the help files go beside the MEX files in any build, with Octave or without.
foreach(name IN LISTS RINGTOOLS_PLUGINS)
  configure_file("${PROJECT_SOURCE_DIR}/toolbox/${name}.m" "${help_dir}/${name}.m" COPYONLY)
  list(APPEND help_pages "${help_dir}/html/${name}.html")
endforeach()
file(GLOB help_texts CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/toolbox/*.m")
add_custom_command(OUTPUT ${help_pages}
                   COMMAND "${RINGTOOLS_HELP_PYTHON}" "${PROJECT_SOURCE_DIR}/tools/helpdocs.py" matlab
                           "${PROJECT_SOURCE_DIR}/toolbox" "${help_dir}"
                   DEPENDS ${help_texts} "${PROJECT_SOURCE_DIR}/tools/helpdocs.py"
                   COMMENT "MATLAB Help browser pages from the help texts")
add_custom_target(matlab_help ALL DEPENDS ${help_pages})
install(FILES "${help_dir}/info.xml" DESTINATION "${RINGTOOLS_INSTALL_TOOLBOX_DIR}")
install(DIRECTORY "${help_dir}/html" DESTINATION "${RINGTOOLS_INSTALL_TOOLBOX_DIR}")
