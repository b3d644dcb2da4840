# The window's own texts in the users' languages: the .ts sources in translations/ are compiled
# by lrelease into <build>/translations/taons_<language>.qm, installed to share/taons/translations,
# where the program looks for them beside its help files and examples.
#
# Debian's qt6-l10n-tools has the two programs but not Qt's LinguistTools CMake package (that is in
# qt6-tools-dev, with Designer and libclang), so they are run here directly.

set(TAONS_LANGUAGES pl ru)
# The folders whose texts are translated; taons-cli's stay English.
set(TAONS_TRANSLATED_FOLDERS app display editor ui)
# No source locations: a line moved elsewhere must not change the .ts files.
set(TAONS_LUPDATE_OPTIONS -locations none -no-obsolete -no-ui-lines -extensions cpp,h,inl)

set(qt_bins "${QT6_INSTALL_PREFIX}/${QT6_INSTALL_BINS}" /usr/lib/qt6/bin)
find_program(TAONS_LRELEASE NAMES lrelease lrelease-qt6 HINTS ${qt_bins} REQUIRED)
find_program(TAONS_LUPDATE NAMES lupdate lupdate-qt6 HINTS ${qt_bins} REQUIRED)

set(TAONS_TS_FILES)
set(TAONS_QM_FILES)
foreach(language ${TAONS_LANGUAGES})
  set(ts ${CMAKE_SOURCE_DIR}/translations/taons_${language}.ts)
  set(qm ${CMAKE_BINARY_DIR}/translations/taons_${language}.qm)
  add_custom_command(OUTPUT ${qm}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/translations
    COMMAND ${TAONS_LRELEASE} -silent -nounfinished -removeidentical ${ts} -qm ${qm}
    DEPENDS ${ts}
    COMMENT "Compiling the translation taons_${language}.qm"
    VERBATIM)
  list(APPEND TAONS_TS_FILES ${ts})
  list(APPEND TAONS_QM_FILES ${qm})
endforeach()
add_custom_target(translations ALL DEPENDS ${TAONS_QM_FILES})
add_dependencies(taons translations)
install(FILES ${TAONS_QM_FILES} DESTINATION share/taons/translations)

# cmake --build --preset default --target update_translations: the .ts files take the texts the
# sources have now; new ones wait there, unfinished, for their translations.
set(TAONS_TRANSLATED_PATHS)
foreach(folder ${TAONS_TRANSLATED_FOLDERS})
  list(APPEND TAONS_TRANSLATED_PATHS ${CMAKE_SOURCE_DIR}/${folder})
endforeach()
add_custom_target(update_translations
  COMMAND ${TAONS_LUPDATE} ${TAONS_LUPDATE_OPTIONS} -I ${CMAKE_SOURCE_DIR} ${TAONS_TRANSLATED_PATHS}
          -ts ${TAONS_TS_FILES}
  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
  COMMENT "Updating the .ts files from the sources"
  VERBATIM)
