#!/bin/sh
# Makes the GIMP pictures of tests/fixtures/formats with GIMP itself (batch
# mode, Script-Fu): image.xcf, two 48x40 layers (a plasma background without
# alpha, a layer with alpha holding a red rectangle); layers.xcf, the same at
# 90x70 (two tiles by two, so its hierarchies have a second, empty level) with
# a layer mask and a saved channel. GIMP is needed only to make them again:
#   apt-get install gimp; scripts/make-xcf-samples.sh [OUTPUT_FOLDER]
set -eu
OUT=$(cd "${1:-$(dirname "$0")/../tests/fixtures/formats}" && pwd)
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"
cat >make.scm <<SCM
(define (make-xcf name w h with-mask)
  (let* ((img (car (gimp-image-new w h RGB)))
         (bg (car (gimp-layer-new img w h RGB-IMAGE "Background" 100 LAYER-MODE-NORMAL)))
         (top (car (gimp-layer-new img w h RGBA-IMAGE "Marks" 100 LAYER-MODE-NORMAL))))
    (gimp-image-insert-layer img bg 0 -1)
    (gimp-image-insert-layer img top 0 -1)
    (plug-in-plasma RUN-NONINTERACTIVE img bg 7 2.0)
    (gimp-drawable-fill top FILL-TRANSPARENT)
    (gimp-context-set-foreground '(200 40 30))
    (gimp-image-select-rectangle img CHANNEL-OP-REPLACE 4 4 (- w 12) (- h 14))
    (gimp-drawable-edit-fill top FILL-FOREGROUND)
    (gimp-selection-none img)
    (if with-mask
        (let ((mask (car (gimp-layer-create-mask top ADD-MASK-WHITE)))
              (spot (car (gimp-channel-new img w h "Spot" 50 '(0 0 255)))))
          (gimp-layer-add-mask top mask)
          (gimp-image-select-ellipse img CHANNEL-OP-REPLACE 10 10 40 30)
          (gimp-drawable-edit-fill mask FILL-BACKGROUND)
          (gimp-image-insert-channel img spot 0 0)
          (gimp-drawable-edit-fill spot FILL-WHITE)
          (gimp-selection-none img)))
    (gimp-xcf-save 0 img top name name)
    (gimp-image-delete img)))
(make-xcf "$OUT/image.xcf" 48 40 #f)
(make-xcf "$OUT/layers.xcf" 90 70 #t)
(gimp-quit 0)
SCM
HOME="$WORK" gimp -i -d -f -b - <make.scm >/dev/null
