#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Lays every picture of the game out on one page, each sheet cut into its
# frames and every frame numbered, so the art can be reviewed at a glance.
#   contact_sheet.sh CONVERT MONTAGE IMGDIR WORKDIR OUT.png name:fw:fh:frames...
# frames 0 means a single picture.
set -e
convert=$1; montage=$2; img=$3; work=$4; out=$5
shift 5
font=/usr/share/fonts/truetype/freefont/FreeSans.ttf
bold=/usr/share/fonts/truetype/freefont/FreeSansBold.ttf
rm -rf "$work"
mkdir -p "$work"
parts=""
idx=0
for e in "$@"; do
    name=${e%%:*}; rest=${e#*:}
    fw=${rest%%:*}; rest=${rest#*:}
    fh=${rest%%:*}; n=${rest#*:}
    d="$work/$name"
    mkdir -p "$d"
    if [ "$n" = 0 ]; then
        "$convert" "$img/$name.bmp" "$d/f0.png"
        n=1
    else
        "$convert" "$img/$name.bmp" -crop "${fw}x${fh}" +repage "$d/f%d.png"
    fi
    args=""
    k=0
    while [ "$k" -lt "$n" ]; do
        args="$args -label $k $d/f$k.png"
        k=$((k + 1))
    done
    cols=$n
    [ "$cols" -gt 10 ] && cols=10
    # shellcheck disable=SC2086
    "$montage" -font "$font" -pointsize 12 -background "#d8d8d8" \
        -tile "${cols}x" -geometry +3+3 $args "$d/tiles.png"
    "$convert" "$d/tiles.png" -background "#d8d8d8" -font "$bold" -pointsize 16 \
        label:"$name.bmp  (${fw}x${fh})" +swap -gravity west -append "$work/part$idx.png"
    parts="$parts $work/part$idx.png"
    idx=$((idx + 1))
done
# shellcheck disable=SC2086
"$convert" -background "#d8d8d8" $parts -gravity northwest -splice 0x10 -append +repage -depth 8 "$out"
echo "contact sheet: $out"
