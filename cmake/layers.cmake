# Layers of the native host. Each layer is a target that owns folders under native/; a file may
# include only headers of its own layer and of the layers its target links, directly or through
# other layers. The rule is checked before anything compiles, on every build.

# hushwave_layer(TARGET DIRS folder...): TARGET owns these folders (or single files) under native/.
function(hushwave_layer target)
  cmake_parse_arguments(PARSE_ARGV 1 L "" "" "DIRS")
  set_property(TARGET ${target} PROPERTY HUSHWAVE_LAYER_DIRS ${L_DIRS})
  set_property(GLOBAL APPEND PROPERTY HUSHWAVE_LAYERS ${target})
endfunction()

# hushwave_layer_library(NAME DIR folder sources...): a static library that is one layer.
function(hushwave_layer_library name)
  cmake_parse_arguments(PARSE_ARGV 1 L "" "DIR" "")
  add_library(${name} STATIC ${L_UNPARSED_ARGUMENTS})
  target_compile_options(${name} PRIVATE ${HUSHWAVE_WARNINGS})
  hushwave_layer(${name} DIRS ${L_DIR})
endfunction()

# A path whose target this build does not make (e.g. the GUI executable in a core-only build).
function(hushwave_layer_unbuilt path)
  set_property(GLOBAL APPEND PROPERTY HUSHWAVE_UNBUILT_PATHS ${path})
endfunction()

# The layers `target` links, itself included, following links between layers only.
function(_hushwave_layer_closure target out)
  set(seen ${target})
  set(queue ${target})
  get_property(layers GLOBAL PROPERTY HUSHWAVE_LAYERS)
  while(queue)
    list(POP_FRONT queue current)
    get_target_property(type ${current} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(links ${current} INTERFACE_LINK_LIBRARIES)
    else()
      get_target_property(links ${current} LINK_LIBRARIES)
    endif()
    foreach(link IN LISTS links)
      if(link IN_LIST layers AND NOT link IN_LIST seen)
        list(APPEND seen ${link})
        list(APPEND queue ${link})
      endif()
    endforeach()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# Call once, after every target: writes the rules and makes every layer wait for the check.
function(hushwave_check_layers)
  get_property(layers GLOBAL PROPERTY HUSHWAVE_LAYERS)
  get_property(unbuilt GLOBAL PROPERTY HUSHWAVE_UNBUILT_PATHS)
  set(rules "set(HUSHWAVE_UNBUILT_PATHS \"${unbuilt}\")\n")
  set(all_dirs "")
  foreach(layer IN LISTS layers)
    get_target_property(dirs ${layer} HUSHWAVE_LAYER_DIRS)
    _hushwave_layer_closure(${layer} closure)
    set(allowed "")
    foreach(member IN LISTS closure)
      get_target_property(member_dirs ${member} HUSHWAVE_LAYER_DIRS)
      list(APPEND allowed ${member_dirs})
    endforeach()
    foreach(dir IN LISTS dirs)
      list(APPEND all_dirs ${dir})
      string(APPEND rules "set(HUSHWAVE_LAYER_OF_${dir} ${layer})\n")
    endforeach()
    string(APPEND rules "set(HUSHWAVE_ALLOWED_${layer} \"${allowed}\")\n")
  endforeach()
  string(APPEND rules "set(HUSHWAVE_LAYER_DIRS \"${all_dirs}\")\n")
  set(rules_file "${CMAKE_BINARY_DIR}/layer_rules.cmake")
  file(CONFIGURE OUTPUT "${rules_file}" CONTENT "${rules}")

  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/native/*.h" "${CMAKE_SOURCE_DIR}/native/*.cpp")
  set(stamp "${CMAKE_BINARY_DIR}/layer_check.stamp")
  add_custom_command(
    OUTPUT "${stamp}"
    COMMAND "${CMAKE_COMMAND}" -DRULES=${rules_file} -DNATIVE_DIR=${CMAKE_SOURCE_DIR}/native -DSTAMP=${stamp}
            -P "${CMAKE_SOURCE_DIR}/cmake/check_layers.cmake"
    DEPENDS ${sources} "${rules_file}" "${CMAKE_SOURCE_DIR}/cmake/check_layers.cmake"
    COMMENT "Checking the layer rule of every native include"
    VERBATIM)
  add_custom_target(hushwave_layer_check DEPENDS "${stamp}")
  foreach(layer IN LISTS layers)
    add_dependencies(${layer} hushwave_layer_check)
  endforeach()
endfunction()
