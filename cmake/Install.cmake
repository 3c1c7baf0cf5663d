# Installation layout, desktop integration and the Debian package.
#
# Kelvarin finds its page, its reference folder and its window icons beside its own
# executable (kelvarin, which starts kelvarin-window from the same folder for the
# window), so all of them are installed together in one private folder,
# <prefix>/lib/kelvarin, and <prefix>/bin only holds a relative link to the program.
# The desktop entry, icons, record type and metainfo go to the usual XDG places.
#
# Included at the end of the top-level CMakeLists.txt, once the kelvarin target exists.

include(GNUInstallDirs)

set(KELVARIN_APP_ID "io.ostrowen.Kelvarin")
set(KELVARIN_ICON_SIZES 16 24 32 48 64 128 256)
set(KELVARIN_INSTALL_PKGDIR "lib/kelvarin" CACHE STRING
    "Folder, relative to the install prefix, that holds the executable, html/, Reference Forms/ and icons/")
# KELVARIN_BLANK_PACKET_PDF (the blank examination packet, target kelvarin_blank_packet)
# is set in the top-level CMakeLists.txt.

set(_kelvarin_res "${CMAKE_CURRENT_LIST_DIR}/../res")
get_filename_component(_kelvarin_res "${_kelvarin_res}" ABSOLUTE)
get_filename_component(_kelvarin_top "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)

# --- Window icons beside the built executable -------------------------------------
set(_kelvarin_icon_sources "")
set(_kelvarin_icon_copies "")
foreach(size IN LISTS KELVARIN_ICON_SIZES)
  list(APPEND _kelvarin_icon_sources "${_kelvarin_res}/icons/kelvarin-${size}.png")
  list(APPEND _kelvarin_icon_copies "${CMAKE_BINARY_DIR}/icons/kelvarin-${size}.png")
endforeach()
add_custom_command(
  OUTPUT ${_kelvarin_icon_copies}
  COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_BINARY_DIR}/icons"
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${_kelvarin_icon_sources} "${CMAKE_BINARY_DIR}/icons/"
  DEPENDS ${_kelvarin_icon_sources}
  COMMENT "Copying the window icons beside kelvarin"
  VERBATIM)
add_custom_target(kelvarin_icons ALL DEPENDS ${_kelvarin_icon_copies})
if(TARGET kelvarin)
  add_dependencies(kelvarin kelvarin_icons)
endif()

# --- The program's own folder --------------------------------------------------------
if(TARGET kelvarin)
  install(TARGETS kelvarin kelvarin-window RUNTIME DESTINATION "${KELVARIN_INSTALL_PKGDIR}")
endif()
install(DIRECTORY "${_kelvarin_top}/html/" DESTINATION "${KELVARIN_INSTALL_PKGDIR}/html")
# The rules made into a script for the page (see KELVARIN_RULES_JSON).
install(FILES "${KELVARIN_GENERATED_DIR}/rules-data.js" DESTINATION "${KELVARIN_INSTALL_PKGDIR}/html/js")
if(EXISTS "${_kelvarin_top}/Reference Forms")
  install(DIRECTORY "${_kelvarin_top}/Reference Forms/" DESTINATION "${KELVARIN_INSTALL_PKGDIR}/Reference Forms")
endif()
install(FILES "${KELVARIN_BLANK_PACKET_PDF}" DESTINATION "${KELVARIN_INSTALL_PKGDIR}/Reference Forms" OPTIONAL)
install(FILES ${_kelvarin_icon_sources} DESTINATION "${KELVARIN_INSTALL_PKGDIR}/icons")

# bin/kelvarin is a relative link, so the installed tree can be moved as a whole
# (DESTDIR, cmake --install --prefix, packaging). The program resolves the link
# through /proc/self/exe and finds its files in the real folder.
file(RELATIVE_PATH _kelvarin_link_target
     "/prefix/${CMAKE_INSTALL_BINDIR}" "/prefix/${KELVARIN_INSTALL_PKGDIR}/kelvarin")
