// The layers' boundaries, read from the sources. The system libraries'
// headers sit in /usr/include, so they resolve from any target whatever its
// include paths: only this test keeps them inside platform/. It also keeps
// the engine free of the programs built on it, and platform/ free of
// everything above it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/TempFolder.h"

namespace {

namespace fs = std::filesystem;

// The name appears in breach messages; a header belongs to the library when its name as written
// starts with one of the prefixes.
struct SystemLibrary {
  const char* name;
  std::vector<std::string_view> headers;  // name prefixes, as written in #include
};

// The libraries the platform layers wrap, with their own dependencies that
// their headers bring along (GLib, Cairo, X11...).
const std::vector<SystemLibrary>& SystemLibraries() {
  // Built once, on the first call. Matching is by case-sensitive prefix: "glib" covers "glib.h"
  // and "glib-object.h", "SDL_" covers "SDL_mixer.h", and "cairo" covers both "cairo.h" and
  // "cairo/".
  static const std::vector<SystemLibrary> libraries = {
      {"SDL", {"SDL2/", "SDL.h", "SDL_"}},
      {"OpenGL", {"GL/", "GLES", "EGL/", "KHR/", "epoxy/"}},
      {"OpenAL", {"AL/"}},
      {"FFmpeg", {"libavcodec/", "libavformat/", "libavutil/", "libswscale/", "libswresample/",
                  "libavfilter/", "libavdevice/"}},
      {"ODE", {"ode/"}},
      {"GTK", {"gtk/", "gdk/", "gdk-pixbuf/", "glib", "gio/", "gobject/", "gmodule", "webkit2/", "webkit/",
               "JavaScriptCore/", "jsc/", "libsoup/", "cairo", "pango/", "atk/", "harfbuzz/"}},
      {"X11", {"X11/", "xcb/"}},
      {"FreeType", {"ft2build.h", "freetype/"}},
      {"stb", {"stb/", "stb_"}},
      {"libsquish", {"squish.h"}},
  };
  return libraries;
}

// The first library in table order with a matching prefix; nullptr for a header that matches none,
// such as "vector", "sys/types.h", "lua.hpp" or "tinyxml.h".
const SystemLibrary* LibraryOf(std::string_view header) {
  for (const SystemLibrary& library : SystemLibraries())
    for (std::string_view prefix : library.headers)
      if (header.substr(0, prefix.size()) == prefix) return &library;
  return nullptr;
}

// Files that may include a system library: the layers themselves, their
// tests, the font tool (it draws with FreeType) and the benchmarks of the
// renderer and physics layers (named "Gfx..." and "Physics..."), which
// compare them with plain GL and ODE calls.
bool MaySeeSystemLibraries(const std::string& file) {
  // Anchored at the start of the tree-relative path. For bench/ only files directly in it pass:
  // "bench/GfxFrame.cpp" passes, while "bench/Kernel.cpp" and "bench/Gfx/X.cpp" fail.
  static const std::regex allowed(R"(^(platform/|tests/platform/|tools/zrvfont/|bench/(Gfx|Physics)[^/]*$))");
  return std::regex_search(file, allowed);
}

// Only files under engine/ count here; "tests/engine/..." is held to the library rule alone, not
// to the layer rules.
bool IsEngine(const std::string& file) {
  static const std::regex engine(R"(^engine/)");
  return std::regex_search(file, engine);
}

bool IsProgram(const std::string& file) {
  static const std::regex program(R"(^(game|launcher|racing)/)");
  return std::regex_search(file, program);
}

// The same test as the regexes, written as a prefix check.
bool IsPlatform(const std::string& file) { return file.rfind("platform/", 0) == 0; }

struct Include {
  std::string written;   // as in the source, with its brackets or quotes
  std::string resolved;  // the file of the tree it names, relative to the root; empty outside it
};

// The source tree's files and what each one includes.
class SourceTree {
 public:
  // Only folders directly under the root are scanned, so files at the root are never read. Each
  // path is stored relative to the root with forward slashes, e.g. "engine/core/A.cpp".
  explicit SourceTree(fs::path root) : root_(std::move(root)) {
    for (const auto& top : fs::directory_iterator(root_)) {
      const std::string name = top.path().filename().string();
      // Build folders and hidden folders hold no source of ours.
      if (!top.is_directory() || name.rfind("build", 0) == 0 || name[0] == '.') continue;
      for (const auto& entry : fs::recursive_directory_iterator(top.path())) {
        // Only these extensions count as sources.
        static const std::regex source(R"(\.(h|hpp|cpp|cc|inl)$)");
        if (entry.is_regular_file() && std::regex_search(entry.path().filename().string(), source))
          files_.push_back(fs::relative(entry.path(), root_).generic_string());
      }
    }
  }

