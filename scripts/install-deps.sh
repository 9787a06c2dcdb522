#!/usr/bin/env bash
# Installs, only when missing, every Debian package that building, running and testing need.
set -euo pipefail

PKGS=(
  # build
  build-essential cmake ninja-build pkg-config ccache lld
  zlib1g-dev libjpeg62-turbo-dev libpng-dev libopenjp2-7-dev libcharls-dev
  qt6-base-dev libqt6svg6 libcurl4-openssl-dev libssl-dev liblcms2-dev
  nlohmann-json3-dev libexpat1-dev libgtest-dev libgmock-dev libsane-dev libwebp-dev libheif-dev libpoppler-cpp-dev libraw-dev librsvg2-dev
  # running headless
  xvfb xauth fonts-dejavu-core xdotool
  # scanning through SANE's test backend, the active window of screen capture, real-use checks
  sane-utils libxcb1-dev openbox x11-utils
  # fuzzing and sanitizers
  clang libclang-rt-14-dev
  # independent tools the tests compare against
  imagemagick libtiff-tools dcmtk qpdf ghostscript libjpeg-turbo-progs
  pngcheck netpbm gifsicle giflib-tools icoutils libimage-exiftool-perl poppler-utils
  libopenjp2-tools ffmpeg python3 libvips-tools pngquant libraw-bin librsvg2-bin
  libgdcm-tools dicom3tools psutils img2pdf webp libheif-examples desktop-file-utils
  # video frames other than AVI (MPEG, MP4, Matroska, Windows Media)
  libavformat-dev libavcodec-dev libswscale-dev libavutil-dev
  # the local web server of the address tests is checked for readiness with curl
  curl
  # bench/ (its peers tiffcp, tiff2pdf, img2pdf, vips, vipsthumbnail, djpeg and gifsicle are above):
  # wall-clock arithmetic and peak memory
  bc time
)

missing=()
for p in "${PKGS[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
