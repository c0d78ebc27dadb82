# zorbels_add_package(<name> <sources...>): a package (model package, test
# package): a loadable module "<name>.so" linking the kernel, exporting only
# the entry points of platform/app/PackageEntry.h (cmake/package.map).
function(zorbels_add_package name)
  add_library(${name} MODULE ${ARGN})
  target_link_libraries(${name} PRIVATE zorbels5)
  set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ".so"
    LINK_DEPENDS "${CMAKE_SOURCE_DIR}/cmake/package.map")
  target_link_options(${name} PRIVATE "-Wl,--version-script=${CMAKE_SOURCE_DIR}/cmake/package.map"
    "-Wl,--no-undefined")
endfunction()

# zorbels_add_com_server(<name> <sources...>): an automation server library:
# a package that also exports the four server entry points
# (DllGetClassObject, DllCanUnloadNow, DllRegisterServer,
# DllUnregisterServer; cmake/comserver.map).
function(zorbels_add_com_server name)
  add_library(${name} MODULE ${ARGN})
  target_link_libraries(${name} PRIVATE zorbels5)
  set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ".so"
    LINK_DEPENDS "${CMAKE_SOURCE_DIR}/cmake/comserver.map")
  target_link_options(${name} PRIVATE "-Wl,--version-script=${CMAKE_SOURCE_DIR}/cmake/comserver.map"
    "-Wl,--no-undefined")
endfunction()
