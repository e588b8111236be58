# The system libraries, found once at the top so that the platform layers and
# their tests see the same imported targets. Only platform/ and tests/ link
# the ones in ZRV_PLATFORM_SYSTEM_LIBS.

find_package(SDL2 CONFIG REQUIRED)
find_package(OpenGL REQUIRED COMPONENTS OpenGL EGL)
find_package(OpenAL REQUIRED)
find_package(Freetype REQUIRED)
# Xlib, for what SDL does not bound on its X11 driver (showing a window).
find_package(X11 REQUIRED)
pkg_check_modules(EPOXY REQUIRED IMPORTED_TARGET epoxy)
pkg_check_modules(STB REQUIRED IMPORTED_TARGET stb)
# Debian's libsquish.pc has an empty prefix, so squish is found by hand.
find_library(SQUISH_LIBRARY squish REQUIRED)
find_path(SQUISH_INCLUDE_DIR squish.h REQUIRED)
add_library(Squish::Squish UNKNOWN IMPORTED)
set_target_properties(Squish::Squish PROPERTIES IMPORTED_LOCATION ${SQUISH_LIBRARY}
                      INTERFACE_INCLUDE_DIRECTORIES ${SQUISH_INCLUDE_DIR})
pkg_check_modules(GIO REQUIRED IMPORTED_TARGET gio-2.0)
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libswscale libswresample libavutil)
pkg_check_modules(ODE REQUIRED IMPORTED_TARGET ode)
pkg_check_modules(WEB REQUIRED IMPORTED_TARGET gtk+-3.0 webkit2gtk-4.1)
pkg_check_modules(LUA REQUIRED IMPORTED_TARGET lua5.1-c++)
pkg_check_modules(TINYXML REQUIRED IMPORTED_TARGET tinyxml)

set(ZRV_PLATFORM_SYSTEM_LIBS SDL2::SDL2 OpenGL::EGL OpenAL::OpenAL Freetype::Freetype
    PkgConfig::EPOXY PkgConfig::STB Squish::Squish PkgConfig::GIO PkgConfig::FFMPEG
    PkgConfig::ODE PkgConfig::WEB X11::X11)

# The font the renderer's text uses.
find_file(ZRV_FONT_FILE DejaVuSansMono.ttf PATHS /usr/share/fonts/truetype/dejavu REQUIRED)
# Mesa's software rasteriser, pinned in GL tests so LeakSanitizer stays clean.
find_file(ZRV_SWRAST_DRI swrast_dri.so PATHS /usr/lib/x86_64-linux-gnu /usr/lib PATH_SUFFIXES dri)
