#!/usr/bin/env bash
# Image pipeline benchmark: the plugin's pipeline (the `pixmill` tool) against vipsthumbnail and against
# libjpeg-turbo's own tools, on real photos.
#
#   bench/images.sh [PHOTO_FOLDER]      default: ../shared/samples/photos beside the repository
#
# For every photo, each tool makes the thumbnail (400 px box, quality 75) and the preview (1920 px box,
# quality 90), as it would be run by hand:
#   pixmill        both outputs in one process from one decode, as the plugin makes them in one call
#                  (`pixmill SRC THUMB 400 75 PREVIEW 1920 90`): decode at the preview's reduced DCT
#                  scale, EXIF turn, filtered resize to the preview, whose pixels are kept and resized
#                  again to the thumbnail; JPEG 4:2:0, each written through a temporary file, flushed and
#                  renamed into place
#   vipsthumbnail  one process per output: shrink-on-load, Lanczos resize, auto-rotate, never enlarging
#                  (size "NxN>"), and [Q=..,strip,subsample-mode=on] so that its output has the same form
#                  (no metadata, 4:2:0)
#   djpeg|cjpeg    libjpeg-turbo's tools without any filtering: `djpeg -scale 1/8 | cjpeg -quality 75` and
#                  `djpeg -scale 1/2 | cjpeg -quality 90` (sizes only approximate the boxes, no turn)
# The tools run alternately, ROUNDS times (default 7), in a rotating order, each command started directly
# as it would be by hand; the figures are medians of the wall-clock milliseconds per photo (both outputs),
# with the CPU time of all their processes beside them (steadier on a busy machine), the peak resident
# memory (GNU time, largest process, in a separate pass), and the PSNR of pixmill's outputs against
# vipsthumbnail's outputs of the same orientation, and of pixmill's thumbnail against the one it makes alone
# (`pixmill SRC THUMB 400 75`, decoded at the thumbnail's own scale). pixmill flushes each output to disk before renaming it
# into place (the product's data safety), which costs it disk latency that the other tools do not pay.
#
# Then the whole set at once, against a photo server built on libvips: `vips_pair` (bench/vips_pair.c,
# compiled here against libvips-dev) makes both outputs of every photo in one process, beside
# `pixmill_pair_set` (bench/pixmill_pair_set.cpp), the plugin's pipeline doing the same in one process;
# rounds alternated, medians of wall and CPU time.
#
# Targets: pixmill at most 0.35 of vipsthumbnail's time, at most 1.0 of the djpeg|cjpeg chain's time and
# at most 0.35 of libvips in one process over the whole set, peak memory under 60 MB for a 24 MP photo,
# PSNR at least 33 dB against vipsthumbnail and at least 38 dB against the thumbnail made alone.
# Uses $QUORVEL_BUILD_DIR (set by ./quorvel bench) or ./build; the tools come from libvips-tools,
# libvips-dev, libjpeg-turbo-progs and time (./quorvel deps --bench).
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
photos="${1:-$here/../../shared/samples/photos}"
rounds="${ROUNDS:-7}"
build="${QUORVEL_BUILD_DIR:-$here/../build}"
pixmill="$build/windows_plugin/pixmill"
psnr="$build/windows_plugin/pixmill_psnr"
pair_set="$build/bench/pixmill_pair_set"

for tool in "$pixmill" "$psnr" "$pair_set"; do
  [ -x "$tool" ] || { echo "missing $tool: build the tree first (./quorvel build)" >&2; exit 2; }
