#!/usr/bin/env bash
# Image pipeline benchmark: the plugin's pipeline (the `pixmill` tool) against vipsthumbnail and against
# libjpeg-turbo's own tools, on real photos.
#
#   bench/images.sh [PHOTO_FOLDER]      default: ../shared/samples/photos beside the repository
#
# For every photo, each tool makes the thumbnail (400 px box, quality 75) and the preview (1920 px box,
# quality 90), one process per output, the way the plugin is called once per output:
#   pixmill        decode (reduced DCT scale), EXIF turn, filtered resize, JPEG 4:2:0, written
#                  through a temporary file, flushed and renamed into place
#   vipsthumbnail  shrink-on-load, Lanczos resize, auto-rotate; [Q=..,strip,subsample-mode=on] so that its
#                  output has the same form (no metadata, 4:2:0)
#   djpeg|cjpeg    libjpeg-turbo's tools without any filtering: `djpeg -scale 1/8 | cjpeg -quality 75` and
#                  `djpeg -scale 1/2 | cjpeg -quality 90` (sizes only approximate the boxes, no turn)
# The tools run alternately, ROUNDS times (default 7), in a rotating order; the figures are medians of the
# wall-clock milliseconds per photo (both outputs), the peak resident memory (GNU time, largest process),
# and the PSNR of pixmill's outputs against vipsthumbnail's outputs of the same orientation.
#
# Targets: pixmill at most 0.35 of vipsthumbnail's time and at most 1.0 of the djpeg|cjpeg chain's time,
# peak memory under 150 MB for a 24 MP photo, PSNR at least 33 dB.
# Uses $QUORVEL_BUILD_DIR (set by ./quorvel bench) or ./build; the tools come from libvips-tools,
# libjpeg-turbo-progs and time (./quorvel deps --bench).
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
photos="${1:-$here/../../shared/samples/photos}"
rounds="${ROUNDS:-7}"
build="${QUORVEL_BUILD_DIR:-$here/../build}"
pixmill="$build/windows_plugin/pixmill"
psnr="$build/windows_plugin/pixmill_psnr"

for tool in "$pixmill" "$psnr"; do
  [ -x "$tool" ] || { echo "missing $tool: build the tree first (./quorvel build)" >&2; exit 2; }
