# What `cmake --install` puts where, and the packages CPack makes of it.
#
# POSIX (Linux): the executable and its NoltInfo.cfg live in a program folder
# of their own, PREFIX/lib/noltintv/, because the tool looks for both beside
# the running executable (links resolved). PREFIX/bin/noltintv is a relative
# link to it. The program folder also holds an empty folder named
# NoltINTV.db: the tool can neither read nor replace a folder in the
# database's place, so every run, root's too, keeps its collection database
# in the collection's own start folder and never in the shared program
# folder. NOLT_CONFIG_DIR (for the Debian package: /etc/noltintv) moves the
# real NoltInfo.cfg out of the program folder and leaves a link in its place.
#
# Windows: a portable zip of NoltINTV.exe, NoltInfo.cfg, README.txt (the
# Windows part of the guide and the manual) and LICENSE.txt, the text files with CR LF line ends,
# and the same empty NoltINTV.db folder as on POSIX, so that each collection
# keeps its own database in its folder instead of all sharing the one beside
# NoltINTV.exe.

set(NOLT_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR})

set(CPACK_PACKAGE_NAME noltintv)
set(CPACK_PACKAGE_VENDOR "The NoltINTV developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "keeps a collection of Intellivision cartridge images in order")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_HOMEPAGE_URL "https://noltintv.org/")
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_GENERATOR "")
# Reproducible packages: with SOURCE_DATE_EPOCH set (scripts/build_packages.sh
# takes it from the last commit) every staged file gets that time and a mode
# of its own, whatever the builder's umask; the .deb's own members take the
# same time from CPack.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
    WORLD_EXECUTE)
set(CPACK_PRE_BUILD_SCRIPTS ${NOLT_PACKAGING_DIR}/reproducible_staging.cmake)

if(WIN32)
  # Text files as a Windows user opens them: CR LF line ends. README.txt is
  # the Windows part of the guide followed by the user's manual, so that the
  # manual has one copy only.
  set(nolt_windows_files
      packaging/NoltInfo.cfg:NoltInfo.cfg
      packaging/user-guide-windows.txt+docs/manual.md:README.txt
      LICENSE:LICENSE.txt)
  foreach(pair IN LISTS nolt_windows_files)
    string(REPLACE ":" ";" pair "${pair}")
    list(GET pair 0 sources)
    list(GET pair 1 to)
    string(REPLACE "+" ";" sources "${sources}")
    set(text "")
    foreach(from IN LISTS sources)
      file(READ ${PROJECT_SOURCE_DIR}/${from} part)
      string(APPEND text "${part}")
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
                   ${PROJECT_SOURCE_DIR}/${from})
    endforeach()
    string(REPLACE "\r\n" "\n" text "${text}")
    string(REPLACE "\n" "\r\n" text "${text}")
    file(WRITE ${PROJECT_BINARY_DIR}/windows/${to} "${text}")
    install(FILES ${PROJECT_BINARY_DIR}/windows/${to} DESTINATION .)
  endforeach()
  install(TARGETS noltintv RUNTIME DESTINATION .)
  install(DIRECTORY DESTINATION NoltINTV.db)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME NoltINTV-${PROJECT_VERSION}-win64)
  include(CPack)
  return()
endif()

include(GNUInstallDirs)
find_program(NOLT_GZIP gzip REQUIRED)

# Builds PROJECT_BINARY_DIR/NAME, `source` compressed at the highest level
# and without a time stamp, so that the packages come out the same each time.
function(nolt_gzip_file source name)
  add_custom_command(
    OUTPUT ${PROJECT_BINARY_DIR}/${name}
    COMMAND ${NOLT_GZIP} -9 -n -c ${source} > ${PROJECT_BINARY_DIR}/${name}
    DEPENDS ${source}
    VERBATIM)
  string(MAKE_C_IDENTIFIER ${name} target)
  add_custom_target(nolt_${target} ALL DEPENDS ${PROJECT_BINARY_DIR}/${name})
endfunction()

option(NOLT_DEBIAN "Lay the install out as the Debian package has it \
(NoltInfo.cfg in /etc/noltintv, Debian copyright and changelog)" OFF)
if(NOLT_DEBIAN)
  set(nolt_config_default /etc/noltintv)
else()
  set(nolt_config_default "")
endif()
set(NOLT_CONFIG_DIR "${nolt_config_default}" CACHE PATH
    "Absolute folder for the real NoltInfo.cfg, linked from the program \
folder; empty: in the program folder")
set(NOLT_PACKAGE_MAINTAINER "The NoltINTV developers <maintainers@noltintv.org>"
    CACHE STRING "Maintainer field of the Debian package")

# Fixed names, not GNUInstallDirs' libdir: on Debian that is a multiarch
# folder, and the tool's program folder is no library folder.
set(nolt_program_dir lib/noltintv)
set(nolt_doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/noltintv)

install(TARGETS noltintv RUNTIME DESTINATION ${nolt_program_dir})
install(DIRECTORY DESTINATION ${nolt_program_dir}/NoltINTV.db)
# The user's guide is the manual; the README and the developer's guide stay
# with the sources.
install(FILES ${PROJECT_SOURCE_DIR}/docs/manual.md DESTINATION ${nolt_doc_dir}
        RENAME user-guide.md)
