# The browser build: the unchanged game on the browser backend, linked to
# blueknight.js + blueknight.wasm, with the asset files (BK_WEB_ASSETS, a
# folder the native make-assets wrote) packed beside them as blueknight.data.
set(BK_WEB_ASSETS "" CACHE PATH "Folder with the game's pictures and sounds")
if(NOT BK_WEB_ASSETS OR NOT EXISTS "${BK_WEB_ASSETS}/intro.bmp")
  message(FATAL_ERROR "BK_WEB_ASSETS must name a folder that make-assets wrote")
endif()

# The kit ends the program with an exception that main catches.
add_compile_options(-fexceptions)

# The platform library every build shares, with the browser backend in
# place of the POSIX clock, the settings file and SDL.
add_subdirectory(platform)

add_subdirectory(assets)
add_subdirectory(sprite)
add_subdirectory(actors)
add_subdirectory(control)
add_subdirectory(game)

set(BK_WEB_DIR ${CMAKE_SOURCE_DIR}/platform/web)
# page_rules.cpp: what the page's own input follows, exported to it.
add_executable(blueknight game/main_web.cpp platform/web/page_rules.cpp)
target_link_libraries(blueknight PRIVATE bk_game bk_web_fit)
set_target_properties(blueknight PROPERTIES SUFFIX ".js"
  LINK_DEPENDS "${BK_WEB_DIR}/library.js")
target_link_options(blueknight PRIVATE
  -fexceptions
  # The game's loops block; the waits sleep in the browser's event loop.
  -sASYNCIFY
  -sASYNCIFY_STACK_SIZE=65536
  # The page's sleep that its events cut short (library.js).
  -sASYNCIFY_IMPORTS=bkweb_sleep
  -sENVIRONMENT=web
  -sINVOKE_RUN=0
  -sEXIT_RUNTIME=0
  -sALLOW_MEMORY_GROWTH=1
  -sEXPORTED_RUNTIME_METHODS=callMain,FS
  # Quoted inside the group: a source or build folder may have a space.
  "SHELL:--js-library \"${BK_WEB_DIR}/library.js\""
  "SHELL:--preload-file \"${BK_WEB_ASSETS}@/\""
)
