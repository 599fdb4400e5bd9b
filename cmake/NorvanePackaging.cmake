# Installation layout and the Debian package (CPack):
#   bin/norvanenetwork, its own libraries in lib/<multiarch>/norvanenetwork, the desktop entry that
#   handles the deep-link scheme, icons in the hicolor theme, AppStream metadata, the
#   man page and the systemd user service. `cmake --build <build> --target package` makes the .deb.
include(GNUInstallDirs)

# A private folder: outside the linker's search path, so no ldconfig run is needed.
if(CMAKE_LIBRARY_ARCHITECTURE)
    set(NORVANE_PRIVATE_LIBDIR "lib/${CMAKE_LIBRARY_ARCHITECTURE}/norvanenetwork")
else()
    set(NORVANE_PRIVATE_LIBDIR "${CMAKE_INSTALL_LIBDIR}/norvanenetwork")
endif()
set_target_properties(norvanenetwork PROPERTIES INSTALL_RPATH "$ORIGIN/../${NORVANE_PRIVATE_LIBDIR}")
set_target_properties(app norvane_platform PROPERTIES INSTALL_RPATH "$ORIGIN")
install(TARGETS norvanenetwork RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(TARGETS app norvane_platform LIBRARY DESTINATION "${NORVANE_PRIVATE_LIBDIR}")

# The deep-link scheme is the deployment's.
file(STRINGS "${NORVANE_DEPLOYMENT}" scheme_line REGEX "^deepLinkScheme=")
string(REGEX REPLACE "^deepLinkScheme=" "" NORVANE_DEEP_LINK_SCHEME "${scheme_line}")
set(desktop_assets "${PROJECT_SOURCE_DIR}/assets/desktop")
set(EXEC norvanenetwork)
set(SCHEME "${NORVANE_DEEP_LINK_SCHEME}")
configure_file("${desktop_assets}/norvanenetwork.desktop.in"
    "${PROJECT_BINARY_DIR}/package/norvanenetwork.desktop" @ONLY)
configure_file("${desktop_assets}/norvanenetwork.metainfo.xml.in"
    "${PROJECT_BINARY_DIR}/package/norvanenetwork.metainfo.xml" @ONLY)
install(FILES "${PROJECT_BINARY_DIR}/package/norvanenetwork.desktop"
    DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES "${PROJECT_BINARY_DIR}/package/norvanenetwork.metainfo.xml"
    DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo" RENAME network.norvane.norvanenetwork.metainfo.xml)
foreach(size 16 32 48 64 128 256)
    install(FILES "${desktop_assets}/png/norvanenetwork-${size}.png"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps"
        RENAME norvanenetwork.png)
endforeach()
install(FILES "${desktop_assets}/norvanenetwork.svg"
    DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps")

set(man_page "${PROJECT_BINARY_DIR}/package/norvanenetwork.1.gz")
add_custom_command(OUTPUT "${man_page}"
    COMMAND gzip -9n -c "${PROJECT_SOURCE_DIR}/assets/man/norvanenetwork.1" > "${man_page}"
    DEPENDS "${PROJECT_SOURCE_DIR}/assets/man/norvanenetwork.1" VERBATIM)
add_custom_target(norvane_man_page ALL DEPENDS "${man_page}")
install(FILES "${man_page}" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")

# The systemd user service that runs the client without a window (--headless).
install(FILES "${PROJECT_SOURCE_DIR}/deploy/systemd/norvanenetwork.service"
    DESTINATION "lib/systemd/user")

# The installed version, read by the running client to notice that the package was
# upgraded under it: beside the program in the build tree, in share/ when installed. A
# package made with `cpack -D CPACK_PACKAGE_VERSION=…` writes that version.
file(CONFIGURE OUTPUT "${PROJECT_BINARY_DIR}/share/norvanenetwork/version"
    CONTENT "${NORVANE_PRODUCT_VERSION}\n")
install(CODE "
    set(norvane_package_version \"\$ENV{NORVANE_PACKAGE_VERSION}\")
    if(norvane_package_version STREQUAL \"\")
        set(norvane_package_version \"${NORVANE_PRODUCT_VERSION}\")
    endif()
    file(WRITE \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/norvanenetwork/version\"
        \"\${norvane_package_version}\\n\")
")

# The public keyring of the project's apt repository, which norvanenetwork-apt-source
# trusts (scripts/publish-repo signs with its secret half). Given at configure time or
# with `cpack -D CPACK_NORVANE_ARCHIVE_KEYRING=<file>`; a package made without one ships none.
set(NORVANE_ARCHIVE_KEYRING "" CACHE FILEPATH
    "Public OpenPGP keyring (binary) of the apt repository, shipped in /usr/share/keyrings")
install(CODE "
    set(keyring \"\$ENV{NORVANE_ARCHIVE_KEYRING}\")
    if(keyring STREQUAL \"\")
        set(keyring \"${NORVANE_ARCHIVE_KEYRING}\")
    endif()
    if(NOT keyring STREQUAL \"\")
        file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/keyrings\"
            TYPE FILE PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
            RENAME norvanenetwork-archive-keyring.gpg FILES \"\${keyring}\")
    endif()
")

# Debian's documentation files: the copyright and a changelog of this version.
set(package_doc "${CMAKE_INSTALL_DATADIR}/doc/norvanenetwork")
install(FILES "${PROJECT_SOURCE_DIR}/assets/package/copyright" DESTINATION "${package_doc}")
install(CODE "
    string(TIMESTAMP date \"%a, %d %b %Y %H:%M:%S +0000\" UTC)
    file(READ \"${PROJECT_SOURCE_DIR}/assets/package/changelog.in\" text)
    string(REPLACE \"@PACKAGE@\" norvanenetwork text \"\${text}\")
    string(REPLACE \"@VERSION@\" \"\${norvane_package_version}\" text \"\${text}\")
    string(REPLACE \"@DATE@\" \"\${date}\" text \"\${text}\")
    set(doc \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${package_doc}\")
    file(WRITE \"\${doc}/changelog\" \"\${text}\")
    execute_process(COMMAND gzip -9nf \"\${doc}/changelog\" COMMAND_ERROR_IS_FATAL ANY)
")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME norvanenetwork)
set(CPACK_PACKAGE_VENDOR "Norvane Network")
set(CPACK_PACKAGE_VERSION "${NORVANE_PRODUCT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION "The node client of the Norvane data network. It signs in with an
Internet Computer identity, links an X account, runs scraping tasks in hidden
web views, delivers their results and records the rewards on an EVM chain,
with a window, a tray icon, a command line and a headless mode.")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://norvane.network")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CONTACT "Norvane Network <nodes@norvane.network>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS "${PROJECT_BINARY_DIR}/src/app"
    "${PROJECT_BINARY_DIR}/src/platform")
# What dpkg-shlibdeps cannot see: the QML modules, the web engine's helper process and the
# platform plugins are loaded at run time. The file dialogs of Qt Quick (where the desktop
# offers no native one) import Qt.labs.folderlistmodel.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qml6-module-qtqml, qml6-module-qtquick, \
qml6-module-qtquick-controls, qml6-module-qtquick-templates, qml6-module-qtquick-layouts, \
qml6-module-qtquick-window, qml6-module-qtquick-shapes, qml6-module-qtquick-dialogs, \
qml6-module-qt-labs-folderlistmodel, qml6-module-qtqml-workerscript, qml6-module-qtwebengine, qml6-module-qtcore, \
libqt6webenginecore6-bin, qt6-qpa-plugins, libqt6svg6")
# The GTK platform theme gives GNOME's own file dialogs; elsewhere Qt Quick's are used.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gnome-keyring, xdg-utils, qt6-gtk-platformtheme")
# A package for the local network is made only when asked for explicitly.
set(CPACK_NORVANE_DEPLOYMENT "${NORVANE_DEPLOYMENT}")
set(CPACK_NORVANE_SOURCE_DIR "${PROJECT_SOURCE_DIR}")
set(CPACK_NORVANE_ALLOW_LOCAL_NETWORK "${NORVANE_ALLOW_LOCAL_NETWORK}")
set(CPACK_NORVANE_ARCHIVE_KEYRING "${NORVANE_ARCHIVE_KEYRING}")
set(CPACK_PROJECT_CONFIG_FILE "${PROJECT_SOURCE_DIR}/cmake/NorvanePackageGuard.cmake")
include(CPack)
