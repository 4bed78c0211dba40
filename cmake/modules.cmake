# orvane_module(<library> <folder under src/>...)
# Globs the folders' sources into one static library and appends it to ORVANE_MODULES.
set(ORVANE_MODULES "" CACHE INTERNAL "")
function(orvane_module name)
  set(sources "")
  foreach(dir IN LISTS ARGN)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS
      ${PROJECT_SOURCE_DIR}/src/${dir}/*.cpp ${PROJECT_SOURCE_DIR}/src/${dir}/*.c)
    list(APPEND sources ${found})
  endforeach()
  if(NOT sources)
    return()
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  set(ORVANE_MODULES ${ORVANE_MODULES} ${name} CACHE INTERNAL "")
endfunction()

# orvane_test(<name> <folder under tests/>... [LIBS <library>...]): one test executable per
# subsystem, linked with every game library, or with the LIBS given alone.
function(orvane_test name)
  cmake_parse_arguments(T "" "" "LIBS" ${ARGN})
  set(sources "")
  foreach(dir IN LISTS T_UNPARSED_ARGUMENTS)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/${dir}/*.cpp)
    list(APPEND sources ${found})
  endforeach()
  if(NOT sources)
    return()
  endif()
  # The null device keeps its draws and pixels for every test (tests/null_record.cpp).
  add_executable(${name} ${sources} ${PROJECT_SOURCE_DIR}/tests/null_record.cpp)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/tools)
  if(T_LIBS)
    target_link_libraries(${name} PRIVATE "$<LINK_GROUP:RESCAN,${T_LIBS}>")
    foreach(lib IN LISTS T_LIBS)
      get_target_property(deps ${lib} INTERFACE_LINK_LIBRARIES)
      if(deps)
        target_link_libraries(${name} PRIVATE ${deps})
      endif()
    endforeach()
  else()
    target_link_libraries(${name} PRIVATE orvane_game)
  endif()
  target_link_libraries(${name} PRIVATE orvane_datakit GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    ORVANE_BINARY="$<TARGET_FILE:orvane>" ORVANE_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  add_dependencies(${name} orvane)
  # The walks through a real window time their key presses by the clock: they run alone, so
  # that the other tests' load does not slow the game under them.
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST TEST_FILTER "-MenuWindow.*"
    PROPERTIES ENVIRONMENT ORVANE_HOST=null)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST TEST_FILTER "MenuWindow.*"
    PROPERTIES RUN_SERIAL TRUE ENVIRONMENT ORVANE_HOST=null)
endfunction()
