# What find_package(splyx) gives a project: the imported program splyx::splyx, and
# splyx_add_output, which makes one output with it.
include(${CMAKE_CURRENT_LIST_DIR}/splyxTargets.cmake)

# splyx_add_output(OUTPUT out.txt INPUTS main.txt... [INCLUDE_DIRS dir...] [DEFINES NAME=TEXT...]
#                  [TARGET name])
#
# Makes OUTPUT (relative names: to the current binary directory) from INPUTS (relative names:
# to the current source directory) with splyx, and has it made again exactly when an input or
# any file that an include directive opened changes: splyx writes the dependencies to
# OUTPUT.d, which the build tool reads. INCLUDE_DIRS become --include-dir and DEFINES
# --define, in order. With TARGET, a target of that name, built by default, makes the output.
#
# Every name given to splyx is absolute: the build tool reads the names of the dependency file
# relative to the build directory, and splyx writes them as it opened them.
function(splyx_add_output)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "OUTPUT;TARGET" "INPUTS;INCLUDE_DIRS;DEFINES")
  if(NOT arg_OUTPUT OR NOT arg_INPUTS)
    message(FATAL_ERROR "splyx_add_output needs OUTPUT and INPUTS")
  endif()
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "splyx_add_output: unknown arguments ${arg_UNPARSED_ARGUMENTS}")
  endif()
  cmake_path(ABSOLUTE_PATH arg_OUTPUT BASE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR} NORMALIZE
             OUTPUT_VARIABLE output)
  set(options)
  foreach(directory IN LISTS arg_INCLUDE_DIRS)
    cmake_path(ABSOLUTE_PATH directory BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE
               OUTPUT_VARIABLE directory)
    list(APPEND options --include-dir ${directory})
  endforeach()
  foreach(definition IN LISTS arg_DEFINES)
    list(APPEND options --define ${definition})
  endforeach()
  set(inputs)
  foreach(input IN LISTS arg_INPUTS)
    cmake_path(ABSOLUTE_PATH input BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE
               OUTPUT_VARIABLE input)
    list(APPEND inputs ${input})
  endforeach()
  add_custom_command(
    OUTPUT ${output}
    COMMAND splyx::splyx ${options} --output ${output} --depfile ${output}.d -- ${inputs}
    DEPENDS ${inputs}
    DEPFILE ${output}.d
    COMMENT "Joining ${arg_OUTPUT} with splyx"
    VERBATIM)
  if(arg_TARGET)
    add_custom_target(${arg_TARGET} ALL DEPENDS ${output})
  endif()
endfunction()
