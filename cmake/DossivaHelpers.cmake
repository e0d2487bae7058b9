# dossiva_add_test(<name> SOURCES <files...> LIBS <targets...> [RESOURCE_LOCK <locks...>] [LABELS <labels>]
#                  [DATABASE] [THREADS])
# Builds one GoogleTest executable and registers each of its tests with CTest.
# The test programs of base/, platform/ and lib/ are the library's, except those
# marked DATABASE; DOSSIVA_TEST_PROGRAMS chooses which of the two sets are built.
# THREADS marks a program that also runs under ThreadSanitizer: the build folder
# configured with DOSSIVA_TEST_PROGRAMS=threads builds only those (the target
# dossiva_thread_tests) and registers only their tests.
# RESOURCE_LOCK serialises tests that share a fixed resource (the fixed database
# name, port 4433, ...); tests that can use their own database names need none.
if(DOSSIVA_BUILD_TESTS AND DOSSIVA_TEST_PROGRAMS STREQUAL "threads")
  add_custom_target(dossiva_thread_tests ALL)
elseif(DOSSIVA_BUILD_TESTS)
  add_custom_target(dossiva_thread_tests)
endif()
function(dossiva_add_test name)
  if(NOT DOSSIVA_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "DATABASE;THREADS" "" "SOURCES;LIBS;LABELS;RESOURCE_LOCK" ${ARGN})
  file(RELATIVE_PATH area ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  if(DOSSIVA_TEST_PROGRAMS STREQUAL "threads")
    if(NOT T_THREADS)
      return()
    endif()
  elseif(area MATCHES "^(base|platform|lib)(/|$)" AND NOT T_DATABASE)
    if(NOT DOSSIVA_BUILD_LIBRARY_TESTS)
      return()
    endif()
  elseif(DOSSIVA_TEST_PROGRAMS STREQUAL "library")
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  if(T_THREADS)
    add_dependencies(dossiva_thread_tests ${name})
  endif()
  set(props TIMEOUT 600)
  list(LENGTH T_RESOURCE_LOCK lock_count)
  if(lock_count EQUAL 1)
    list(APPEND props RESOURCE_LOCK ${T_RESOURCE_LOCK})
  endif()
  if(T_LABELS)
    list(APPEND props LABELS "${T_LABELS}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${props})
  if(lock_count GREATER 1)
    # A list does not survive the discovery's property passing: set it once the
    # discovered tests are known to CTest.
    set(locks_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_locks.cmake)
    file(WRITE ${locks_file}
      "if(${name}_TESTS)\n"
      "  set_tests_properties(\${${name}_TESTS} PROPERTIES RESOURCE_LOCK \"${T_RESOURCE_LOCK}\")\n"
      "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${locks_file})
  endif()
endfunction()

# dossiva_embed(<target> <symbol> <file>): compiles <file> into <target> as a byte
# array reachable through `std::string_view <symbol>()` declared in "<symbol>.h".
function(dossiva_embed target symbol file)
  set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/embedded)
  set(out_c ${out_dir}/${symbol}.cpp)
  set(out_h ${out_dir}/${symbol}.h)
  add_custom_command(
    OUTPUT ${out_c} ${out_h}
    COMMAND ${CMAKE_COMMAND} -DIN=${file} -DOUT_C=${out_c} -DOUT_H=${out_h} -DSYMBOL=${symbol}
            -P ${PROJECT_SOURCE_DIR}/cmake/Embed.cmake
    DEPENDS ${file} ${PROJECT_SOURCE_DIR}/cmake/Embed.cmake
    COMMENT "Embedding ${file}")
  target_sources(${target} PRIVATE ${out_c} ${out_h})
  target_include_directories(${target} PUBLIC ${out_dir})
endfunction()