set(_kelvarin_link "${CMAKE_BINARY_DIR}/install-links/kelvarin")
file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/install-links")
file(REMOVE "${_kelvarin_link}")
file(CREATE_LINK "${_kelvarin_link_target}" "${_kelvarin_link}" SYMBOLIC)
install(FILES "${_kelvarin_link}" DESTINATION "${CMAKE_INSTALL_BINDIR}")

# --- Desktop integration ----------------------------------------------------------------
# The desktop entry is named after the application id so that desktops match the
# running window (its application id) to the launcher.
install(FILES "${_kelvarin_res}/kelvarin.desktop"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/applications" RENAME "${KELVARIN_APP_ID}.desktop")
install(FILES "${_kelvarin_res}/${KELVARIN_APP_ID}.metainfo.xml"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")
install(FILES "${_kelvarin_res}/kelvarin-mime.xml"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/mime/packages" RENAME "kelvarin.xml")
foreach(size IN LISTS KELVARIN_ICON_SIZES)
  install(FILES "${_kelvarin_res}/icons/kelvarin-${size}.png"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps" RENAME "kelvarin.png")
endforeach()
install(FILES "${_kelvarin_res}/icons/kelvarin.svg"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps")
install(FILES "${_kelvarin_top}/LICENSE"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/kelvarin" RENAME "copyright")

# --- Debian package ------------------------------------------------------------------------
# cpack --config <build>/CPackConfig.cmake  ->  kelvarin_<version>_<arch>.deb
find_program(KELVARIN_DPKG dpkg)
set(KELVARIN_DEB_ARCH "amd64")
if(KELVARIN_DPKG)
  execute_process(COMMAND "${KELVARIN_DPKG}" --print-architecture
                  OUTPUT_VARIABLE _kelvarin_arch OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE _kelvarin_arch_result ERROR_QUIET)
  if(_kelvarin_arch_result EQUAL 0 AND _kelvarin_arch)
    set(KELVARIN_DEB_ARCH "${_kelvarin_arch}")
  endif()
endif()

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "kelvarin")
set(CPACK_PACKAGE_VENDOR "Ostrowen")
set(CPACK_PACKAGE_VERSION "${KELVARIN_VERSION_TEXT}")
set(CPACK_PACKAGE_CONTACT "Ostrowen <support@ostrowen.example>")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://www.ostrowen.example")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "DOT commercial driver medical examinations")
set(CPACK_PACKAGE_DESCRIPTION
"Kelvarin is for certified medical examiners who carry out the US DOT (FMCSA)
medical examination of commercial motor vehicle drivers. The whole examination
of one driver is filled in on one form page, checked for completeness, saved as
a driver record file (*.kelvarin) and printed as an examination packet.
Reference pages on the physical qualification standards, certification
intervals and the official forms are installed with it.")
set(CPACK_RESOURCE_FILE_LICENSE "${_kelvarin_top}/LICENSE")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME "kelvarin_${KELVARIN_VERSION_TEXT}_${KELVARIN_DEB_ARCH}.deb")
set(CPACK_DEBIAN_PACKAGE_VERSION "${KELVARIN_VERSION_TEXT}")
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE "${KELVARIN_DEB_ARCH}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Ostrowen <support@ostrowen.example>")
set(CPACK_DEBIAN_PACKAGE_SECTION "science")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
# Library dependencies come from the linked executable (dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "hicolor-icon-theme, shared-mime-info, desktop-file-utils")

set(KELVARIN_DEB_DATADIR "${CPACK_PACKAGING_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}")
configure_file("${CMAKE_CURRENT_LIST_DIR}/debian/postinst.in" "${CMAKE_BINARY_DIR}/debian/postinst" @ONLY)
configure_file("${CMAKE_CURRENT_LIST_DIR}/debian/postrm.in" "${CMAKE_BINARY_DIR}/debian/postrm" @ONLY)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "${CMAKE_BINARY_DIR}/debian/postinst;${CMAKE_BINARY_DIR}/debian/postrm")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)

set(CPACK_SOURCE_GENERATOR "TGZ")
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build/" "/out/")
include(CPack)
