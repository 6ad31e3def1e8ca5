# What `cmake --install` gives. A host uses it through find_package(QxphonePreviewBokeh), which
# defines the target Zolvic::preview_bokeh and the path QxphonePreviewBokeh_PARAMS.
include(CMakePackageConfigHelpers)
include(GNUInstallDirs)

block()
  set(package_dir "${CMAKE_INSTALL_LIBDIR}/cmake/${PROJECT_NAME}")
  set(params_dir "${CMAKE_INSTALL_DATADIR}/zolvic")

  set_target_properties(qxphone_preview_bokeh PROPERTIES EXPORT_NAME preview_bokeh)
  target_compile_features(qxphone_preview_bokeh INTERFACE cxx_std_17)
  install(TARGETS qxphone_preview_bokeh EXPORT package
          INCLUDES DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}")
  install(DIRECTORY include/zolvic TYPE INCLUDE)
  install(FILES config/preview_bokeh.json DESTINATION "${params_dir}")

  # In a folder of their own, since names such as liblog.so are not ours to take.
  get_property(stand_ins GLOBAL PROPERTY ZOLVIC_STAND_INS)
  if(stand_ins)
    install(TARGETS ${stand_ins} DESTINATION "${CMAKE_INSTALL_LIBDIR}/zolvic")
    set_target_properties(qxphone_preview_bokeh PROPERTIES INSTALL_RPATH "$ORIGIN/zolvic")
  endif()

  set(stem "${PROJECT_BINARY_DIR}/${PROJECT_NAME}")
  configure_package_config_file(cmake/Config.cmake.in "${stem}Config.cmake"
    INSTALL_DESTINATION "${package_dir}" PATH_VARS params_dir)
  write_basic_package_version_file("${stem}ConfigVersion.cmake" COMPATIBILITY SameMajorVersion)
  install(FILES "${stem}Config.cmake" "${stem}ConfigVersion.cmake" DESTINATION "${package_dir}")
  install(EXPORT package NAMESPACE Zolvic:: FILE ${PROJECT_NAME}Targets.cmake
          DESTINATION "${package_dir}")
endblock()
