# Include roots. Each engine module and each game folder gets its own root in
# the build tree, holding links to its public headers only, under the path
# they are included by ("engine/scene/world.h" lives in
# build/include/scene/engine/scene/world.h). A target sees only its own root
# and the roots its DEPS bring (transitively, as their public headers need
# them), so an include of a module a target does not depend on fails to
# compile. Headers named in PRIVATE_HEADERS go to a root only the module's
# own sources see.

# wyrm_header_root(<target> <root> [DIR dir] [RECURSE] [PRIVATE_HEADERS h...]
#                  [SCOPE PUBLIC|PRIVATE|INTERFACE])
# links the headers of `dir` (default: the current source directory) into
# root <root> and adds it to <target>.
function(wyrm_header_root target root)
  cmake_parse_arguments(R "RECURSE" "SCOPE;DIR" "PRIVATE_HEADERS" ${ARGN})
  if(NOT R_SCOPE)
    set(R_SCOPE PUBLIC)
  endif()
  get_filename_component(_src "${R_DIR}" ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  file(RELATIVE_PATH _rel ${PROJECT_SOURCE_DIR} ${_src})
  set(_glob GLOB)
  if(R_RECURSE)
    set(_glob GLOB_RECURSE)
  endif()
  file(${_glob} _headers CONFIGURE_DEPENDS RELATIVE ${_src} ${_src}/*.h)
  set(_public ${WYRM_INCLUDE_ROOTS}/${root})
  set(_private ${WYRM_INCLUDE_ROOTS}/${root}.private)
  # Laid anew at each configure, so a removed or renamed header is gone.
  file(REMOVE_RECURSE ${_public} ${_private})
  foreach(h ${_headers})
    if(h IN_LIST R_PRIVATE_HEADERS)
      set(_dest ${_private}/${_rel}/${h})
    else()
      set(_dest ${_public}/${_rel}/${h})
    endif()
    get_filename_component(_dir ${_dest} DIRECTORY)
    file(MAKE_DIRECTORY ${_dir})
    file(CREATE_LINK ${_src}/${h} ${_dest} SYMBOLIC)
  endforeach()
  file(MAKE_DIRECTORY ${_public})
  target_include_directories(${target} ${R_SCOPE} ${_public})
  if(R_PRIVATE_HEADERS)
    file(MAKE_DIRECTORY ${_private})
    target_include_directories(${target} PRIVATE ${_private})
  endif()
endfunction()
set(WYRM_INCLUDE_ROOTS ${CMAKE_BINARY_DIR}/include)

function(wyrm_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
  if(WYRM_WARNINGS_AS_ERRORS)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# wyrm_module(NAME name [HEADERS_DIR dir] SOURCES ... DEPS ... PRIVATE_DEPS ...
#             PRIVATE_HEADERS ...) makes wyrm_<name> with alias wyrm::<name>
# and its include root (the headers of `dir`, default the module's folder).
function(wyrm_module)
  cmake_parse_arguments(M "" "NAME;HEADERS_DIR" "SOURCES;DEPS;PRIVATE_DEPS;PRIVATE_HEADERS" ${ARGN})
  add_library(wyrm_${M_NAME} STATIC ${M_SOURCES})
  add_library(wyrm::${M_NAME} ALIAS wyrm_${M_NAME})
  wyrm_header_root(wyrm_${M_NAME} ${M_NAME} DIR "${M_HEADERS_DIR}" PRIVATE_HEADERS ${M_PRIVATE_HEADERS})
  target_link_libraries(wyrm_${M_NAME} PUBLIC ${M_DEPS} PRIVATE ${M_PRIVATE_DEPS})
  wyrm_warnings(wyrm_${M_NAME})
endfunction()

# wyrm_test(NAME name SOURCES ... DEPS ... [LABELS ...]). A test sees the
# roots of what it links and the tests' own helper headers ("tests/...").
function(wyrm_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_DEPS} wyrm::test_headers GTest::gtest GTest::gmock GTest::gtest_main)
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
