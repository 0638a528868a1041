# The browser build's libraries, built to WebAssembly from Debian's source packages, once, into
# the build folder: sourced by scripts/web, which sets $build (the build folder, absolute).
#
# apt-get source needs deb-src lines. They are derived at run time from the machine's own apt
# sources (each deb line or deb822 stanza read again as its source twin) into a private apt
# configuration with its own lists and cache inside the build folder; /etc/apt is only read.

deps=$build/deps
apt_dir=$deps/apt
prefix=$deps/prefix

# Each library: its source package, the version the build was made and tested with, and how it is
# configured. Where the archive no longer has that version, its current one is taken.
declare -A dep_version=(
  [zlib]=1:1.2.13.dfsg-1
  [meshoptimizer]=0.18+dfsg-2
  [freetype]=2.12.1+dfsg-5+deb12u4
  [libsdl2]=2.26.5+dfsg-1
  [glslang]=12.0.0-2
  [spirv-cross]=2021.01.15+1.3.239.0-1
)
dep_order=(zlib meshoptimizer freetype libsdl2 glslang spirv-cross)
declare -A dep_options=(
  [zlib]=""  # its own configure, see build_zlib
  [meshoptimizer]="-DMESHOPT_BUILD_SHARED_LIBS=OFF"
  [freetype]="-DFT_REQUIRE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON"
  [libsdl2]="-DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_PTHREADS=OFF"
  [glslang]="-DENABLE_OPT=OFF -DENABLE_GLSLANG_BINARIES=OFF -DENABLE_CTEST=OFF -DBUILD_TESTING=OFF -DENABLE_HLSL=ON -DBUILD_EXTERNAL=OFF"
  [spirv-cross]="-DSPIRV_CROSS_CLI=OFF -DSPIRV_CROSS_ENABLE_TESTS=OFF -DSPIRV_CROSS_SHARED=OFF -DSPIRV_CROSS_STATIC=ON -DSPIRV_CROSS_ENABLE_HLSL=OFF -DSPIRV_CROSS_ENABLE_MSL=OFF -DSPIRV_CROSS_ENABLE_CPP=OFF"
)

apt_private() {
  apt-get -o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$apt_dir/sources.list.d" \
    -o Dir::State::Lists="$apt_dir/lists" -o Dir::Cache="$apt_dir/cache" -o Debug::NoLocking=1 "$@"
}

# deb-src twins of the machine's apt sources, in the private configuration.
derive_source_lists() {
  mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
  rm -f "$apt_dir/sources.list.d/"*
  local f n=0
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    sed -n -E 's/^[[:space:]]*deb([[:space:]])/deb-src\1/p' "$f" >"$apt_dir/sources.list.d/$((n++)).list"
  done
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    sed -E 's/^Types:.*/Types: deb-src/I' "$f" >"$apt_dir/sources.list.d/$((n++)).sources"
  done
  apt_private update -qq >/dev/null
}

# Unpacks source package $1 into $deps/src and prints the folder it made.
fetch_source() {
  local pkg=$1 want=${dep_version[$1]}
  mkdir -p "$deps/src/$pkg"
  local dir
  dir=$(find "$deps/src/$pkg" -mindepth 1 -maxdepth 1 -type d | head -n1)
  if [ -z "$dir" ]; then
    if ! (cd "$deps/src/$pkg" && apt_private source -qq "$pkg=$want" >/dev/null 2>&1); then
      echo "web: $pkg $want is not in the archive any more; taking its current version" >&2
      rm -rf "${deps:?}/src/$pkg/"*
      (cd "$deps/src/$pkg" && apt_private source -qq "$pkg" >/dev/null)
    fi
    dir=$(find "$deps/src/$pkg" -mindepth 1 -maxdepth 1 -type d | head -n1)
  fi
  echo "$dir"
}

build_cmake() {
  local pkg=$1 src=$2
  # shellcheck disable=SC2086  # the options are words
  emcmake cmake -S "$src" -B "$deps/build/$pkg" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_FIND_ROOT_PATH="$prefix" -DCMAKE_PREFIX_PATH="$prefix" \
    -DBUILD_SHARED_LIBS=OFF ${dep_options[$pkg]} && ninja -C "$deps/build/$pkg" install
}

# Debian's zlib source lacks the Windows resource its CMake build lists: its own configure instead,
# in a copy (it builds in its source folder).
build_zlib() {
  cp -r "$1" "$deps/build/zlib"
  (cd "$deps/build/zlib" && emconfigure ./configure --static --prefix="$prefix" && emmake make -j "$jobs" install)
}

# glslang's default resource limits, which the effect compiler uses, are built beside its command
# line programs, which do not link to WebAssembly (a linker option of theirs): the library alone.
build_glslang_limits() {
  local src=$1 out=$deps/build/glslang-limits
  mkdir -p "$out"
  for f in ResourceLimits resource_limits_c; do
    em++ -O3 -std=c++17 -I"$src" -I"$prefix/include" -c "$src/StandAlone/$f.cpp" -o "$out/$f.o"
  done
  emar rcs "$prefix/lib/libglslang-default-resource-limits.a" "$out/ResourceLimits.o" "$out/resource_limits_c.o"
}

build_deps() {
  local pkg missing=()
  # A library is built when it has no stamp, and again when its options changed (the stamp's
  # second line; zlib's are none).
  for pkg in "${dep_order[@]}"; do
    [ -f "$deps/$pkg.done" ] && [ "$(sed -n 2p "$deps/$pkg.done")" = "${dep_options[$pkg]}" ] || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  derive_source_lists
  for pkg in "${missing[@]}"; do
    local started=$SECONDS src
    src=$(fetch_source "$pkg")
    rm -rf "$deps/build/$pkg"
    mkdir -p "$deps/build"
    case $pkg in
      zlib) build_zlib "$src" ;;
      glslang) build_cmake "$pkg" "$src" && build_glslang_limits "$src" ;;
      *) build_cmake "$pkg" "$src" ;;
    esac >"$deps/$pkg.log" 2>&1 \
      || { echo "web: building $pkg failed; see $deps/$pkg.log" >&2; tail -n 20 "$deps/$pkg.log" >&2; return 1; }
    printf '%s\n%s\n' "$(basename "$src")" "${dep_options[$pkg]}" >"$deps/$pkg.done"
    echo "web: $pkg built in $((SECONDS - started)) s"
  done
}
