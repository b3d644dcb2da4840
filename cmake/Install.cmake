# Installation to any prefix and the Debian package.
#
# The layout is fixed, not taken from GNUInstallDirs: the programs find their help files and
# examples at <exe dir>/../share/taons/, so bin/ and share/ must stay side by side.

include(${CMAKE_CURRENT_LIST_DIR}/Examples.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/Metainfo.cmake)

set(TAONS_SHARE share/taons)

install(TARGETS taons-cli RUNTIME DESTINATION bin)
set(TAONS_PROGRAMS bin/taons-cli)
install(FILES ${TAONS_EXAMPLE_FILES} DESTINATION ${TAONS_SHARE}/examples)

if(TAONS_BUILD_GUI)
  install(TARGETS taons RUNTIME DESTINATION bin)
  list(APPEND TAONS_PROGRAMS bin/taons)
  install(FILES help/Hlpen20n.hlp help/Hlpru20n.hlp help/Hlppl20n.hlp
          DESTINATION ${TAONS_SHARE}/help)
  install(FILES data/taons.desktop DESTINATION share/applications)
  foreach(size 16 22 24 32 48 64 128 256)
    install(FILES data/icons/hicolor/${size}x${size}/apps/taons.png
            DESTINATION share/icons/hicolor/${size}x${size}/apps)
  endforeach()
  install(FILES app/icons/taons.svg DESTINATION share/icons/hicolor/scalable/apps)

  # The configuration files' type: its glob and names, and the program's icon as its icon.
  set(TAONS_MIME_TYPE application/x-taons-configuration)
  string(REPLACE "/" "-" mime_icon ${TAONS_MIME_TYPE})
  install(FILES data/taons-mime.xml DESTINATION share/mime/packages RENAME taons.xml)
  foreach(size 16 22 24 32 48 64 128 256)
    install(FILES data/icons/hicolor/${size}x${size}/apps/taons.png
            DESTINATION share/icons/hicolor/${size}x${size}/mimetypes RENAME ${mime_icon}.png)
  endforeach()
  install(FILES app/icons/taons.svg DESTINATION share/icons/hicolor/scalable/mimetypes
          RENAME ${mime_icon}.svg)

  # AppStream screenshots must be web addresses; there is no home page, so they are listed
  # only when a build names where the docs/ pictures are published.
  # The address is taken for this configure only and not kept in the cache, so a later package
  # built in the same folder does not list pictures of a build it knows nothing of.
  set(screenshot_url "${TAONS_SCREENSHOT_URL}")
  unset(TAONS_SCREENSHOT_URL CACHE)
  set(TAONS_METAINFO ${CMAKE_BINARY_DIR}/data/org.example.taons.metainfo.xml)
  taons_metainfo(${TAONS_METAINFO} "${screenshot_url}")
  install(FILES ${TAONS_METAINFO} DESTINATION share/metainfo)
endif()

# A stripped install (the package's) also drops the compiler's .comment notes, as dh_strip does.
foreach(program ${TAONS_PROGRAMS})
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment --remove-section=.note
                              \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${program}\"
                      COMMAND_ERROR_IS_FATAL ANY)
    endif()")
endforeach()

# Man pages and the changelog, compressed as Debian keeps them; -n leaves out the time so the
# bytes repeat.
find_program(TAONS_GZIP gzip REQUIRED)
set(man_pages taons-cli.1)
if(TAONS_BUILD_GUI)
  list(APPEND man_pages taons.1)
endif()
set(man_outputs)
foreach(page ${man_pages})
  set(output ${CMAKE_BINARY_DIR}/man/${page}.gz)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND ${TAONS_GZIP} -n -9 -c ${CMAKE_SOURCE_DIR}/data/man/${page} > ${output}
    DEPENDS ${CMAKE_SOURCE_DIR}/data/man/${page}
    COMMENT "Compressing man page ${page}"
    VERBATIM)
  list(APPEND man_outputs ${output})
