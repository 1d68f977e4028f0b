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

# kestrune_add_gtest_folder(<prefix> LIBS <targets…> [TIMEOUT <s>]): every *_test.cpp of the
# current folder becomes its own test executable and CTest entry, named <prefix>_<file>.
function(kestrune_add_gtest_folder prefix)
  cmake_parse_arguments(F "" "TIMEOUT" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  foreach(source ${sources})
    get_filename_component(name ${source} NAME_WE)
    if(F_TIMEOUT)
      kestrune_add_gtest(${prefix}_${name} SOURCES ${source} LIBS ${F_LIBS} TIMEOUT ${F_TIMEOUT})
    else()
      kestrune_add_gtest(${prefix}_${name} SOURCES ${source} LIBS ${F_LIBS})
    endif()
  endforeach()
endfunction()

# kestrune_add_node_tests(<prefix>): every *.test.mjs of the current folder runs with node's own
# test runner (headless Chromium through playwright-core) as its own CTest entry, label "page".
function(kestrune_add_node_tests prefix)
  file(GLOB files CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.test.mjs)
  foreach(file ${files})
    get_filename_component(name ${file} NAME_WE)
    add_test(NAME ${prefix}_${name} COMMAND node --test ${file} WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
    set_tests_properties(${prefix}_${name} PROPERTIES TIMEOUT 600 LABELS page)
  endforeach()
endfunction()
