#!/usr/bin/env bash
# The Windows programs of a Windows build (scripts/build-windows FOLDER) import only the real
# platform's DLLs - Direct3D 9, D3DX 9 (d3dx9_43.dll), DirectInput 8 - and the usual system DLLs:
# nothing of the compiler's runtime and nothing of the Linux stand-in.
#
#   bash tests/windows/imports.bash [FOLDER]     (default build-windows)
set -euo pipefail
dir=${1:-build-windows}
objdump=x86_64-w64-mingw32-objdump
command -v "$objdump" >/dev/null || { echo "imports: $objdump is missing (scripts/setup windows)" >&2; exit 1; }

needed="d3d9.dll d3dx9_43.dll dinput8.dll"
system="kernel32.dll user32.dll gdi32.dll msvcrt.dll"
fail=0
for program in lagoonview terrainview; do
    exe=$dir/bin/$program.exe
    [ -f "$exe" ] || { echo "imports: no $exe"; fail=1; continue; }
    dlls=$("$objdump" -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)
    for dll in $needed; do
        grep -qx "$dll" <<<"$dlls" || { echo "imports: $program.exe does not import $dll"; fail=1; }
    done
    for dll in $dlls; do
        case " $needed $system " in
            *" $dll "*) ;;
            *) echo "imports: $program.exe imports $dll, which is neither the platform's nor the system's"; fail=1 ;;
        esac
    done
    echo "imports: $program.exe: $(tr '\n' ' ' <<<"$dlls")"
done
[ $fail -eq 0 ] && echo "imports: both programs import only the platform's and the system's DLLs"
exit $fail
