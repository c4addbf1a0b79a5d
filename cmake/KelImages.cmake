# kel_images(<target> DIR <folder> IMAGES <name>...): the images <name>.tiff
# drawn into <folder> by our KelImageMaker (images/), made before <target>.
function(kel_images target)
  cmake_parse_arguments(KI "" "DIR" "IMAGES" ${ARGN})
  set(outputs)
  foreach(name IN LISTS KI_IMAGES)
    list(APPEND outputs ${KI_DIR}/${name}.tiff)
  endforeach()
  add_custom_command(OUTPUT ${outputs}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${KI_DIR}
    COMMAND KelImageMaker ${KI_DIR} ${KI_IMAGES}
    DEPENDS KelImageMaker
    COMMENT "Drawing the images of ${target}"
    VERBATIM)
  add_custom_target(${target}Images DEPENDS ${outputs})
  add_dependencies(${target} ${target}Images)
endfunction()
