#!/usr/bin/env bash
# Builds two fixture releases' images and writes their manifest data files
# with the tool, under the names the program compiles in.
# make_fixture.sh TOOL OUTDIR
set -euo pipefail
tool=$1 out=$2
rm -rf "$out" && mkdir -p "$out/inc/port/data/manifests"
make_release() { # name boot ver vmode label id inc
  local root="$out/$1"
  mkdir -p "$root/LEVELS/HUB" "$root/SYS"
  printf 'BOOT2 = cdrom0:\\%s;1\r\nVER = %s\r\nVMODE = %s\r\n' "$2" "$3" "$4" > "$root/SYSTEM.CNF"
  head -c 70001 /dev/urandom > "$root/$2"
  head -c 4096 /dev/zero > "$root/DUMMY.DAT"
  head -c 3000 /dev/urandom > "$root/LEVELS/A.GSC"
  : > "$root/LEVELS/HUB/EMPTY.GSC"
  head -c 10 /dev/urandom > "$root/SYS/SOUND.IRX"
  xorriso -as mkisofs -quiet --norock -no-pad -o "$out/$1.iso" "$root" 2>/dev/null
  "$tool" "$out/$1.iso" "$out/inc/port/data/manifests/$7" "$5" "$2" "$3" "$4" "$6" >/dev/null
}
make_release pal SLES_591.47 1.03 PAL "PAL v1.03" 1 om_disc_pal103.inc
make_release usa SLUS_293.61 1.00 NTSC "USA v1.00" 2 om_disc_usa100.inc