done
for tool in vipsthumbnail vipsheader djpeg cjpeg /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "missing $tool: ./quorvel deps --bench" >&2; exit 2; }
done
shopt -s nullglob nocaseglob
files=("$photos"/*.jpg "$photos"/*.jpeg)
shopt -u nocaseglob
[ ${#files[@]} -gt 0 ] || { echo "no JPEG photos in $photos" >&2; exit 2; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The plugin keeps Canon and Nikon photos in their stored layout; vipsthumbnail must then not turn them.
vips_rotation() {
  local make
  make="$(vipsheader -f exif-ifd0-Make "$1" 2>/dev/null | sed 's/ (.*//' | tr '[:upper:]' '[:lower:]')" || true
  if [ ${#make} -ge 5 ] && [[ "$make" == *canon* || "$make" == *nikon* ]]; then
    echo "--no-rotate"
  fi
}

# run_tool TOOL PHOTO OUTDIR: makes both outputs; prints "milliseconds peak_kb".
run_tool() {
  local tool="$1" photo="$2" out="$3" start end peak=0 kb
  local -a commands
  case "$tool" in
    pixmill)
      commands=("'$pixmill' '$photo' '$out/400.jpg' 400 75 >/dev/null"
                "'$pixmill' '$photo' '$out/1920.jpg' 1920 90 >/dev/null") ;;
    vips)
      local rotation; rotation="$(vips_rotation "$photo")"
      commands=("vipsthumbnail $rotation '$photo' -s 400 -o '$out/400.jpg[Q=75,strip,subsample-mode=on]'"
                "vipsthumbnail $rotation '$photo' -s 1920 -o '$out/1920.jpg[Q=90,strip,subsample-mode=on]'") ;;
    chain)
      commands=("djpeg -scale 1/8 '$photo' | cjpeg -quality 75 > '$out/400.jpg'"
                "djpeg -scale 1/2 '$photo' | cjpeg -quality 90 > '$out/1920.jpg'") ;;
  esac
  start=$(date +%s%N)
  for command in "${commands[@]}"; do
    /usr/bin/time -f %M -o "$work/peak" bash -c "$command"
    kb=$(tail -n 1 "$work/peak")
    [ "$kb" -gt "$peak" ] && peak=$kb
  done
  end=$(date +%s%N)
  echo "$(( (end - start) / 1000000 )) $peak"
}

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print int((v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

tools=(pixmill vips chain)
printf '%s rounds, photos in %s\n\n' "$rounds" "$photos"
printf '%-38s %9s %9s %9s %9s %9s %8s %8s %8s %8s %8s\n' photo pixmill vips chain pix/vips pix/chain \
  'MB pix' 'MB vips' 'MB chain' 'dB 400' 'dB 1920'
sum_pix=0 sum_vips=0 sum_chain=0 worst_db=999 worst_ratio_vips=0 worst_ratio_chain=0 peak_24mp=0
for photo in "${files[@]}"; do
  name="$(basename "$photo")"
  declare -A times=() peaks=()
  for tool in "${tools[@]}"; do
    mkdir -p "$work/$tool"
    run_tool "$tool" "$photo" "$work/$tool" >/dev/null  # warm-up: file cache, libraries
    : > "$work/$tool.times"
    peaks[$tool]=0
  done
  for (( round = 0; round < rounds; round++ )); do
    for (( i = 0; i < ${#tools[@]}; i++ )); do
      tool="${tools[(round + i) % ${#tools[@]}]}"
      read -r ms kb < <(run_tool "$tool" "$photo" "$work/$tool")
      echo "$ms" >> "$work/$tool.times"
      [ "$kb" -gt "${peaks[$tool]}" ] && peaks[$tool]=$kb
    done
  done
  for tool in "${tools[@]}"; do times[$tool]=$(median < "$work/$tool.times"); done
  db400="$("$psnr" "$work/pixmill/400.jpg" "$work/vips/400.jpg" 2>&1)" || db400="n/a ($db400)"
  db1920="$("$psnr" "$work/pixmill/1920.jpg" "$work/vips/1920.jpg" 2>&1)" || db1920="n/a ($db1920)"
  ratio_vips=$(awk -v a="${times[pixmill]}" -v b="${times[vips]}" 'BEGIN { printf "%.2f", a / b }')
  ratio_chain=$(awk -v a="${times[pixmill]}" -v b="${times[chain]}" 'BEGIN { printf "%.2f", a / b }')
  printf '%-38s %9s %9s %9s %9s %9s %8.1f %8.1f %8.1f %8s %8s\n' "$name" "${times[pixmill]}" "${times[vips]}" \
    "${times[chain]}" "$ratio_vips" "$ratio_chain" "$(echo "${peaks[pixmill]} / 1024" | bc -l)" \
    "$(echo "${peaks[vips]} / 1024" | bc -l)" "$(echo "${peaks[chain]} / 1024" | bc -l)" "$db400" "$db1920"
  sum_pix=$(( sum_pix + times[pixmill] )); sum_vips=$(( sum_vips + times[vips] )); sum_chain=$(( sum_chain + times[chain] ))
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
printf 'all photos: pixmill %s ms, vipsthumbnail %s ms, djpeg|cjpeg %s ms\n' "$sum_pix" "$sum_vips" "$sum_chain"
printf 'time vs vipsthumbnail: %s overall, %s worst photo (target <= 0.35): %s\n' "$total_vips" \
  "$worst_ratio_vips" "$(verdict "$total_vips <= 0.35")"
printf 'time vs djpeg|cjpeg:   %s overall, %s worst photo (target <= 1.0): %s\n' "$total_chain" \
  "$worst_ratio_chain" "$(verdict "$total_chain <= 1.0")"
if [ "$peak_24mp" -gt 0 ]; then
  printf 'peak memory, 24 MP photo: %.1f MB (target < 150): %s\n' "$(echo "$peak_24mp / 1024" | bc -l)" \
    "$(verdict "$peak_24mp < 150 * 1024")"
fi
printf 'lowest PSNR against vipsthumbnail: %s dB (target >= 33): %s\n' "$worst_db" "$(verdict "$worst_db >= 33")"
