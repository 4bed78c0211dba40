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

# orvane_test(<name> <folder under tests/>...): one test executable per subsystem.
function(orvane_test name)
  set(sources "")
  foreach(dir IN LISTS ARGN)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/${dir}/*.cpp)
    list(APPEND sources ${found})
  endforeach()
  if(NOT sources)
    return()
  endif()
  # The null device keeps its draws and pixels for every test (tests/null_record.cpp).
  add_executable(${name} ${sources} ${PROJECT_SOURCE_DIR}/tests/null_record.cpp)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/tools)
  target_link_libraries(${name} PRIVATE orvane_game orvane_datakit GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    ORVANE_BINARY="$<TARGET_FILE:orvane>" ORVANE_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  add_dependencies(${name} orvane)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "ORVANE_HOST=null;SDL_AUDIODRIVER=dummy")
endfunction()
