# wyrm_module(NAME name SOURCES ... DEPS ...) makes wyrm_<name> with alias
# wyrm::<name>. Public headers are included as "engine/<name>/x.h" (or
# "game/<name>/x.h"), so the include root is the source tree.
function(wyrm_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
  if(WYRM_WARNINGS_AS_ERRORS)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

function(wyrm_module)
  cmake_parse_arguments(M "" "NAME" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(wyrm_${M_NAME} STATIC ${M_SOURCES})
  add_library(wyrm::${M_NAME} ALIAS wyrm_${M_NAME})
  target_include_directories(wyrm_${M_NAME} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(wyrm_${M_NAME} PUBLIC ${M_DEPS} PRIVATE ${M_PRIVATE_DEPS})
  wyrm_warnings(wyrm_${M_NAME})
endfunction()

# wyrm_test(NAME name SOURCES ... DEPS ... [LABELS ...])
function(wyrm_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${T_NAME} PRIVATE ${PROJECT_SOURCE_DIR})
  wyrm_warnings(${T_NAME})
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  set_tests_properties(${T_NAME} PROPERTIES
    ENVIRONMENT "WYRM_SOURCE_DIR=${PROJECT_SOURCE_DIR};SDL_AUDIODRIVER=dummy"
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  if(T_LABELS)
    set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABELS}")
  endif()
  if("window" IN_LIST T_LABELS)
    # The GL driver keeps a few allocations until exit; they are not ours.
    set_property(TEST ${T_NAME} APPEND PROPERTY ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
  endif()
endfunction()