if(NOLT_DEBIAN)
  # Debian keeps the licence in copyright and a changelog.gz of its own
  # form; CHANGELOG.md tells the history.
  configure_file(${NOLT_PACKAGING_DIR}/changelog.Debian.in
                 ${PROJECT_BINARY_DIR}/debian/changelog @ONLY)
  nolt_gzip_file(${PROJECT_BINARY_DIR}/debian/changelog changelog.gz)
  install(FILES ${NOLT_PACKAGING_DIR}/copyright ${PROJECT_SOURCE_DIR}/CHANGELOG.md
                ${PROJECT_BINARY_DIR}/changelog.gz
          DESTINATION ${nolt_doc_dir})
else()
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/CHANGELOG.md
          DESTINATION ${nolt_doc_dir})
endif()
install(FILES ${NOLT_PACKAGING_DIR}/noltintv.bash-completion
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions
        RENAME noltintv)

# The man page with the project's version, compressed as Debian wants it.
configure_file(${NOLT_PACKAGING_DIR}/noltintv.1 ${PROJECT_BINARY_DIR}/noltintv.1
               @ONLY)
nolt_gzip_file(${PROJECT_BINARY_DIR}/noltintv.1 noltintv.1.gz)
install(FILES ${PROJECT_BINARY_DIR}/noltintv.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# NoltInfo.cfg is the user's to edit: an install over an earlier one keeps
# the file that is there. The links are made at install time so that they
# follow the prefix given to `cmake --install --prefix`.
if(NOLT_CONFIG_DIR AND NOT IS_ABSOLUTE "${NOLT_CONFIG_DIR}")
  message(FATAL_ERROR "NOLT_CONFIG_DIR must be an absolute folder")
endif()
set(nolt_links bin/noltintv:../${nolt_program_dir}/noltintv)
if(NOLT_CONFIG_DIR)
  list(APPEND nolt_links
       ${nolt_program_dir}/NoltInfo.cfg:${NOLT_CONFIG_DIR}/NoltInfo.cfg)
endif()
install(CODE "
  set(nolt_root \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
  # file(INSTALL) puts DESTDIR in front of the folder itself.
  set(nolt_config_dir \"${NOLT_CONFIG_DIR}\")
  if(NOT nolt_config_dir)
    set(nolt_config_dir \"\${CMAKE_INSTALL_PREFIX}/${nolt_program_dir}\")
  endif()
  if(EXISTS \"\$ENV{DESTDIR}\${nolt_config_dir}/NoltInfo.cfg\")
    message(STATUS \"Keeping: \$ENV{DESTDIR}\${nolt_config_dir}/NoltInfo.cfg\")
  else()
    file(INSTALL \"${NOLT_PACKAGING_DIR}/NoltInfo.cfg\"
         DESTINATION \"\${nolt_config_dir}\" PERMISSIONS OWNER_READ OWNER_WRITE
         GROUP_READ WORLD_READ)
  endif()
  set(nolt_links \"${nolt_links}\")
  foreach(nolt_link IN LISTS nolt_links)
    string(REPLACE \":\" \";\" nolt_link \"\${nolt_link}\")
    list(GET nolt_link 0 nolt_name)
    list(GET nolt_link 1 nolt_target)
    get_filename_component(nolt_name \"\${nolt_root}/\${nolt_name}\" ABSOLUTE)
    get_filename_component(nolt_folder \"\${nolt_name}\" DIRECTORY)
    file(MAKE_DIRECTORY \"\${nolt_folder}\")
    # A NoltInfo.cfg of an earlier install is the user's: it stays.
    if(nolt_name MATCHES \"/NoltInfo.cfg\$\" AND EXISTS \"\${nolt_name}\"
       AND NOT IS_SYMLINK \"\${nolt_name}\")
      message(STATUS \"Keeping: \${nolt_name}\")
      continue()
    endif()
    message(STATUS \"Installing: \${nolt_name} -> \${nolt_target}\")
    file(REMOVE \"\${nolt_name}\")
    file(CREATE_LINK \"\${nolt_target}\" \"\${nolt_name}\" SYMBOLIC)
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${nolt_name}\")
  endforeach()
")

if(NOLT_BUILD_TESTS AND NOT NOLT_CONFIG_DIR)
  # Installs into a scratch prefix and runs the installed tool there.
  add_test(NAME InstallLayout
           COMMAND bash ${NOLT_PACKAGING_DIR}/install_layout_test.sh
                   ${PROJECT_BINARY_DIR} ${CMAKE_COMMAND})
endif()

# The packages: a .deb and a .tar.gz of the install tree.
set(CPACK_GENERATOR DEB TGZ)
set(CPACK_PACKAGE_FILE_NAME
    noltintv-${PROJECT_VERSION}-${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${NOLT_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${CPACK_PACKAGE_HOMEPAGE_URL}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The summary above is the first line of the description.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "NoltINTV is a console tool for collectors of Mattel Intellivision cartridge
images. Started inside the folder that holds the images, it identifies
every .bin and .int file and every ZIP archive by its CRC-32 against a
table of 174 known images, then renames or moves them under their canonical
names (optionally into group folders), lists what the collection has and
lacks, writes scan listings, audits its configuration, or exports the
table for the MESS emulator.")
# The files the package installs below /etc are configuration files that
# dpkg keeps across upgrades and removals.
if(NOLT_CONFIG_DIR MATCHES "^/etc/")
  file(WRITE ${PROJECT_BINARY_DIR}/debian/conffiles
       "${NOLT_CONFIG_DIR}/NoltInfo.cfg\n")
  set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/debian/conffiles)
endif()
if(NOLT_CONFIG_DIR)
  # A folder outside the prefix: CPack must stage through DESTDIR.
  set(CPACK_SET_DESTDIR ON)
endif()
include(CPack)
