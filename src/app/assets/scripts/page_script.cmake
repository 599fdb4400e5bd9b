# The page script of the scraping worker, embedded in the app library as
# ":/scripts/page_script.js". Included by src/app/CMakeLists.txt after the app target
# exists.
qt_add_resources(app norvane_page_script
    PREFIX "/scripts"
    BASE "${CMAKE_CURRENT_LIST_DIR}"
    FILES "${CMAKE_CURRENT_LIST_DIR}/page_script.js")