done
for tool in vipsthumbnail vipsheader djpeg cjpeg cc pkg-config /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "missing $tool: ./quorvel deps --bench" >&2; exit 2; }
done
pkg-config --exists vips || { echo "missing libvips-dev: ./quorvel deps --bench" >&2; exit 2; }
shopt -s nullglob nocaseglob
files=("$photos"/*.jpg "$photos"/*.jpeg)
shopt -u nocaseglob
[ ${#files[@]} -gt 0 ] || { echo "no JPEG photos in $photos" >&2; exit 2; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
vips_pair="$work/vips_pair"
# shellcheck disable=SC2046
cc -O2 -o "$vips_pair" "$here/vips_pair.c" $(pkg-config --cflags --libs vips)

# The plugin keeps Canon and Nikon photos in their stored layout; vipsthumbnail must then not turn them.
vips_rotation() {
  local make
  make="$(vipsheader -f exif-ifd0-Make "$1" 2>/dev/null | sed 's/ (.*//' | tr '[:upper:]' '[:lower:]')" || true
  if [ ${#make} -ge 5 ] && [[ "$make" == *canon* || "$make" == *nikon* ]]; then
    echo "--no-rotate"
  fi
}

# make_outputs TOOL PHOTO OUTDIR: both outputs, each command run as it would be by hand (no wrapper).
make_outputs() {
  local tool="$1" photo="$2" out="$3"
  case "$tool" in
    pixmill)
      "$pixmill" "$photo" "$out/400.jpg" 400 75 "$out/1920.jpg" 1920 90 >/dev/null ;;
    vips)
      local rotation; rotation="$(vips_rotation "$photo")"
      vipsthumbnail $rotation "$photo" -s '400x400>' -o "$out/400.jpg[Q=75,strip,subsample-mode=on]"
      vipsthumbnail $rotation "$photo" -s '1920x1920>' -o "$out/1920.jpg[Q=90,strip,subsample-mode=on]" ;;
    chain)
      djpeg -scale 1/8 "$photo" | cjpeg -quality 75 > "$out/400.jpg"
      djpeg -scale 1/2 "$photo" | cjpeg -quality 90 > "$out/1920.jpg" ;;
  esac
}

# time_command COMMAND...: "wall_ms cpu_ms" (cpu: user + system of every process it starts).
time_command() {
  local TIMEFORMAT='%3R %3U %3S' timing
  timing=$( { time "$@" 2>/dev/null; } 2>&1 )
  awk '{ printf "%d %d\n", $1 * 1000, ($2 + $3) * 1000 }' <<< "$timing"
}
# time_tool TOOL PHOTO OUTDIR: the same for both outputs of one photo.
time_tool() { time_command make_outputs "$@"; }

# peak_kb TOOL PHOTO OUTDIR: the largest resident size of any process making the outputs (GNU time).
peak_kb() {
  local tool="$1" photo="$2" out="$3"
  /usr/bin/time -f %M -o "$work/peak" bash -c "$(declare -f make_outputs vips_rotation); \
    pixmill='$pixmill'; make_outputs '$tool' '$photo' '$out'"
  tail -n 1 "$work/peak"
}

