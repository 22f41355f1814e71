# Configuring into a folder of the tree that holds sources stops at once, with
# the one line that names where to build instead; a folder of its own inside
# the tree gets past that check. Run as `cmake -DTROVE_SOURCE_DIR=... -DSCRATCH=... -P`
# on a scratch copy of the top CMakeLists.txt, so the real tree stays clean.
file(REMOVE_RECURSE "${SCRATCH}")
file(MAKE_DIRECTORY "${SCRATCH}/build" "${SCRATCH}/target/cmake/own")
file(COPY "${TROVE_SOURCE_DIR}/CMakeLists.txt" DESTINATION "${SCRATCH}")
file(WRITE "${SCRATCH}/build/main.rs" "fn main() {}\n")

foreach(folder build .)
  execute_process(COMMAND "${CMAKE_COMMAND}" -S "${SCRATCH}" -B "${SCRATCH}/${folder}"
                  RESULT_VARIABLE status ERROR_VARIABLE said OUTPUT_QUIET)
  if(folder STREQUAL ".")
    set(name "the source root")
  else()
    set(name "${folder}")
  endif()
  if(status EQUAL 0 OR NOT said MATCHES "\n  ${name} holds sources: use -B target/cmake/default instead\n")
    message(FATAL_ERROR "configuring into ${folder} was not refused as expected (${status}):\n${said}")
  endif()
  if(EXISTS "${SCRATCH}/${folder}/build.ninja" OR EXISTS "${SCRATCH}/${folder}/Makefile")
    message(FATAL_ERROR "the refused configure of ${folder} wrote build files")
  endif()
endforeach()

# A folder of its own passes the check; the copy has no src/ to build, so
# what stops it then is the missing list of sources, not the check.
execute_process(COMMAND "${CMAKE_COMMAND}" -S "${SCRATCH}" -B "${SCRATCH}/target/cmake/own"
                RESULT_VARIABLE status ERROR_VARIABLE said OUTPUT_QUIET)
if(said MATCHES "holds sources")
  message(FATAL_ERROR "a folder of its own was refused:\n${said}")
endif()
file(REMOVE_RECURSE "${SCRATCH}")