endforeach()
# The changelog, the README and the pages it links, compressed as Debian keeps documents, in
# the tree's own layout, so their links to one another and to the pictures stay relative.
file(GLOB doc_pages CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/docs/*.md)
set(docs)
set(doc_pages_gz)
foreach(doc data/changelog README.md CONTRIBUTING.md ARCHITECTURE.md ${doc_pages})
  if(doc STREQUAL "data/changelog")
    set(name changelog)
  else()
    set(name ${doc})
  endif()
  set(output ${CMAKE_BINARY_DIR}/doc/${name}.gz)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/doc/docs
    COMMAND ${TAONS_GZIP} -n -9 -c ${CMAKE_SOURCE_DIR}/${doc} > ${output}
    DEPENDS ${CMAKE_SOURCE_DIR}/${doc}
    VERBATIM)
  if(doc MATCHES "^docs/")
    list(APPEND doc_pages_gz ${output})
  else()
    list(APPEND docs ${output})
  endif()
endforeach()
add_custom_target(man_pages ALL DEPENDS ${man_outputs} ${docs} ${doc_pages_gz})
install(FILES ${man_outputs} DESTINATION share/man/man1)
# The licence's text is Debian's own /usr/share/common-licenses/GPL-3, which copyright names.
install(FILES ${docs} data/copyright DESTINATION share/doc/taons)
# The Slurm job array docs/cluster.md shows.
install(FILES data/taons-array.sbatch DESTINATION share/doc/taons/examples)
# Completion of taons-cli's commands, options and files; bash-completion loads it on demand.
install(FILES data/taons-cli.bash-completion DESTINATION share/bash-completion/completions
        RENAME taons-cli)
# The lintian remarks docs/packaging.md explains.
install(FILES data/lintian-overrides DESTINATION share/lintian/overrides RENAME taons)
# The pages and the pictures they show, where their links look for them.
file(GLOB doc_pictures CONFIGURE_DEPENDS
     ${CMAKE_SOURCE_DIR}/docs/*.png ${CMAKE_SOURCE_DIR}/docs/*.svg)
install(FILES ${doc_pages_gz} ${doc_pictures} DESTINATION share/doc/taons/docs)

# cpack -G DEB in the build folder makes taons_<version>_<arch>.deb.
set(TAONS_PACKAGE_MAINTAINER "Taons developers <taons-developers@example.org>"
    CACHE STRING "Maintainer field of the Debian package")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME taons)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Taons developers")
set(CPACK_PACKAGE_CONTACT ${TAONS_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "simulator of point bodies under a pairwise law in 3-D")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "Taons are point bodies that move in three dimensions under a pairwise\n"
  "interaction law. The program runs a configuration of up to twenty of them\n"
  "step by step and shows them in a rotatable, zoomable view beside a listing\n"
  "of their values; configurations are edited in a dialog and kept in small\n"
  "binary files with a comment file beside each.\n"
  "\n"
  "The package also holds taons-cli, a runner without a window that runs many\n"
  "files on every core and exports a run as a CSV trajectory, an SVG picture\n"
  "of the paths, a movie or a run archive that can be resumed; the Python\n"
  "module taons; and a set of example configurations with comments on what\n"
  "to watch for.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${TAONS_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Dependencies from the libraries the programs link (Qt 6, the C and C++ run-time).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
# Qt's own texts (standard buttons, file dialogs) in the user's language; ffmpeg makes the
# movies (View > Record Movie, taons-cli movie), run as a separate program found on PATH.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, ffmpeg")
# The Python module's own (python/CMakeLists.txt): it runs on Debian's python3 of its build;
# h5py reads the run archives beside it, also while a run writes one.
if(TAONS_BUILD_PYTHON)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "${TAONS_PYTHON_DEPENDS}")
  set(CPACK_DEBIAN_PACKAGE_SUGGESTS "${TAONS_PYTHON_SUGGESTS}, python3-h5py")
  # Maintainer scripts as dh_python3 makes them: py3compile at the install, py3clean before the
  # removal, so remove and purge leave nothing in dist-packages.
  set(TAONS_DEB_PACKAGE ${CPACK_PACKAGE_NAME})
  set(maintainer_scripts)
  foreach(script postinst prerm)
    set(output ${CMAKE_BINARY_DIR}/maintainer-scripts/${script})
    configure_file(${CMAKE_SOURCE_DIR}/data/${script}.in ${output} @ONLY
                   FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                    WORLD_READ WORLD_EXECUTE)
    list(APPEND maintainer_scripts ${output})
  endforeach()
  set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${maintainer_scripts})
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
endif()
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)
