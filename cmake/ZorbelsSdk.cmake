# The SDK layout in the build folder, the same as the installed one:
#   sdk/bin      ZWizard, Scoutdeck (beside each other: the Wizard starts the
#                Explorer from its own folder), the package compiler dcc32 and
#                the COM wizard's tools midl, tlibimp and zregsvr
#   sdk/lib      libzorbels5.so, the data-access library (with its SQLite
#                extension zorbels_sqlitefold.so) and the base packages
#   sdk/include  the headers a generated model package or automation server
#                compiles against
# The registry stand-in's "\SOFTWARE\Zorbels\3.0" "Path" names the sdk folder
# (with a trailing "/"), "SOFTWARE\Borland\Delphi\5.0" "RootDir" too.
set(ZORBELS_SDK_DIR ${CMAKE_BINARY_DIR}/sdk)
set_target_properties(ZWizard Scoutdeck dcc32 zwizard-run zregsvr PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${ZORBELS_SDK_DIR}/bin)
set(ZORBELS_SDK_LIBRARIES zorbels5 zdb zorbels5_dbpkg Zorbels5_bde Zorbels5_ado)
set_target_properties(${ZORBELS_SDK_LIBRARIES} zorbels_sqlitefold PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${ZORBELS_SDK_DIR}/lib)

file(GLOB ZORBELS_SDK_HEADERS CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/kernel/*.h ${CMAKE_SOURCE_DIR}/platform/rtl/*.h ${CMAKE_SOURCE_DIR}/platform/app/*.h
  ${CMAKE_SOURCE_DIR}/platform/db/*.h ${CMAKE_SOURCE_DIR}/platform/basepkg/*.h
  ${CMAKE_SOURCE_DIR}/platform/com/*.h)
set(_stamps "")
foreach(_h IN LISTS ZORBELS_SDK_HEADERS)
  get_filename_component(_n "${_h}" NAME)
  add_custom_command(OUTPUT ${ZORBELS_SDK_DIR}/include/${_n}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${_h} ${ZORBELS_SDK_DIR}/include/${_n}
    DEPENDS ${_h} VERBATIM)
  list(APPEND _stamps ${ZORBELS_SDK_DIR}/include/${_n})
endforeach()
# "zorbels_sdk": everything a model package build needs.
add_custom_target(zorbels_sdk ALL DEPENDS ${_stamps})
add_dependencies(zorbels_sdk dcc32 midl tlibimp zregsvr zorbels3_tlb ${ZORBELS_SDK_LIBRARIES})

include(GNUInstallDirs)
install(TARGETS ZWizard Scoutdeck dcc32 midl tlibimp zregsvr RUNTIME DESTINATION bin)
install(TARGETS ${ZORBELS_SDK_LIBRARIES} zorbels_sqlitefold LIBRARY DESTINATION lib)
install(FILES ${ZORBELS_SDK_HEADERS} DESTINATION include)
install(FILES ${CMAKE_SOURCE_DIR}/wizard/resources/zwizinfo.htm DESTINATION bin)
