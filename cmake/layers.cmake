# The folders of src/ as layers: each is a library of its own, linked only to the layers below
# it, and compiled with an include path that shows their headers and its own alone, so that an
# include of a layer above fails to compile. The path is a folder of the build's with a link to
# each folder that the layer may see.

# splyx_layer(NAME [BELOW layer...]): the library splyx_NAME of src/NAME/, which uses the
# layers BELOW (those they use are seen too).
function(splyx_layer name)
  cmake_parse_arguments(PARSE_ARGV 1 layer "" "" "BELOW")
  file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${name}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "(_test\\.cpp|/driver/main\\.cpp)$")
  set(seen ${name})
  foreach(below ${layer_BELOW})
    get_property(below_seen GLOBAL PROPERTY splyx_layer_seen_${below})
    list(APPEND seen ${below_seen})
  endforeach()
  list(REMOVE_DUPLICATES seen)
  set_property(GLOBAL PROPERTY splyx_layer_seen_${name} ${seen})

  set(view ${PROJECT_BINARY_DIR}/layers/${name})
  file(MAKE_DIRECTORY ${view})
  set(include_path ${view})
  foreach(folder ${seen})
    set(linked 0)
    if(NOT IS_SYMLINK ${view}/${folder})
      file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${folder} ${view}/${folder} SYMBOLIC
           RESULT linked)
    endif()
    if(NOT linked EQUAL 0)
      # Where the system makes no links, the layers are checked by the include graph's test
      # alone.
      set(include_path ${PROJECT_SOURCE_DIR}/src)
    endif()
  endforeach()

  add_library(splyx_${name} STATIC ${sources})
  target_include_directories(splyx_${name} PUBLIC ${include_path})
  target_compile_options(splyx_${name} PRIVATE ${splyx_warnings} ${splyx_hardening_compile_options})
  foreach(below ${layer_BELOW})
    target_link_libraries(splyx_${name} PUBLIC splyx_${below})
  endforeach()
endfunction()
