# The installed tree. `cmake --install BUILD --prefix P` gives a prefix that programs and the host tool use
# as it is, with no environment variables, wherever it is moved:
#
#   bin/orvane-frc                     the host tool; looks for the models relative to its own file
#   lib/liborvane.lumvo.so             the library; finds the stand-ins through its run path ($ORIGIN/...)
#   lib/orvane_lumvo/                  the platform stand-ins the library links or opens (liblog,
#                                      libnevra_vndk, libtorvex.kelmar, libvndksupport), private to it
#   include/                           the public headers: <orvane.h>, <orvane_version.h>, <lumvo_*.h>,
#                                      <lumvo/codec/...>, <lumvo/image_util/...>
#   share/orvane_lumvo/models/         the model files of the engine
#   lib/cmake/orvane_lumvo/            the CMake package: find_package(orvane_lumvo CONFIG)
#   lib/pkgconfig/orvane_lumvo.pc      the pkg-config file
include(CMakePackageConfigHelpers)

set(ORVANE_INSTALL_PRIVATE_LIBDIR "${CMAKE_INSTALL_LIBDIR}/orvane_lumvo")
set(ORVANE_INSTALL_MODELDIR "${CMAKE_INSTALL_DATADIR}/orvane_lumvo/models")
set(ORVANE_INSTALL_CMAKEDIR "${CMAKE_INSTALL_LIBDIR}/cmake/orvane_lumvo")
set(ORVANE_INSTALL_PKGCONFIGDIR "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
foreach(dir CMAKE_INSTALL_BINDIR CMAKE_INSTALL_LIBDIR CMAKE_INSTALL_INCLUDEDIR CMAKE_INSTALL_DATADIR)
  if(IS_ABSOLUTE "${${dir}}")
    message(FATAL_ERROR "${dir} must be relative to the prefix: the installed tree finds its parts relative to "
                        "each other")
  endif()
endforeach()

# `out` = the folder `to` seen from the folder `from`, both relative to the prefix.
function(orvane_relative_dir out from to)
  file(RELATIVE_PATH rel "/prefix/${from}" "/prefix/${to}")
  string(REGEX REPLACE "/+$" "" rel "${rel}")
  if(rel STREQUAL "")
    set(rel ".")
  endif()
  set(${out} "${rel}" PARENT_SCOPE)
endfunction()

# The library and the stand-ins it needs at run time.
orvane_relative_dir(lib_to_private "${CMAKE_INSTALL_LIBDIR}" "${ORVANE_INSTALL_PRIVATE_LIBDIR}")
set_target_properties(orvane_lumvo PROPERTIES INSTALL_RPATH "$ORIGIN/${lib_to_private}")
install(TARGETS orvane_lumvo LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}")
install(TARGETS log nevra_vndk torvex_kelmar vndksupport LIBRARY DESTINATION "${ORVANE_INSTALL_PRIVATE_LIBDIR}")
install(DIRECTORY "${PROJECT_SOURCE_DIR}/include/" DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}"
        FILES_MATCHING PATTERN "*.h")
file(GLOB orvane_model_files CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/models/*.dlc")
install(FILES ${orvane_model_files} DESTINATION "${ORVANE_INSTALL_MODELDIR}")

# The host tool: its run path reaches the library and the stand-ins (it writes through the log stand-in
# itself); its default model folder is the installed one, relative to the tool. The build tree keeps a copy
# of the models at the same place relative to the built tool, so both find them the same way.
if(TARGET orvane-frc)
  orvane_relative_dir(bin_to_lib "${CMAKE_INSTALL_BINDIR}" "${CMAKE_INSTALL_LIBDIR}")
  orvane_relative_dir(bin_to_private "${CMAKE_INSTALL_BINDIR}" "${ORVANE_INSTALL_PRIVATE_LIBDIR}")
  orvane_relative_dir(bin_to_models "${CMAKE_INSTALL_BINDIR}" "${ORVANE_INSTALL_MODELDIR}")
  set_target_properties(orvane-frc PROPERTIES INSTALL_RPATH "$ORIGIN/${bin_to_lib};$ORIGIN/${bin_to_private}")
  target_compile_definitions(orvane-frc PRIVATE ORVANE_MODEL_DIR_FROM_TOOL="${bin_to_models}")
  install(TARGETS orvane-frc RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")

  get_target_property(tool_dir orvane-frc RUNTIME_OUTPUT_DIRECTORY)
  if(NOT tool_dir)
    get_target_property(tool_dir orvane-frc BINARY_DIR)
  endif()
  cmake_path(ABSOLUTE_PATH bin_to_models BASE_DIRECTORY "${tool_dir}" NORMALIZE OUTPUT_VARIABLE build_models)
  cmake_path(IS_PREFIX CMAKE_BINARY_DIR "${build_models}" NORMALIZE models_in_build_tree)
  if(models_in_build_tree)
    foreach(model IN LISTS orvane_model_files)
      get_filename_component(name "${model}" NAME)
      configure_file("${model}" "${build_models}/${name}" COPYONLY)
    endforeach()
  endif()
endif()

# The CMake package: the imported target orvane_lumvo::orvane_lumvo, relocatable with the tree.
configure_package_config_file("${CMAKE_CURRENT_LIST_DIR}/orvane_lumvoConfig.cmake.in"
  "${CMAKE_BINARY_DIR}/package/orvane_lumvoConfig.cmake"
  INSTALL_DESTINATION "${ORVANE_INSTALL_CMAKEDIR}"
  PATH_VARS CMAKE_INSTALL_LIBDIR CMAKE_INSTALL_INCLUDEDIR ORVANE_INSTALL_PRIVATE_LIBDIR ORVANE_INSTALL_MODELDIR)
write_basic_package_version_file("${CMAKE_BINARY_DIR}/package/orvane_lumvoConfigVersion.cmake"
  VERSION "${PROJECT_VERSION}" COMPATIBILITY SameMinorVersion)
install(FILES "${CMAKE_BINARY_DIR}/package/orvane_lumvoConfig.cmake"
              "${CMAKE_BINARY_DIR}/package/orvane_lumvoConfigVersion.cmake"
        DESTINATION "${ORVANE_INSTALL_CMAKEDIR}")

# The pkg-config file, relocatable too: its prefix is found from its own folder.
orvane_relative_dir(ORVANE_PC_TO_PREFIX "${ORVANE_INSTALL_PKGCONFIGDIR}" ".")
configure_file("${CMAKE_CURRENT_LIST_DIR}/orvane_lumvo.pc.in" "${CMAKE_BINARY_DIR}/package/orvane_lumvo.pc" @ONLY)
install(FILES "${CMAKE_BINARY_DIR}/package/orvane_lumvo.pc" DESTINATION "${ORVANE_INSTALL_PKGCONFIGDIR}")
