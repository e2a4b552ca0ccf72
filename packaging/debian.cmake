# The manual page and the Debian package's documents, installed under
# GNUInstallDirs paths, and the Debian package itself: `cpack -G DEB` in the
# build directory. scripts/check-package.sh builds and checks the package.

# Debian wants manual pages and changelogs compressed with gzip -9n; -n
# keeps the file name and time stamp out, so the package is reproducible.
find_program(QUILLEX_GZIP gzip)
set(QUILLEX_DOC_DIR ${PROJECT_BINARY_DIR}/doc)
set(QUILLEX_DOC_OUTPUTS)

function(quillex_install_gzipped source destination)
  get_filename_component(name ${source} NAME)
  if(NOT QUILLEX_GZIP)
    install(FILES ${source} DESTINATION ${destination})
    return()
  endif()
  set(copy ${QUILLEX_DOC_DIR}/${name})
  add_custom_command(OUTPUT ${copy}.gz
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${QUILLEX_DOC_DIR}
                     COMMAND ${CMAKE_COMMAND} -E copy ${source} ${copy}
                     COMMAND ${QUILLEX_GZIP} -9nf ${copy}
                     DEPENDS ${source} VERBATIM)
  set(QUILLEX_DOC_OUTPUTS ${QUILLEX_DOC_OUTPUTS} ${copy}.gz PARENT_SCOPE)
  install(FILES ${copy}.gz DESTINATION ${destination})
endfunction()

quillex_install_gzipped(${PROJECT_SOURCE_DIR}/man/quillex.1 ${CMAKE_INSTALL_MANDIR}/man1)
quillex_install_gzipped(${PROJECT_SOURCE_DIR}/packaging/changelog ${CMAKE_INSTALL_DOCDIR})
if(QUILLEX_DOC_OUTPUTS)
  add_custom_target(quillex_docs ALL DEPENDS ${QUILLEX_DOC_OUTPUTS})
  # The install takes these files, so a build of the program alone
  # (`--target quillex`, as scripts/example.sh does) must make them too.
  add_dependencies(quillex quillex_docs)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The manual page's example converts the library as it is installed, so
# that trying it needs no llvm-dlltool; the .def file is there to make it
# anew. The library holds COFF import objects, data for any architecture.
install(FILES ${PROJECT_SOURCE_DIR}/examples/widgets.lib ${PROJECT_SOURCE_DIR}/examples/widgets.def
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
# lintian takes that library for an object archive of this system; the
# overrides say why it is not one. They matter only in the package, so a
# plain `cmake --install` leaves them out.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME quillex
        COMPONENT deb EXCLUDE_FROM_ALL)

# strip keeps .comment, the compiler's version note, which is of no use in
# an installed program (lintian: binary-has-unneeded-section). A stripping
# install, `cmake --install --strip` or the package's, drops it too.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    set(program \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/quillex\")
    execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment \"\${program}\"
                    RESULT_VARIABLE status)
    if(status)
      message(FATAL_ERROR \"could not remove .comment from \${program}\")
    endif()
  endif()")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillex)
set(CPACK_PACKAGE_VENDOR "quillex developers")
set(CPACK_PACKAGE_CONTACT "quillex developers <quillex@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "write import-definition files from import libraries")
set(CPACK_PACKAGE_DESCRIPTION
    "quillex reads an import library (an ar archive), collects for every DLL
the symbols it imports by ordinal, and writes one .idt import-definition
file per DLL. It reads COFF short import objects, COFF long-format import
objects as GNU dlltool and EPOC toolchains make them, and ELF import stubs;
ELF members are validated and reported on. AIX archives are listed.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
# One package: everything a plain install makes, and the overrides.
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};quillex;ALL;/" "${PROJECT_BINARY_DIR};quillex;deb;/")
include(CPack)
