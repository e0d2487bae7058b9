# Fuzz targets of the library's readers of outside bytes.
#
# Every target is one harness (a LLVMFuzzerTestOneInput) linked against the
# library area archives. It is built two ways:
#   - SENTROVA_FUZZ=ON (a build folder of its own, configured with clang; see
#     scripts/fuzz.sh): the whole build is compiled once with libFuzzer's
#     coverage, AddressSanitizer and UndefinedBehaviorSanitizer, so the area
#     archives are the one instrumented library every target links, and each
#     target adds only its harness. `sentrova_fuzzers` builds them all.
#   - the build of the library's test programs (sanitized in scripts/test.sh):
#     <name>_replay, the harness with a small main that feeds it every file of
#     its corpus once, registered with CTest as LibFuzzReplay.<name>; it links
#     the area archives the build already made.
# The corpus of a target is <area>/fuzz/corpus/<name>/: seeds and every crash or
# time-out input found (inputs that still fail wait in <area>/fuzz/pending/<name>/,
# which is not replayed).
#
#   sentrova_add_fuzzer(<name> <harness source> [LIBS <targets...>]
#                       [WHOLE <targets...>] [DEPENDS <targets...>]
#                       [DEFINES <compile definitions...>])
# LIBS are linked as usual; WHOLE as whole archives, for harnesses that reach
# what the archives' units register while the program loads (message classes,
# start-up procedures). DEPENDS names targets the harness needs at run time (the
# codec libraries it loads); DEFINES are the harness's compile definitions.
option(SENTROVA_FUZZ "Build the libFuzzer targets, with the whole build instrumented (clang only)" OFF)

if(SENTROVA_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "SENTROVA_FUZZ needs clang (configure with -DCMAKE_CXX_COMPILER=clang++)")
  endif()
  set(sentrova_fuzz_flags -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
      -fno-omit-frame-pointer)
  add_compile_options(${sentrova_fuzz_flags})
  add_link_options(-fsanitize=address,undefined)
  add_custom_target(sentrova_fuzzers)
endif()

# The replay main, compiled once for every harness of the ordinary build.
if(NOT SENTROVA_FUZZ AND DOSSIVA_BUILD_LIBRARY_TESTS)
  add_library(sentrova_fuzz_replay_main STATIC ${PROJECT_SOURCE_DIR}/lib/base/fuzz/UFuzzReplayMain.cpp)
endif()

# The list scripts/fuzz.sh reads: one "<name> <corpus folder>" line per target.
set(SENTROVA_FUZZ_LIST ${CMAKE_BINARY_DIR}/fuzz_targets.txt)
file(WRITE ${SENTROVA_FUZZ_LIST} "")

function(sentrova_add_fuzzer name harness)
  cmake_parse_arguments(PARSE_ARGV 2 fuzz "" "" "LIBS;WHOLE;DEPENDS;DEFINES")
  # Whole archives by hand (CMake refuses an archive linked both whole, for its
  # registrations, and as a dependency of another); the plain entries after them
  # bring the archives' own dependencies.
  set(libs ${fuzz_LIBS})
  if(fuzz_WHOLE)
    list(APPEND libs -Wl,--whole-archive)
    foreach(lib IN LISTS fuzz_WHOLE)
      list(APPEND libs $<TARGET_FILE:${lib}>)
    endforeach()
    list(APPEND libs -Wl,--no-whole-archive ${fuzz_WHOLE})
  endif()
  set(corpus ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/${name})
  if(SENTROVA_FUZZ)
    add_executable(${name} ${harness})
    target_compile_definitions(${name} PRIVATE ${fuzz_DEFINES})
    target_link_libraries(${name} PRIVATE ${libs})
    # -rdynamic: the instrumented codec libraries it loads find the coverage
    # callbacks in the program.
    target_link_options(${name} PRIVATE -fsanitize=fuzzer -rdynamic)
    if(fuzz_DEPENDS)
      add_dependencies(${name} ${fuzz_DEPENDS})
    endif()
    add_dependencies(sentrova_fuzzers ${name})
    file(APPEND ${SENTROVA_FUZZ_LIST} "${name} ${corpus}\n")
  elseif(DOSSIVA_BUILD_LIBRARY_TESTS)
    add_executable(${name}_replay ${harness})
    target_compile_definitions(${name}_replay PRIVATE ${fuzz_DEFINES})
    target_link_libraries(${name}_replay PRIVATE sentrova_fuzz_replay_main ${libs})
    if(fuzz_DEPENDS)
      add_dependencies(${name}_replay ${fuzz_DEPENDS})
    endif()
    add_test(NAME LibFuzzReplay.${name} COMMAND ${name}_replay ${corpus})
    set_tests_properties(LibFuzzReplay.${name} PROPERTIES TIMEOUT 600)
  endif()
endfunction()
