# Icons, images and the two font families of the screens, embedded in the app library.
# Included by src/app/CMakeLists.txt after the app target exists.

file(GLOB norvane_icons CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/assets/icons/*.svg")
file(GLOB norvane_images CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/assets/images/*.png")
qt_add_resources(app norvane_artwork
    PREFIX "/"
    BASE "${PROJECT_SOURCE_DIR}"
    FILES ${norvane_icons} ${norvane_images})

# The faces come from the npm @fontsource packages of assets/fonts (lockfile committed).
set(norvane_fonts_dir "${PROJECT_SOURCE_DIR}/assets/fonts")
set(norvane_fontsource "${norvane_fonts_dir}/node_modules/@fontsource")
if(NOT EXISTS "${norvane_fontsource}/urbanist/package.json"
   OR NOT EXISTS "${norvane_fontsource}/spartan/package.json")
    find_program(NPM_PROGRAM npm REQUIRED)
    message(STATUS "Installing the font packages (npm ci in assets/fonts)")
    execute_process(
        COMMAND "${NPM_PROGRAM}" ci --no-audit --no-fund --loglevel=error
        WORKING_DIRECTORY "${norvane_fonts_dir}"
        RESULT_VARIABLE npm_result)
    if(NOT npm_result EQUAL 0)
        message(FATAL_ERROR "npm ci in ${norvane_fonts_dir} failed; run scripts/bootstrap")
    endif()
endif()

set(norvane_font_faces
    "spartan/files/spartan-all-500-normal.woff=spartan-500.woff"
    "spartan/files/spartan-all-600-normal.woff=spartan-600.woff"
    "urbanist/files/urbanist-latin-400-normal.woff=urbanist-400.woff"
    "urbanist/files/urbanist-latin-500-normal.woff=urbanist-500.woff"
    "urbanist/files/urbanist-latin-600-normal.woff=urbanist-600.woff"
    "urbanist/files/urbanist-latin-700-normal.woff=urbanist-700.woff")
set(norvane_font_files "")
foreach(face ${norvane_font_faces})
    string(REPLACE "=" ";" parts "${face}")
    list(GET parts 0 source)
    list(GET parts 1 alias)
    set(file "${norvane_fontsource}/${source}")
    if(NOT EXISTS "${file}")
        message(FATAL_ERROR "Font face missing: ${file}")
    endif()
    set_source_files_properties("${file}" PROPERTIES QT_RESOURCE_ALIAS "${alias}")
    list(APPEND norvane_font_files "${file}")
endforeach()
qt_add_resources(app norvane_fonts
    PREFIX "/fonts"
    FILES ${norvane_font_files})
