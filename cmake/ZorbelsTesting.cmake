# One test program per tested class: every folder below tests/ that holds
# tst_*.cpp files becomes one GoogleTest executable named after the folder.
# Folders under tests/wizard link the Wizard's test support (no kernel
# library). A folder holding a file named THREADED is labelled "threaded"; those tests
# also run under ThreadSanitizer in CI.
# A folder holding a file named LINK links the targets listed in it (one
# line, blank-separated) in place of that default support: tests of a
# platform layer add the layer to the kernel's support.
# Every test program may load the
# hand-written test packages (tests/packages), built before it.
# A folder holding a file named SLOW is labelled "slow" (end-to-end runs
# that build and load programs and libraries).
# Time limits: a test stops after ZORBELS_TEST_TIMEOUT seconds, a slow one
# after ZORBELS_SLOW_TEST_TIMEOUT; a sanitizer build (several times slower)
# triples both. The limits are sized for a 2-core machine under load with
# AddressSanitizer; a test that needs more time is broken, not slow.
# A folder holding a file named LIBS links the targets listed in it (one a
# line) as well, e.g. zorbels_dbtestsupport for the database tests.
# The folder of the shared sample data (nwind.mdb): the environment's
# ZORBELS_TEST_DATA at configure time, else ../shared/fixtures beside the
# checkout.
if(DEFINED ENV{ZORBELS_TEST_DATA} AND NOT "$ENV{ZORBELS_TEST_DATA}" STREQUAL "")
  set(_test_data "$ENV{ZORBELS_TEST_DATA}")
else()
  set(_test_data "${CMAKE_SOURCE_DIR}/../shared/fixtures")
endif()
set(ZORBELS_TEST_DATA "${_test_data}" CACHE PATH "Folder of the shared sample data (nwind.mdb)")

set(ZORBELS_TEST_TIMEOUT 300 CACHE STRING "Time limit of a test program in seconds")
set(ZORBELS_SLOW_TEST_TIMEOUT 1200 CACHE STRING "Time limit of a slow (end-to-end) test program in seconds")

function(zorbels_add_test_folders root)
  set(_factor 1)
  if(ZORBELS_SANITIZE)
    set(_factor 3)
  endif()
  math(EXPR _timeout "${ZORBELS_TEST_TIMEOUT} * ${_factor}")
  math(EXPR _slow_timeout "${ZORBELS_SLOW_TEST_TIMEOUT} * ${_factor}")
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS "${root}/*/tst_*.cpp")
  set(_dirs "")
  foreach(_s IN LISTS _srcs)
    get_filename_component(_d "${_s}" DIRECTORY)
    list(APPEND _dirs "${_d}")
  endforeach()
  list(REMOVE_DUPLICATES _dirs)
  foreach(_d IN LISTS _dirs)
    file(RELATIVE_PATH _rel "${CMAKE_SOURCE_DIR}/tests" "${_d}")
    string(REPLACE "/" "_" _name "tst_${_rel}")
    file(GLOB _files CONFIGURE_DEPENDS "${_d}/*.cpp")
    add_executable(${_name} ${_files})
    # The default support: the Wizard's under tests/wizard, the kernel's elsewhere;
    # a LINK file names other targets.
    if(_rel MATCHES "^wizard/")
      set(_link zwizard_testsupport)
    else()
      set(_link zorbels_testsupport)
    endif()
    if(EXISTS "${_d}/LINK")
      file(READ "${_d}/LINK" _link)
      string(STRIP "${_link}" _link)
      separate_arguments(_link UNIX_COMMAND "${_link}")
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_d}/LINK")
    endif()
    target_link_libraries(${_name} PRIVATE ${_link} GTest::gtest)
    target_include_directories(${_name} PRIVATE "${_d}")
    # Explorer tests drive the Explorer's windows; loader and Explorer
    # tests load the hand-written test packages.
    if(_rel MATCHES "^explorer/" AND TARGET scoutdeck_ui)
      target_link_libraries(${_name} PRIVATE scoutdeck_ui Qt6::Test)
    endif()
    if(TARGET zorbels_test_packages)
      add_dependencies(${_name} zorbels_test_packages)
    endif()
    if(EXISTS "${_d}/LIBS")
      file(STRINGS "${_d}/LIBS" _libs)
      target_link_libraries(${_name} PRIVATE ${_libs})
    endif()
    set(_labels "")
    set(_limit ${_timeout})
    if(EXISTS "${_d}/THREADED")
      set(_labels threaded)
    endif()
    if(EXISTS "${_d}/SLOW")
      list(APPEND _labels slow)
      set(_limit ${_slow_timeout})
    endif()
    add_test(NAME ${_name} COMMAND ${_name})
    set_tests_properties(${_name} PROPERTIES
      LABELS "${_labels}"
      TIMEOUT ${_limit}
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;XDG_CONFIG_HOME=${CMAKE_BINARY_DIR}/tests/config;ZORBELS_TEST_DATA=${ZORBELS_TEST_DATA};ZORBELS_TEST_PACKAGES=${CMAKE_BINARY_DIR}/tests/packages;ZORBELS_SCREENSHOTS=${CMAKE_BINARY_DIR}/tests/screenshots")
  endforeach()
endfunction()
