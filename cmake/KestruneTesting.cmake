# kestrune_add_gtest(<name> SOURCES <files…> LIBS <targets…> [TIMEOUT <s>] [LABELS <l…>])
# One GoogleTest executable registered as one CTest entry with a timeout.
find_package(GTest REQUIRED)

function(kestrune_add_gtest name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_include_directories(${name} PRIVATE ${KESTRUNE_DESKTOP_DIR} ${PROJECT_SOURCE_DIR}/tests)
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT} LABELS "${T_LABELS}")
endfunction()

# kestrune_add_subdirectories(<dir>…): folders are added when they have a CMakeLists.txt,
# so each area of the tree owns its own build file.
macro(kestrune_add_subdirectories)
  foreach(dir ${ARGN})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
endmacro()
