#!/usr/bin/env bash
# The layering: the system's folders include the platform's public headers (platform/*/include/)
# and their own, never SDL, OpenGL, FreeType or fontconfig, nor a header of the platform layer's
# insides, nor a POSIX header; a platform service includes nothing of a service above it; and
# OpenGL is included in platform/d3d9 only.
set -u
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root" || exit 1
fail=0

public=$(ls platform/*/include/ | grep '\.h$' | sort -u)
private=$(cd platform && find . -path '*/include' -prune -o -name '*.h' -print | xargs -n1 basename | sort -u)

# Every include line of the system, as "file: header".
includes() {
  grep -HnE '^[[:space:]]*#[[:space:]]*include' "$@" 2>/dev/null |
    sed -E 's/^([^:]*):([0-9]+):.*#[[:space:]]*include[[:space:]]*[<"]([^>"]*)[>"].*/\1:\2: \3/'
}
system_files=$(find app util input camera stats scene terrain -name '*.cpp' -o -name '*.h')
while IFS= read -r line; do
  [ -n "$line" ] || continue
  header=${line##*: }
  base=$(basename "$header")
  bad=
  case $header in
    SDL*|*/SDL*|epoxy/*|GL/*|GLES*|EGL/*|ft2build.h|freetype/*|fontconfig/*|*freetype*) bad="a library behind the platform" ;;
    platform/*) bad="the platform layer's insides (include it by its own name)" ;;
  esac
  if [ -z "$bad" ] && grep -qx "$base" <<<"$private" && ! grep -qx "$base" <<<"$public" && [ ! -e "$(dirname "${line%%:*}")/$header" ] && [ ! -e "$header" ]; then
    bad="a private header of the platform layer"
  fi
  [ -z "$bad" ] || { echo "$line: $bad"; fail=1; }
done < <(includes $system_files)

# The system builds against the real Windows headers too (scripts/build-windows): no POSIX or other
# Unix-only header in its folders, nor in terrainview, which is built from them for both.
while IFS= read -r line; do
  [ -n "$line" ] || continue
  case ${line##*: } in
    unistd.h|fcntl.h|sys/*|pthread.h|dirent.h|dlfcn.h|termios.h|poll.h|sched.h|semaphore.h|spawn.h|\
    syslog.h|pwd.h|grp.h|glob.h|fnmatch.h|libgen.h|strings.h|netdb.h|netinet/*|arpa/*|linux/*|X11/*)
      echo "$line: a POSIX or Unix-only header in code that is also built for Windows"; fail=1 ;;
  esac
done < <(includes $system_files $(find programs/terrainview -name '*.cpp' -o -name '*.h'))

# No service calls upward: win32 and dxerr sit below d3d9, d3d9 below d3dx9; dinput8 beside d3d9.
check_below() {
  local service=$1; shift
  while IFS= read -r line; do
    [ -n "$line" ] || continue
    header=${line##*: }
    for above in "$@"; do
      if [[ $header == $above/* ]] || [ -e "platform/$above/$header" ] || [ -e "platform/$above/include/$header" ]; then
        echo "$line: platform/$service includes $above, a service above it"; fail=1
      fi
    done
  done < <(includes $(find "platform/$service" -name '*.cpp' -o -name '*.h'))
}
check_below win32 d3d9 d3dx9 dinput8 dxerr
check_below d3d9 d3dx9 dinput8 dxerr
check_below dinput8 d3d9 d3dx9 dxerr
check_below d3dx9 dinput8 dxerr
# OpenGL is the Direct3D 9 service's alone: every other service reaches the GPU through it.
while IFS= read -r line; do
  [ -n "$line" ] || continue
  case ${line##*: } in
    epoxy/*|GL/*|GLES*|EGL/*) echo "$line: OpenGL outside platform/d3d9"; fail=1 ;;
  esac
done < <(includes $(find platform -path platform/d3d9 -prune -o \( -name '*.cpp' -o -name '*.h' \) -print))
# Inside platform/d3d9 the Direct3D side (every file not named gl_*: the device, the adapter, the
# harness, the test controls and the headers they share, device_internal.h and backend.h) holds no
# OpenGL: it includes neither epoxy nor a GL backend's header, names no GL type, makes no GL call
# and reaches the backend only through backend.h (no GLBackend, no downcast to it). All of that is
# in gl_*.
for f in $(find platform/d3d9 \( -name '*.cpp' -o -name '*.h' \) ! -name 'gl_*' | sort); do
  while IFS= read -r line; do
    [ -n "$line" ] || continue
    case ${line##*: } in
      epoxy/*|GL/*|GLES*|EGL/*|gl_*.h|*/gl_*.h) echo "$line: OpenGL included on the Direct3D side"; fail=1 ;;
    esac
  done < <(includes "$f")
  # Comments may name GL; code may not.
  if sed -E 's|//.*$||' "$f" | grep -nE '\bgl[A-Z][A-Za-z0-9]*\(|\bSDL_GL_[A-Za-z]*\(|\bGL(enum|uint|int|sizei|sizeiptr|boolean|float|bitfield|sync|char|double|intptr|ubyte|ushort)\b|\bSDL_GLContext\b|\bGL_[A-Z0-9_]+\b|\bGL(Backend|Of|Cache|Limits|Program|Format)\b' |
      sed "s|^|$f:|" | grep .; then
    echo "$f: OpenGL on the Direct3D side (it belongs to the GL backend, gl_*)"; fail=1
  fi
done
# The window system reaches the Direct3D side of d3d9 and dinput8 only through the window layer's
# seam (win32/window_system.h): they call no SDL function and include no SDL header, but for the
# key table's names of dinput8 (SDL_scancode.h).
for f in $(find platform/d3d9 \( -name '*.cpp' -o -name '*.h' \) ! -name 'gl_*' | sort) $(find platform/dinput8 -name '*.cpp' -o -name '*.h' | sort); do
  while IFS= read -r line; do
    [ -n "$line" ] || continue
    case ${line##*: } in
      SDL_scancode.h) [[ $f == platform/dinput8/* ]] || { echo "$line: SDL included beside the window layer"; fail=1; } ;;
      SDL*|*/SDL*) echo "$line: SDL included beside the window layer"; fail=1 ;;
    esac
  done < <(includes "$f")
  if sed -E 's|//.*$||' "$f" | grep -nE '\bSDL_[A-Za-z0-9_]*\(' | sed "s|^|$f:|" | grep .; then
    echo "$f: an SDL call beside the window layer (it belongs behind win32/window_system.h)"; fail=1
  fi
done
exit $fail
