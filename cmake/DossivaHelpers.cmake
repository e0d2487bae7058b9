# dossiva_add_test(<name> SOURCES <files...> LIBS <targets...> [RESOURCE_LOCK <lock>] [LABELS <labels>])
# Builds one GoogleTest executable and registers each of its tests with CTest.
# RESOURCE_LOCK serialises tests that share a fixed resource (the fixed database
# name, port 4433, ...); tests that can use their own database names need none.
function(dossiva_add_test name)
  if(NOT DOSSIVA_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "RESOURCE_LOCK" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  set(props TIMEOUT 600)
  if(T_RESOURCE_LOCK)
    list(APPEND props RESOURCE_LOCK ${T_RESOURCE_LOCK})
  endif()
  if(T_LABELS)
    list(APPEND props LABELS "${T_LABELS}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${props})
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
