# clang-format over every C++ file of the project: `format` rewrites them, `check-format` fails
# on any difference.
find_program(ZELVARO_CLANG_FORMAT NAMES clang-format-14 clang-format)
if(ZELVARO_CLANG_FORMAT)
  file(GLOB_RECURSE ZELVARO_FORMATTED_FILES CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/src/*.cpp ${CMAKE_SOURCE_DIR}/src/*.h
    ${CMAKE_SOURCE_DIR}/tests/*.cpp ${CMAKE_SOURCE_DIR}/tests/*.h
    ${CMAKE_SOURCE_DIR}/bench/*.cpp)
  add_custom_target(format
    COMMAND ${ZELVARO_CLANG_FORMAT} -i ${ZELVARO_FORMATTED_FILES}
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
    COMMENT "Formatting the sources with clang-format")
  add_custom_target(check-format
    COMMAND ${ZELVARO_CLANG_FORMAT} --dry-run --Werror ${ZELVARO_FORMATTED_FILES}
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
    COMMENT "Checking the sources against clang-format")
endif()