megabytes() { awk -v kb="$1" 'BEGIN { printf "%.1f", kb / 1024 }'; }

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print int((v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

tools=(pixmill vips chain)
printf '%s rounds, photos in %s; load average %s\n\n' "$rounds" "$photos" "$(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-38s %9s %9s %9s %9s %9s %8s %8s %8s %8s %8s %8s\n' photo pixmill vips chain pix/vips pix/chain \
  'MB pix' 'MB vips' 'MB chain' 'dB 400' 'dB 1920' 'dB alone'
sum_pix=0 sum_vips=0 sum_chain=0 cpu_pix=0 cpu_vips=0 cpu_chain=0 worst_db=999 worst_alone_db=999
worst_ratio_vips=0 worst_ratio_chain=0 peak_24mp=0
for photo in "${files[@]}"; do
  name="$(basename "$photo")"
  declare -A times=() cpus=() peaks=()
  for tool in "${tools[@]}"; do
    mkdir -p "$work/$tool"
    peaks[$tool]=$(peak_kb "$tool" "$photo" "$work/$tool")  # also warms the file cache and the libraries
    : > "$work/$tool.times"
    : > "$work/$tool.cpu"
  done
  for (( round = 0; round < rounds; round++ )); do
    for (( i = 0; i < ${#tools[@]}; i++ )); do
      tool="${tools[(round + i) % ${#tools[@]}]}"
      read -r wall cpu < <(time_tool "$tool" "$photo" "$work/$tool")
      echo "$wall" >> "$work/$tool.times"
      echo "$cpu" >> "$work/$tool.cpu"
    done
  done
  for tool in "${tools[@]}"; do
    times[$tool]=$(median < "$work/$tool.times")
    cpus[$tool]=$(median < "$work/$tool.cpu")
  done
  db400="$("$psnr" "$work/pixmill/400.jpg" "$work/vips/400.jpg" 2>&1)" || db400="n/a ($db400)"
  db1920="$("$psnr" "$work/pixmill/1920.jpg" "$work/vips/1920.jpg" 2>&1)" || db1920="n/a ($db1920)"
  "$pixmill" "$photo" "$work/alone_400.jpg" 400 75 >/dev/null
  db_alone="$("$psnr" "$work/pixmill/400.jpg" "$work/alone_400.jpg" 2>&1)" || db_alone="n/a ($db_alone)"
  if [[ "$db_alone" =~ ^[0-9.]+$ ]]; then
    worst_alone_db=$(awk -v a="$worst_alone_db" -v b="$db_alone" 'BEGIN { print (b < a) ? b : a }')
  else
    worst_alone_db=0
  fi
  ratio_vips=$(awk -v a="${times[pixmill]}" -v b="${times[vips]}" 'BEGIN { printf "%.2f", a / b }')
  ratio_chain=$(awk -v a="${times[pixmill]}" -v b="${times[chain]}" 'BEGIN { printf "%.2f", a / b }')
  printf '%-38s %9s %9s %9s %9s %9s %8s %8s %8s %8s %8s %8s\n' "$name" "${times[pixmill]}" "${times[vips]}" \
    "${times[chain]}" "$ratio_vips" "$ratio_chain" "$(megabytes "${peaks[pixmill]}")" \
    "$(megabytes "${peaks[vips]}")" "$(megabytes "${peaks[chain]}")" "$db400" "$db1920" "$db_alone"
  sum_pix=$(( sum_pix + times[pixmill] )); sum_vips=$(( sum_vips + times[vips] )); sum_chain=$(( sum_chain + times[chain] ))
  cpu_pix=$(( cpu_pix + cpus[pixmill] )); cpu_vips=$(( cpu_vips + cpus[vips] )); cpu_chain=$(( cpu_chain + cpus[chain] ))
  for db in "$db400" "$db1920"; do
    if [[ "$db" =~ ^[0-9.]+$ ]]; then
      worst_db=$(awk -v a="$worst_db" -v b="$db" 'BEGIN { print (b < a) ? b : a }')
    else
      worst_db=0
    fi
  done
  worst_ratio_vips=$(awk -v a="$worst_ratio_vips" -v b="$ratio_vips" 'BEGIN { print (b > a) ? b : a }')
  worst_ratio_chain=$(awk -v a="$worst_ratio_chain" -v b="$ratio_chain" 'BEGIN { print (b > a) ? b : a }')
  pixels=$(vipsheader -f width "$photo")*$(vipsheader -f height "$photo")
  if [ $(( pixels )) -ge 20000000 ] && [ "${peaks[pixmill]}" -gt "$peak_24mp" ]; then peak_24mp=${peaks[pixmill]}; fi
done

verdict() { if awk "BEGIN { exit !($1) }"; then echo "ok"; else echo "MISSED"; fi; }
total_vips=$(awk -v a="$sum_pix" -v b="$sum_vips" 'BEGIN { printf "%.2f", a / b }')
total_chain=$(awk -v a="$sum_pix" -v b="$sum_chain" 'BEGIN { printf "%.2f", a / b }')
echo
printf 'all photos, wall: pixmill %s ms, vipsthumbnail %s ms, djpeg|cjpeg %s ms\n' "$sum_pix" "$sum_vips" "$sum_chain"
printf 'all photos, CPU (user + system): pixmill %s ms, vipsthumbnail %s ms, djpeg|cjpeg %s ms (%s and %s)\n' \
  "$cpu_pix" "$cpu_vips" "$cpu_chain" "$(awk -v a="$cpu_pix" -v b="$cpu_vips" 'BEGIN { printf "%.2f", a / b }')" \
  "$(awk -v a="$cpu_pix" -v b="$cpu_chain" 'BEGIN { printf "%.2f", a / b }')"
printf 'time vs vipsthumbnail: %s overall, %s worst photo (target <= 0.35): %s\n' "$total_vips" \
  "$worst_ratio_vips" "$(verdict "$total_vips <= 0.35")"
printf 'time vs djpeg|cjpeg:   %s overall, %s worst photo (target <= 1.0): %s\n' "$total_chain" \
  "$worst_ratio_chain" "$(verdict "$total_chain <= 1.0")"
if [ "$peak_24mp" -gt 0 ]; then
  printf 'peak memory, 24 MP photo, both outputs: %s MB (target < 60): %s\n' "$(megabytes "$peak_24mp")" \
    "$(verdict "$peak_24mp < 60 * 1024")"
fi
printf 'lowest PSNR against vipsthumbnail: %s dB (target >= 33): %s\n' "$worst_db" "$(verdict "$worst_db >= 33")"
printf 'lowest PSNR of the thumbnail against the one made alone: %s dB (target >= 38): %s\n' "$worst_alone_db" \
  "$(verdict "$worst_alone_db >= 38")"

# ---- The whole set: the plugin's pipeline against libvips, each in one process.
set_args=()
for photo in "${files[@]}"; do
  rotation="$(vips_rotation "$photo")"
  [ -z "$rotation" ] || set_args+=("$rotation")
  set_args+=("$photo")
done
pixmill_set() { "$pair_set" "$work/pixmill_pair_out" "${files[@]}"; }
vips_set() { "$vips_pair" "$work/vips_pair_out" "${set_args[@]}"; }
mkdir -p "$work/vips_pair_out" "$work/pixmill_pair_out"
vips_set && pixmill_set  # warm-up
: > "$work/set.pixmill"; : > "$work/set.vips"
for (( round = 0; round < rounds; round++ )); do
  if (( round % 2 == 0 )); then order=(pixmill vips); else order=(vips pixmill); fi
  for tool in "${order[@]}"; do time_command "${tool}_set" >> "$work/set.$tool"; done
done
set_wall_pix=$(cut -d' ' -f1 "$work/set.pixmill" | median); set_cpu_pix=$(cut -d' ' -f2 "$work/set.pixmill" | median)
set_wall_vips=$(cut -d' ' -f1 "$work/set.vips" | median); set_cpu_vips=$(cut -d' ' -f2 "$work/set.vips" | median)
set_ratio=$(awk -v a="$set_wall_pix" -v b="$set_wall_vips" 'BEGIN { printf "%.2f", a / b }')
echo
printf 'whole set (%s photos), wall: pixmill_pair_set %s ms, libvips in one process %s ms: %s (target <= 0.35): %s\n' \
  "${#files[@]}" "$set_wall_pix" "$set_wall_vips" "$set_ratio" "$(verdict "$set_ratio <= 0.35")"
printf 'whole set, CPU (user + system): pixmill_pair_set %s ms, libvips in one process %s ms: %s\n' \
  "$set_cpu_pix" "$set_cpu_vips" "$(awk -v a="$set_cpu_pix" -v b="$set_cpu_vips" 'BEGIN { printf "%.2f", a / b }')"