  const std::vector<std::string>& Files() const { return files_; }

  // Each file is parsed once and kept in includes_. Its entry is created before parsing, and the
  // reference stays valid because std::map never moves its elements.
  const std::vector<Include>& IncludesOf(const std::string& file) {
    auto found = includes_.find(file);
    if (found != includes_.end()) return found->second;
    std::vector<Include>& list = includes_[file];
    // Anchored at the line's start with optional blanks around '#', so "  #  include" matches but
    // "// #include" does not.
    static const std::regex directive(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
    std::ifstream in(root_ / file);
    std::string line;
    std::smatch m;
    while (std::getline(in, line)) {
      // The cheap search for "include" skips the regex on most lines.
      if (line.find("include") == std::string::npos || !std::regex_search(line, m, directive)) continue;
      const std::string name = m[2];
      // The bracket or quote is kept so the messages show the include as it was written.
      const std::string written = m[1] == "<" ? "<" + name + ">" : "\"" + name + "\"";
      list.push_back({written, Resolve(file, name, m[1] == "\"")});
    }
    return list;
  }

  // The first way from `file` to a system library's header, through the
  // tree's own headers: each step as written, the library last.
  std::optional<std::vector<std::string>> PathToSystemLibrary(const std::string& file) {
    // Each file's answer is computed once. The nullopt stored before the recursion makes an
    // include cycle answer "no path" instead of recursing forever. The search is depth-first in
    // include order, and the first include that reaches a library wins.
    auto known = paths_.find(file);
    if (known != paths_.end()) return known->second;
    paths_[file] = std::nullopt;  // a header that includes itself back ends here
    std::optional<std::vector<std::string>> path;
    for (const Include& include : IncludesOf(file)) {
      if (include.resolved.empty()) {
        // The include is not in the tree: its brackets or quotes are dropped, so a quoted
        // "SDL2/SDL.h" is looked up the same way as <SDL2/SDL.h>.
        const std::string bare = include.written.substr(1, include.written.size() - 2);
        if (const SystemLibrary* library = LibraryOf(bare)) {
          path = std::vector<std::string>{include.written + " (" + library->name + ")"};
          break;
        }
      } else if (auto rest = PathToSystemLibrary(include.resolved)) {
        // The step is put in front of the rest, so "platform/sound/Out.h" followed by "Inner.h"
        // ends as Out.h -> Inner.h -> <AL/alc.h> (OpenAL).
        rest->insert(rest->begin(), include.written);
        path = std::move(rest);
        break;
      }
    }
    // This replaces the placeholder with the real answer.
    paths_[file] = path;
    return path;
  }

 private:
  // A quoted name is first tried beside the including file, then any name is tried from the root.
  // lexically_normal turns "../win/Other.h" from "platform/win" into "platform/win/Other.h", and a
  // path that still starts with ".." leaves the root and is refused. An empty result marks the
  // include as not in the tree.
  std::string Resolve(const std::string& from, const std::string& name, bool quoted) const {
    std::vector<fs::path> candidates;
    if (quoted) candidates.push_back(fs::path(from).parent_path() / name);
    candidates.push_back(name);
    for (const fs::path& candidate : candidates) {
      const fs::path normal = candidate.lexically_normal();
      if (!normal.empty() && *normal.begin() != ".." && fs::is_regular_file(root_ / normal))
        return normal.generic_string();
    }
    return {};
  }

  fs::path root_;
  std::vector<std::string> files_;
  std::map<std::string, std::vector<Include>> includes_;
  std::map<std::string, std::optional<std::vector<std::string>>> paths_;
};

// Two kinds of rule apply to each file. The library rule follows includes through the tree's own
// headers, and files that MaySeeSystemLibraries skip it. The layer rules look only at direct
// includes: engine code including a program, and platform code including engine or program code.
std::vector<std::string> FindBreaches(const fs::path& root) {
  SourceTree tree(root);
  std::vector<std::string> breaches;
  for (const std::string& file : tree.Files()) {
    if (!MaySeeSystemLibraries(file)) {
      if (auto path = tree.PathToSystemLibrary(file)) {
        std::string via;
        // The steps are joined with " -> ", with the library last.
        for (const std::string& step : *path) via += (via.empty() ? "" : " -> ") + step;
        breaches.push_back(file + " reaches a system library outside platform/: " + via);
      }
    }
    for (const Include& include : tree.IncludesOf(file)) {
      const std::string& target = include.resolved;
      if (target.empty()) continue;
      if (IsEngine(file) && IsProgram(target))
        breaches.push_back(file + " is engine code and includes " + include.written + " of a program");
      // A platform file may include another platform file, even through "..", as long as the path
      // resolves inside platform/.
      if (IsPlatform(file) && !IsPlatform(target) && (IsEngine(target) || IsProgram(target)))
        breaches.push_back(file + " is platform code and includes " + include.written + " from above it");
    }
  }
  return breaches;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

TEST(IncludeBoundaries, TheSourceTreeKeepsThem) {
  // The real source tree, from the root the build passes in.
  const std::vector<std::string> breaches = FindBreaches(ZRV_SOURCE_DIR);
  EXPECT_TRUE(breaches.empty()) << Joined(breaches);
}

TEST(IncludeBoundaries, EachRuleFindsItsBreachAndOnlyThat) {
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, const char*>> files;
    std::vector<std::string> breaches;
  };
  const Case cases[] = {
      {"engine code includes OpenAL",
       {{"engine/core/A.cpp", "#include <vector>\n#include <AL/al.h>\n"}},
       {"engine/core/A.cpp reaches a system library outside platform/: <AL/al.h> (OpenAL)"}},
      {"a quoted system header resolves the same way",
       {{"engine/render/R.cpp", "  #  include \"SDL2/SDL.h\"\n"}},
       {"engine/render/R.cpp reaches a system library outside platform/: \"SDL2/SDL.h\" (SDL)"}},
      {"through a platform header that leaks its library",
       {{"engine/sound/S.cpp", "#include \"platform/sound/Out.h\"\n"},
        {"platform/sound/Out.h", "#pragma once\n#include \"Inner.h\"\n"},
        {"platform/sound/Inner.h", "#include <AL/alc.h>\n"}},
       {"engine/sound/S.cpp reaches a system library outside platform/: \"platform/sound/Out.h\" -> "
        "\"Inner.h\" -> "
        "<AL/alc.h> (OpenAL)"}},
      {"the launcher talks to GTK only through platform/web",
       {{"launcher/L.cpp", "#include \"platform/web/Dialog.h\"\n#include \"platform/web/Native.h\"\n"},
        {"platform/web/Dialog.h", "#pragma once\n"},
        {"platform/web/Native.h", "#include <gtk/gtk.h>\n"}},
       {"launcher/L.cpp reaches a system library outside platform/: \"platform/web/Native.h\" -> <gtk/gtk.h> "
        "(GTK)"}},
      {"the racing game does not call ODE itself",
       {{"racing/physics/P.cpp", "#include <ode/ode.h>\n"}},
       {"racing/physics/P.cpp reaches a system library outside platform/: <ode/ode.h> (ODE)"}},
      {"the game does not see X11",
       {{"game/G.h", "#include <X11/Xlib.h>\n"}},
       {"game/G.h reaches a system library outside platform/: <X11/Xlib.h> (X11)"}},
      {"an engine test is engine code",
       {{"tests/engine/sound/T.cpp", "#include <libavcodec/avcodec.h>\n"}},
       {"tests/engine/sound/T.cpp reaches a system library outside platform/: <libavcodec/avcodec.h> "
        "(FFmpeg)"}},
      {"the platform, its tests, the font tool and the layers' benchmarks may",
       {{"platform/gfx/G.cpp", "#include <epoxy/gl.h>\n#include <EGL/egl.h>\n#include <GL/gl.h>\n"},
        {"tests/platform/media/M.cpp", "#include <libavformat/avformat.h>\n"},
        {"tools/zrvfont/zrvfont.cpp", "#include <ft2build.h>\n"},
        {"bench/GfxFrame.cpp", "#include <epoxy/gl.h>\n"},
        {"bench/PhysicsStep.cpp", "#include <ode/ode.h>\n"}},
       {}},
      {"other tools and benchmarks may not",
       {{"tools/zrvpack/zrvpack.cpp", "#include <ft2build.h>\n"},
        {"bench/Kernel.cpp", "#include <epoxy/gl.h>\n"}},
       {"bench/Kernel.cpp reaches a system library outside platform/: <epoxy/gl.h> (OpenGL)",
        "tools/zrvpack/zrvpack.cpp reaches a system library outside platform/: <ft2build.h> (FreeType)"}},
      {"the standard library, POSIX, Lua and TinyXML are not the platform's",
       {{"engine/script/S.cpp",
         "#include <lua.hpp>\n#include <tinyxml.h>\n#include <sys/types.h>\n#include <string>\n"}},
       {}},
      {"engine code includes a program's header",
       {{"engine/render/R.cpp", "#include \"game/PLevel.h\"\n"},
        {"engine/sky/D.cpp", "#include \"racing/world/W.h\"\n#include \"launcher/L.h\"\n"},
        {"game/PLevel.h", ""},
        {"racing/world/W.h", ""},
        {"launcher/L.h", ""}},
       {"engine/sky/D.cpp is engine code and includes \"racing/world/W.h\" of a program",
        "engine/sky/D.cpp is engine code and includes \"launcher/L.h\" of a program",
        "engine/render/R.cpp is engine code and includes \"game/PLevel.h\" of a program"}},
      {"the programs include the engine, the launcher the racing game",
       {{"launcher/L.cpp", "#include \"engine/core/E.h\"\n#include \"racing/R.h\"\n"},
        {"engine/core/E.h", ""},
        {"racing/R.h", ""}},
       {}},
      {"platform code includes the engine",
       {{"platform/win/W.cpp", "#include \"engine/core/PObject.h\"\n#include \"../win/Other.h\"\n"},
        {"engine/core/PObject.h", ""},
        {"platform/win/Other.h", ""}},
       {"platform/win/W.cpp is platform code and includes \"engine/core/PObject.h\" from above it"}},
      {"build folders are not the tree's", {{"build-test/engine/X.cpp", "#include <AL/al.h>\n"}}, {}},
      {"a commented-out include is no include", {{"engine/E.cpp", "// #include <AL/al.h>\n"}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempFolder folder;
    // Each case builds a small tree of its own, and only the files it lists exist in it.
    for (const auto& [path, text] : c.files) folder.Write(path, text);
    std::vector<std::string> breaches = FindBreaches(folder.Path());
    std::vector<std::string> expected = c.breaches;
    // Both lists are sorted, because the order of the breaches follows the directory iteration,
    // which is not fixed.
    std::sort(breaches.begin(), breaches.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(breaches, expected);
  }
}

}  // namespace
