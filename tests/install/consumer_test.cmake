# Installs the build into a new prefix, builds the consumer program against that install through
# find_package(daxo) and through pkg-config, and runs both builds on a colour picture: each must
# write its gray version.
#   cmake -DBUILD_DIR=... -DCONSUMER=... -DWORK=... -DPICTURE=... -DCC=... [-DFLAGS=...]
#         [-DLINK_FLAGS=...] -P consumer_test.cmake
file(REMOVE_RECURSE ${WORK})
set(prefix ${WORK}/prefix)

function(run)
  execute_process(COMMAND ${ARGV} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "failed (${status}): ${ARGV}\n${out}\n${err}")
  endif()
endfunction()

function(check_gray program)
  set(output ${WORK}/${program}.pgm)
  run(${WORK}/${program} ${PICTURE} ${output})
  file(READ ${output} head LIMIT 16)
  string(SUBSTRING "${head}" 0 2 head)
  if(NOT head STREQUAL "P5")
    message(FATAL_ERROR "${program} wrote no PGM file: '${head}'")
  endif()
endfunction()

run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
foreach(internal formats/setup.h formats/format_module.h core/limits.h transforms/transforms.h)
  if(EXISTS ${prefix}/include/daxo/${internal})
    message(FATAL_ERROR "internal header installed: ${internal}")
  endif()
endforeach()

# Through the CMake package.
run(${CMAKE_COMMAND} -S ${CONSUMER} -B ${WORK}/cmake-build -DCMAKE_PREFIX_PATH=${prefix}
    -DCMAKE_C_COMPILER=${CC} -DCMAKE_BUILD_TYPE=Release "-DCMAKE_C_FLAGS=${FLAGS}"
    "-DCMAKE_EXE_LINKER_FLAGS=${LINK_FLAGS}")
run(${CMAKE_COMMAND} --build ${WORK}/cmake-build)
file(COPY ${WORK}/cmake-build/gray DESTINATION ${WORK})
file(RENAME ${WORK}/gray ${WORK}/gray-cmake)
check_gray(gray-cmake)

# Through pkg-config.
find_program(PKG_CONFIG pkg-config REQUIRED)
set(ENV{PKG_CONFIG_PATH} ${prefix}/lib/pkgconfig)
execute_process(COMMAND ${PKG_CONFIG} --cflags --libs daxo OUTPUT_VARIABLE flags RESULT_VARIABLE status
                OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "pkg-config does not know daxo")
endif()
separate_arguments(flags UNIX_COMMAND "${FLAGS} ${flags} ${LINK_FLAGS}")
run(${CC} -std=c11 -Wall -Wextra -Werror ${CONSUMER}/gray.c -o ${WORK}/gray-pkgconfig ${flags})
check_gray(gray-pkgconfig)
