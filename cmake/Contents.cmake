# ringtools_write_contents(<folder>): <folder>/Contents.m, the list of the
# toolbox's functions that `help Contents` shows, naming only what a folder of
# MEX files and help files holds: toolbox/Contents.m less its "Setting up"
# section (build_toolbox, which only toolbox/ and the installed folder hold).
function(ringtools_write_contents folder)
  set(source "${PROJECT_SOURCE_DIR}/toolbox/Contents.m")
  file(READ "${source}" text)
  string(REGEX REPLACE "\n%[ \t]*\n% Setting up.*$" "\n" text "${text}")
  string(MD5 key "${folder}")
  set(staged "${PROJECT_BINARY_DIR}/CMakeFiles/ringtools-contents-${key}.m")
  file(WRITE "${staged}" "${text}")
  # Copied (only when it changed) as the help files are; CMake configures
  # again when toolbox/Contents.m changes.
  configure_file("${staged}" "${folder}/Contents.m" COPYONLY)
  set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${source}")
endfunction()
